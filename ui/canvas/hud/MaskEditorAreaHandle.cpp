/*
 * Draws one marker and reports its drags to the editor through movedTo, without touching the mask
 * itself. Only the curvature marker is movable, and itemChange holds it on the guide; the others
 * stay put until the editor places them. The point reported for the curvature is therefore the
 * marker's own, for the others the pointer's.
 */
#include "ui/canvas/hud/MaskEditorAreaHandle.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorArea.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QVector2D>

namespace Hud {

MaskEditorAreaHandle::MaskEditorAreaHandle(MaskEditorArea *owner, int role)
    : QGraphicsObject(owner)
    , m_owner(owner)
    , m_role(role)
    , m_rect(role == Rotation ? QRectF(-8, -8, 16, 16) : QRectF(-4, -4, 8, 8))
{
    setZValue(5002);
    setFlag(ItemIgnoresTransformations);
    // The centre and softness markers are neither selectable nor movable, so Qt passes a press on
    // them to the item below, such as the ring.
    if (role != Center && role != Softness)
        setFlags(flags() | ItemIsSelectable | ItemSendsScenePositionChanges);
    if (role == Curvature)
        setFlag(ItemIsMovable);
    if (role == Rotation)
        setCursor(CursorUtilities::cursor(CursorUtilities::TransformRotate));
}

MaskEditorAreaHandle::~MaskEditorAreaHandle() = default;

QRectF MaskEditorAreaHandle::boundingRect() const
{
    // As shape is not overridden, this margin is also the grab area: 24 by 24 for an 8 by 8
    // marker.
    return m_rect.adjusted(-8, -8, 8, 8);
}

void MaskEditorAreaHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double radius = (m_role == Curvature || m_role == Rotation || m_role == Softness) ? 8.0 : 2.0;
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, radius, radius, Qt::AbsoluteSize);
}

void MaskEditorAreaHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class goes first: it moves the curvature marker through itemChange, so scenePos
    // below already lies on the guide.
    QGraphicsObject::mouseMoveEvent(event);
    emit movedTo(m_role, m_role == Curvature ? scenePos() : event->scenePos(), event->modifiers());
}

QVariant MaskEditorAreaHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change != ItemPositionChange || !isSelected())
        return QGraphicsObject::itemChange(change, value);
    const QPointF p = value.toPointF();
    switch (m_role) {
    case Top:
    case Bottom:
        return QVariant(QPointF(pos().x(), p.y()));
    case Left:
    case Right:
        return QVariant(QPointF(p.x(), pos().y()));
    case Curvature: {
        // Along the guide from the corner to the inscribed ellipse, never beyond its ends.
        const QVector2D g0(m_owner->curvatureGuideStart());
        const QVector2D g1(m_owner->curvatureGuideEnd());
        const QVector2D along = g1 - g0;
        const float lengthSquared = along.lengthSquared();
        if (lengthSquared <= 0.0f)
            return QVariant(g0.toPointF());
        // Projects the proposed position onto the guide. On a guide from (-100, -50) to (-70,
        // -35), the position (-80, -50) gives t = 600 / 1125, about 0.533, and the marker lands on
        // (-84, -42).
        float t = QVector2D::dotProduct(QVector2D(p) - g0, along) / lengthSquared;
        t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
        return QVariant((g0 + along * t).toPointF());
    }
    default:
        return QGraphicsObject::itemChange(change, value);
    }
}

} // namespace Hud
