/*
 * Draws one end of the gradient line as a small filled square and passes pointer positions to the
 * editor, which alone decides where the handle goes.
 */
#include "ui/canvas/hud/MaskEditorGradientHandle.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorGradient.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace Hud {

MaskEditorGradientHandle::MaskEditorGradientHandle(int role, MaskEditorGradient *editor)
    : QGraphicsObject(editor)
    , m_editor(editor)
    , m_role(role)
{
    setZValue(5002);
    // Selectable so that Qt delivers the moves after a press, but not movable, so the base class
    // leaves the position alone.
    setFlags(ItemIsSelectable | ItemSendsScenePositionChanges);
}

MaskEditorGradientHandle::~MaskEditorGradientHandle() = default;

QRectF MaskEditorGradientHandle::boundingRect() const
{
    // Also the grab area, as shape is not overridden: 24 by 24 around the 8 by 8 square.
    return m_rect.adjusted(-8, -8, 8, 8);
}

void MaskEditorGradientHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_role == 0)
        painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    else if (m_role == 1)
        painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter->setPen(handlePen(Normal));
    painter->drawRoundedRect(m_rect, 2, 2, Qt::AbsoluteSize);
}

void MaskEditorGradientHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    emit movedTo(m_role, event->scenePos());
}

} // namespace Hud
