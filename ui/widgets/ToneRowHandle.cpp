/*
 * Paints a pentagon and restricts its movement, leaving the range, the default place and the
 * handling of moves to subclasses. A move is limited in itemChange before it happens and passed to
 * reportMove afterwards; released() marks the end of a mouse action.
 */
#include "ui/widgets/ToneRowHandle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

ToneRowHandle::ToneRowHandle(const QColor &fill, bool pointsUp)
    : m_fill(fill)
    , m_pointsUp(pointsUp)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsScenePositionChanges);
}

ToneRowHandle::~ToneRowHandle() = default;

// Wider than the drawn 8 by 9 shape: 23 by 24 with the margins. shape() returns it too, which
// makes the small handle easier to catch.
QRectF ToneRowHandle::boundingRect() const
{
    return m_rect.adjusted(-5.0, -5.0, 10.0, 10.0);
}

QPainterPath ToneRowHandle::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ToneRowHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(m_pen);
    painter->setBrush(m_fill);
    QPolygonF polygon;
    if (m_pointsUp)
        polygon << QPointF(0, -4.5) << QPointF(4, -0.5) << QPointF(4, 4.5) << QPointF(-4, 4.5) << QPointF(-4, -0.5)
                << QPointF(0, -4.5);
    else
        polygon << QPointF(-4, -4.5) << QPointF(4, -4.5) << QPointF(4, 0.5) << QPointF(0, 4.5) << QPointF(-4, 0.5)
                << QPointF(-4, -4.5);
    painter->drawPolygon(polygon, Qt::OddEvenFill);
}

void ToneRowHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    emit released();
}

void ToneRowHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    // Goes through itemChange like a drag, so the default place is also held within dragRange()
    // and reported through reportMove.
    setPos(defaultPos());
}

QVariant ToneRowHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        // With a range of 10 to 50, a drag to 70 stops at 50, and y stays as it was. Without a
        // range the position passes unchanged, y included.
        if (const auto range = dragRange()) {
            // The lower end wins when the neighbours leave no room, as the handle then cannot move at all.
            return QPointF(std::max(range->first, std::min(range->second, value.toPointF().x())), y());
        }
    }
    if (change == ItemPositionHasChanged)
        reportMove(value.toPointF());
    return QGraphicsObject::itemChange(change, value);
}
