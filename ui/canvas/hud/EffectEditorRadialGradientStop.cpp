/*
 * Paints a colour swatch of the gradient and turns mouse input on it into signals for deletion,
 * colour picking and moves. When a selected Intermediate stop is dragged, itemChange first lets
 * the owner constrain the proposed position and then reads the fraction back from where the stop
 * landed, so position and fraction stay in step.
 */
#include "ui/canvas/hud/EffectEditorRadialGradientStop.h"

#include "app/Log.h"
#include "ui/canvas/hud/EffectEditorRadialGradient.h"
#include "ui/canvas/hud/HandleStyle.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Hud {

EffectEditorRadialGradientStop::EffectEditorRadialGradientStop(Role role, double fraction, const QColor &color,
                                                               EffectEditorRadialGradient *owner)
    : EffectEditorRadialGradientHandle(role, owner)
    , m_color(color)
{
    setPercentage(fraction);
    // Adding to flags() keeps what the base constructor set. Without ItemSendsGeometryChanges, Qt
    // would not report the stop's moves to itemChange.
    if (role == Intermediate)
        setFlags(flags() | ItemIsMovable | ItemSendsGeometryChanges);
}

EffectEditorRadialGradientStop::~EffectEditorRadialGradientStop() = default;

void EffectEditorRadialGradientStop::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(m_color);
    painter->drawRoundedRect(rect(), 2, 2, Qt::AbsoluteSize);
}

void EffectEditorRadialGradientStop::setPercentage(double newPercent)
{
    // 1.2 becomes 1 and -0.1 becomes 0; NaN fails both comparisons and becomes 0 too.
    m_fraction = newPercent > 1.0 ? 1.0 : newPercent > 0.0 ? newPercent : 0.0;
}

void EffectEditorRadialGradientStop::setColor(const QColor &newColor)
{
    if (newColor == m_color)
        return;
    m_color = newColor;
    update();
    emit colorChanged(newColor);
}

void EffectEditorRadialGradientStop::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        LOG_INFO("ui_hud") << QStringLiteral("EffectEditorRadialGradientStop deleteRequested");
        emit deleteRequested();
    } else if (m_moved) {
        m_moved = false;
        emit released();
    }
}

void EffectEditorRadialGradientStop::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorRadialGradientStop colorPickerRequested") << m_fraction << m_color;
    emit colorPickerRequested(scenePos(), m_color);
}

QVariant EffectEditorRadialGradientStop::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Positions set by code while the stop is not selected pass unconstrained, leave the fraction
    // alone and emit no movedTo.
    if (role() == Intermediate && isSelected()) {
        if (change == ItemPositionChange)
            return owner()->constrainedStopPosition(this, value.toPointF());
        if (change == ItemPositionHasChanged) {
            setPercentage(owner()->fractionAt(pos()));
            emit movedTo(pos());
        }
    }
    return EffectEditorRadialGradientHandle::itemChange(change, value);
}

} // namespace Hud
