/*
 * Lets the user drag one edge of the range along a single axis. Between press and release,
 * itemChange first limits each proposed position against the range and the scene, then reports the
 * accepted one through movedTo. The handle does not resize the range; that is left to whoever
 * receives the signal.
 */
#include "ui/widgets/ColorSelectorHandle.h"

#include "ui/widgets/ColorSelectorRange.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ColorSelectorHandle::ColorSelectorHandle(int role, ColorSelectorRange *range, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_range(range)
    , m_role(role)
{
    setFlag(ItemIsMovable);
    setFlag(ItemSendsScenePositionChanges);
    // Without this flag itemChange would not be told about position changes, so drags would be
    // neither limited nor reported.
    setFlag(ItemSendsGeometryChanges);
    setCursor(role == 0 || role == 2 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void ColorSelectorHandle::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    m_rect = rect;
}

QRectF ColorSelectorHandle::boundingRect() const
{
    // The 2-px bar is widened across its edge so that it is easy to grab.
    if (m_role == 0 || m_role == 2)
        return m_rect.adjusted(0, -6, 0, 6);
    return m_rect.adjusted(-6, 0, 6, 0);
}

QPainterPath ColorSelectorHandle::shape() const
{
    QPainterPath path;
    // Uses the widened bounds, so the grab area is larger than the painted bar.
    path.addRect(boundingRect());
    return path;
}

void ColorSelectorHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Qt::NoPen);
    painter->fillRect(m_rect, m_color);
}

void ColorSelectorHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_dragging = true;
    QGraphicsObject::mousePressEvent(event);
}

void ColorSelectorHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    // Cleared before the signal, so receivers of released already see isDragging() as false.
    m_dragging = false;
    emit released();
}

QVariant ColorSelectorHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Moves made by code outside a drag pass through unlimited and unreported, so placing a handle
    // does not trigger movedTo.
    if (!m_dragging || !scene())
        return QGraphicsObject::itemChange(change, value);
    if (change == ItemPositionChange) {
        QPointF p = value.toPointF();
        // Positions are compared directly with scene rectangles, which requires the handle's
        // parent coordinates to match the scene's.
        const QRectF range = m_range->sceneBoundingRect();
        const QRectF sceneRect = scene()->sceneRect();
        switch (m_role) {
        case 0:
            // Stays at least 10 units above the bottom edge: with the bottom at 80, a drag to 75
            // ends at 70.
            p = QPointF(pos().x(), std::max(0.0, std::min(range.bottom() - 10, p.y())));
            break;
        case 1:
            // The 2 keeps the bar's thickness inside the scene; unlike top and bottom, the sides
            // have no minimum gap.
            p = QPointF(std::max(range.left(), std::min(sceneRect.width() - 2, p.x())), pos().y());
            break;
        case 2:
            p = QPointF(pos().x(), std::max(range.top() + 10, std::min(sceneRect.height() - 2, p.y())));
            break;
        default:
            p = QPointF(std::max(0.0, std::min(range.right(), p.x())), pos().y());
            break;
        }
        // The returned point replaces the proposed one, so the later movedTo carries the limited
        // position.
        return p;
    }
    if (change == ItemPositionHasChanged)
        emit movedTo(m_role, value.toPointF());
    return QGraphicsObject::itemChange(change, value);
}
