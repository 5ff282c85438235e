/*
 * Holds a stop's colour and its position, a fraction from 0 to 1, and tells of user actions by
 * signals. The slider pointer is used while painting and dragging, so the slider has to be alive
 * whenever the handle does either.
 */
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPen>

class GradientSlider;

// One colour stop of the gradient stop bar; its origin is the top centre of the handle. End stops
// can be neither dragged nor deleted.
class GradientSliderHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    GradientSliderHandle(const QColor &color, double position, bool endStop, int width, int height,
                         GradientSlider *slider);

    double position() const { return m_position; }
    QColor color() const { return m_color; }
    bool isEndStop() const { return m_endStop; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

public slots:
    // Takes a fraction from 0 to 1 in spite of its name and limits it to that range, so 50 becomes
    // 1.0. It neither moves the item nor emits a signal.
    void setPercentage(double newPercent);
    void setColor(QColor newColor);

signals:
    void movedTo(QPointF pos);
    void released();
    void colorPickerRequested(QPointF point, QColor initialColor);
    void deleteRequested();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPen m_outlinePen{QColor(219, 219, 219), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    QPen m_disabledPen{QColor(60, 60, 60), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    GradientSlider *m_slider;
    QRectF m_rect;
    // Set by a position change, cleared by the release that emits released().
    bool m_moved = false;
    double m_position = 0.0;
    QColor m_color;
    bool m_endStop = false;
};
