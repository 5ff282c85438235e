/*
 * Draws a colour swatch on a gradient's axis and turns mouse input into signals. A drag step
 * passes through itemChange(), where the owner limits an intermediate stop's position before the
 * move and the fraction is read back after it. The mouse handlers tell a finished drag from a
 * click and ask for deletion or a colour picker, leaving the action to whoever is connected.
 */
#include "ui/canvas/hud/EffectEditorLinearGradientStop.h"

#include "app/Log.h"
#include "ui/canvas/hud/EffectEditorLinearGradient.h"
#include "ui/canvas/hud/HandleStyle.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Hud {

EffectEditorLinearGradientStop::EffectEditorLinearGradientStop(Role role, double fraction, const QColor &color,
                                                               EffectEditorLinearGradient *owner)
    : QGraphicsObject(owner)
    , m_owner(owner)
    , m_role(role)
    , m_fraction(std::min(1.0, std::max(0.0, fraction)))
    , m_color(color)
{
    setPos(owner->axisPoint(m_fraction));
    setZValue(7001);
    // Set after placing, so that placing does not notify.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

EffectEditorLinearGradientStop::~EffectEditorLinearGradientStop() = default;

QRectF EffectEditorLinearGradientStop::boundingRect() const
{
    // The 8 by 8 swatch grows to 24 by 24, from -12 to 12 on both axes. With no shape() of its
    // own, the item also takes clicks over that whole square.
    return m_rect.adjusted(-8, -8, 8, 8);
}

void EffectEditorLinearGradientStop::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(m_color);
    painter->drawRoundedRect(m_rect, 2, 2, Qt::AbsoluteSize);
}

void EffectEditorLinearGradientStop::setPercentage(double newPercent)
{
    // Takes a fraction despite its name: 0.25 stays 0.25, while 25 is clamped to 1. The item is
    // not moved and no signal is sent.
    m_fraction = std::min(1.0, std::max(0.0, newPercent));
}

void EffectEditorLinearGradientStop::setColor(const QColor &newColor)
{
    m_color = newColor;
    update();
    emit colorChanged(newColor);
}

void EffectEditorLinearGradientStop::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    // Remembered so that a plain left click does not emit released().
    m_dragging = true;
}

void EffectEditorLinearGradientStop::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        LOG_INFO("ui_hud") << QStringLiteral("EffectEditorLinearGradientStop deleteRequested");
        emit deleteRequested();
    } else if (m_dragging) {
        m_dragging = false;
        emit released();
    }
}

void EffectEditorLinearGradientStop::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorLinearGradientStop colorPickerRequested") << pos() << m_color;
    emit colorPickerRequested(pos(), m_color);
}

QVariant EffectEditorLinearGradientStop::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Sent before the move: the point returned here replaces the requested one. End stops skip
    // this and go where they are dragged.
    if (change == ItemPositionChange && m_role == Intermediate)
        return m_owner->constrainedStopPosition(this, value.toPointF());
    // The fraction is updated before movedTo(), so a slot connected to it reads the new one.
    if (change == ItemPositionHasChanged) {
        if (m_role == Intermediate)
            setPercentage(m_owner->fractionAt(pos()));
        emit movedTo(pos());
    }
    return QGraphicsObject::itemChange(change, value);
}

} // namespace Hud
