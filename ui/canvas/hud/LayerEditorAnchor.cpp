/*
 * Draws a layer box's anchor point and turns a drag of it into calls on that box. The press arms
 * the drag; while it lasts, itemChange first limits the proposed position, then reports the
 * accepted one through anchorDragged. The release calls anchorReleased and disarms. Position
 * changes outside a drag are neither limited nor reported.
 */
#include "ui/canvas/hud/LayerEditorAnchor.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/LayerEditor.h"

#include <QPainter>

namespace Hud {

LayerEditorAnchor::LayerEditorAnchor(LayerEditor *editor)
    : QGraphicsObject(editor)
    , m_editor(editor)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges | ItemIgnoresTransformations);
    setCursor(Qt::DragMoveCursor);
    setZValue(editor->zValue() + 1);
}

LayerEditorAnchor::~LayerEditorAnchor() = default;

QRectF LayerEditorAnchor::boundingRect() const
{
    return m_rect.adjusted(-3, -3, 3, 3);
}

void LayerEditorAnchor::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, 4, 4);
}

void LayerEditorAnchor::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_dragging = true;
    QGraphicsObject::mousePressEvent(event);
}

void LayerEditorAnchor::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // A click that moved nothing reports no release.
    if (m_moved)
        m_editor->anchorReleased();
    m_dragging = false;
    m_moved = false;
    QGraphicsObject::mouseReleaseEvent(event);
}

void LayerEditorAnchor::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    m_editor->handleDoubleClick(event);
}

QVariant LayerEditorAnchor::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Limits are in the box's coordinates, as the anchor is its child: with a box 200 wide, a
    // proposed x of 230 becomes 200 and -15 becomes 0.
    if (m_dragging && change == ItemPositionChange) {
        const QRectF r = m_editor->rect();
        const QPointF p = value.toPointF();
        return QVariant(QPointF(qBound(0.0, p.x(), r.width()), qBound(0.0, p.y(), r.height())));
    }
    if (m_dragging && change == ItemPositionHasChanged) {
        m_editor->anchorDragged(pos());
        m_moved = true;
    }
    return QGraphicsObject::itemChange(change, value);
}

} // namespace Hud
