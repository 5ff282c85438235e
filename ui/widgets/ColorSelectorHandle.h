/*
 * Declares a draggable edge whose role fixes its cursor, its axis of movement and its limits. It
 * reads the range for those limits and reports movement by signal.
 */
#pragma once

#include <QColor>
#include <QGraphicsObject>

class ColorSelectorRange;

// One edge of the colour range: 0 top (maximum saturation), 1 right and 3 left (hue span),
// 2 bottom (minimum saturation).
class ColorSelectorHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    ColorSelectorHandle(int role, ColorSelectorRange *range, QGraphicsItem *parent = nullptr);

    int role() const { return m_role; }
    bool isDragging() const { return m_dragging; }
    void setRect(const QRectF &rect);
    QRectF rect() const { return m_rect; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    // Sent during a drag only, after the position has been limited.
    void movedTo(int role, QPointF point);
    void released();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QColor m_color{Qt::white};
    ColorSelectorRange *m_range;
    int m_role;
    // The visible bar in the item's own coordinates; boundingRect() is 6 units larger on both
    // sides across the edge.
    QRectF m_rect;
    // True from press to release; itemChange limits and reports moves only while it is set.
    bool m_dragging = false;
};
