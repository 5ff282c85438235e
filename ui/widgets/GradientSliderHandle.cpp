/*
 * Draws one stop and turns mouse input into signals. A drag passes through itemChange twice for a
 * move: first the slider's range limits the new x, then the accepted x becomes m_position and
 * movedTo goes out. The left release that follows emits released, provided the position changed
 * since the last one.
 */
#include "ui/widgets/GradientSliderHandle.h"

#include "ui/widgets/GradientSlider.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

GradientSliderHandle::GradientSliderHandle(const QColor &color, double position, bool endStop, int width,
                                           int height, GradientSlider *slider)
    : m_slider(slider)
    , m_rect(-width / 2.0, 0.0, width, height)
    , m_position(std::min(1.0, std::max(0.0, position)))
    , m_color(color)
    , m_endStop(endStop)
{
    setFlag(ItemIsSelectable);
    if (!endStop) {
        setFlag(ItemIsMovable);
        // Without this flag Qt would move the handle without calling itemChange, so neither the
        // range limit nor m_position would follow a drag.
        setFlag(ItemSendsScenePositionChanges);
        setZValue(zValue() + 1.0);
    }
}

QRectF GradientSliderHandle::boundingRect() const
{
    return m_rect;
}

void GradientSliderHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPen &pen = m_slider->isEnabled() ? m_outlinePen : m_disabledPen;
    painter->setPen(pen);
    QColor opaque = m_color;
    // The handle shows the colour without its transparency; m_color keeps the alpha, which color()
    // returns and the picker request carries.
    opaque.setAlpha(255);
    painter->setBrush(opaque);
    // Half the pen's width, 0.5 for a pen of 1, keeps the whole outline inside m_rect, which is
    // also the bounding rectangle.
    const double inset = pen.widthF() / 2.0;
    painter->drawRoundedRect(m_rect.adjusted(inset, inset, -inset, -inset), 2.0, 2.0, Qt::AbsoluteSize);
}

void GradientSliderHandle::setPercentage(double newPercent)
{
    m_position = std::min(1.0, std::max(0.0, newPercent));
}

void GradientSliderHandle::setColor(QColor newColor)
{
    m_color = newColor;
}

void GradientSliderHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        emit deleteRequested();
        return;
    }
    if (m_moved) {
        m_moved = false;
        emit released();
    }
}

void GradientSliderHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    emit colorPickerRequested(pos(), m_color);
}

QVariant GradientSliderHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        double lower = 0.0;
        double upper = 0.0;
        m_slider->dragRange(this, &lower, &upper);
        // Returning the old y keeps the handle on its line; only x follows the pointer.
        return QPointF(std::max(lower, std::min(upper, value.toPointF().x())), pos().y());
    }
    if (change == ItemPositionHasChanged) {
        m_moved = true;
        m_position = m_slider->positionAt(value.toPointF().x());
        emit movedTo(value.toPointF());
    }
    return QGraphicsObject::itemChange(change, value);
}
