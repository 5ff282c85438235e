#include "ui/canvas/hud/EffectEditorQuadHandle.h"

#include "ui/canvas/hud/EffectEditorQuad.h"
#include "ui/canvas/hud/HandleStyle.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace Hud {

EffectEditorQuadHandle::EffectEditorQuadHandle(EffectEditorQuad *owner, int corner)
    : QGraphicsObject(owner)
    , m_owner(owner)
    , m_corner(corner)
{
    setZValue(7001);
    setFlags(ItemIsMovable | ItemIsSelectable);
}

EffectEditorQuadHandle::~EffectEditorQuadHandle() = default;

QRectF EffectEditorQuadHandle::boundingRect() const
{
    return m_rect.adjusted(-2, -2, 2, 2);
}

void EffectEditorQuadHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, 14, 14, Qt::AbsoluteSize);
}

void EffectEditorQuadHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    m_dragging = true;
    emit movedTo(event->scenePos());
}

void EffectEditorQuadHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (m_dragging) {
        m_dragging = false;
        emit released();
    }
}

} // namespace Hud
