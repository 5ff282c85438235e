/*
 * Holds a control point's hue and shift apart from its scene position, and signals moves and
 * delete requests for the editor to act on.
 */
#pragma once

#include <QGraphicsObject>
#include <QPen>

class SaturationEditor;

// A control point of the saturation curve: a hue (0..359) and a shift (-1..1).
class SaturationEditorHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    SaturationEditorHandle(int hue, double shift, SaturationEditor *editor);

    int hue() const { return m_hue; }
    double shift() const { return m_shift; }
    void setHueAndShift(int hue, double shift);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void movedTo(QPointF pos);
    void deleteRequested();
    // Ends a series of movedTo signals; the editor answers it with its final valuesChanged.
    void stoppedMoving();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPen m_pen{QColor(219, 219, 219), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    QPen m_selectedPen{QColor(2, 120, 253), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    // Asked in itemChange for the drag range and the scene height, so it must not be null.
    SaturationEditor *m_editor;
    QRectF m_rect{-3.5, -3.5, 7.0, 7.0};
    int m_hue;
    double m_shift;
    // Set by itemChange and cleared when stoppedMoving is emitted, so a click without movement
    // reports nothing.
    bool m_moved = false;
};
