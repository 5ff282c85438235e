#pragma once

#include <QGraphicsObject>

class ColorSelector;

// The hue band of the colour range selector: every hue from left to right, full saturation at the
// top fading to white at the bottom. Drags scroll the band or move the range, a click centres a hue.
class ColorSelectorBoard : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit ColorSelectorBoard(ColorSelector *owner, QGraphicsItem *parent = nullptr);

    void setRect(const QRectF &rect);
    bool isMoved() const { return m_moved; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void dragged(QPointF pos, bool moveInX, bool moveInY, bool moveRange);
    void released();
    void clicked(QPointF pos);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    ColorSelector *m_owner;
    QRectF m_rect;
    bool m_moved = false;
    QPointF m_pressPosition;
    bool m_moveInX = false;
    bool m_moveInY = false;
    bool m_moveRange = false;
    double m_dragThreshold = 10.0;
};
