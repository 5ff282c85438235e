#include "ui/canvas/hud/EffectEditorRadialGradientHandle.h"

#include "ui/canvas/hud/EffectEditorRadialGradient.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace Hud {

EffectEditorRadialGradientHandle::EffectEditorRadialGradientHandle(Role role, EffectEditorRadialGradient *owner)
    : QGraphicsObject(owner)
    , m_owner(owner)
    , m_role(role)
    , m_rect(role == Rotation ? QRectF(-8, -8, 16, 16) : QRectF(-4, -4, 8, 8))
{
    if (role == Rotation) {
        setAcceptHoverEvents(true);
        setCursor(CursorUtilities::cursor(CursorUtilities::TransformRotate));
    }
    setZValue(7001);
    if (role != Center)
        setFlags(ItemIsSelectable | ItemSendsScenePositionChanges);
    setFlag(ItemIgnoresTransformations);
    setRotation(owner->rotation());
}

EffectEditorRadialGradientHandle::~EffectEditorRadialGradientHandle() = default;

QRectF EffectEditorRadialGradientHandle::boundingRect() const
{
    return m_rect.adjusted(-2, -2, 2, 2);
}

void EffectEditorRadialGradientHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    const double radius = m_role == Rotation ? 16 : 2;
    painter->drawRoundedRect(m_rect, radius, radius, Qt::AbsoluteSize);
}

void EffectEditorRadialGradientHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    m_moved = true;
    emit movedTo(event->scenePos());
}

void EffectEditorRadialGradientHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (m_moved) {
        m_moved = false;
        emit released();
    }
}

} // namespace Hud
