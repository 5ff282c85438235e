/*
 * Turns the drag of a resize handle into new rectangles for its layer box. The press sets
 * m_pressed and starts the box's resizing state. While m_pressed holds, itemChange first
 * constrains the position the scene proposes, then builds a rectangle from the accepted one and
 * hands it to setRect as a resize. A release, or losing the mouse while visible, finishes through
 * endResize. Position changes without a press go through untouched.
 */
#include "ui/canvas/hud/LayerEditorHandle.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/LayerEditor.h"

#include <QPainter>
#include <QVector2D>

namespace Hud {

LayerEditorHandle::LayerEditorHandle(LayerEditor *editor, int role)
    : QGraphicsObject(editor)
    , m_editor(editor)
    , m_role(role)
{
    // Without ItemSendsGeometryChanges itemChange would hear of no moves and a drag would resize
    // nothing. ItemIgnoresTransformations keeps the handle the same size on screen at any zoom.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges | ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    setZValue(editor->zValue() + 1);
}

LayerEditorHandle::~LayerEditorHandle() = default;

bool LayerEditorHandle::isCorner() const
{
    // Decides both whether the ratio lock steers the drag and whether a press has to lift the
    // corners-only limit.
    return m_role == TopLeft || m_role == BottomLeft || m_role == TopRight || m_role == BottomRight;
}

QRectF LayerEditorHandle::boundingRect() const
{
    // The margin leaves room for the pen and also widens the area that takes the mouse, since the
    // default shape is this rectangle.
    return m_rect.adjusted(-3, -3, 3, 3);
}

void LayerEditorHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, 2, 2);
}

void LayerEditorHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mousePressEvent(event);
    m_pressed = true;
    // An edge handle lifts the limit for its own drag; endResize puts it back.
    if (!isCorner())
        m_editor->setCornersOnlyAllowed(false);
    m_editor->setResizing(true);
}

void LayerEditorHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    endResize();
}

bool LayerEditorHandle::sceneEvent(QEvent *event)
{
    // The scene lets go of the handle without a release where a move reports no button held any more (the
    // release went elsewhere): the resize ends there as a release would end it, with the box as drawn. A
    // handle let go of as it is hidden, its layer hidden or removed, leaves the box to go with its layer.
    if (event->type() == QEvent::UngrabMouse && m_pressed && isVisible())
        endResize();
    return QGraphicsObject::sceneEvent(event);
}

void LayerEditorHandle::endResize()
{
    // Cleared first: the scene also sends UngrabMouse after an ordinary release, and the resize
    // must not end twice. Handle moves caused by the calls below then pass through itemChange
    // unconstrained.
    m_pressed = false;
    m_editor->setCornersOnlyAllowed(true);
    m_editor->setResizing(false);
    m_editor->updateFromLayer(false);
}

void LayerEditorHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    m_editor->handleDoubleClick(event);
}

QVariant LayerEditorHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (!m_pressed)
        return QGraphicsObject::itemChange(change, value);
    const QRectF r = m_editor->rect();
    if (change == ItemPositionChange) {
        const QPointF p = value.toPointF();
        // Projects the proposed point onto the diagonal, from the dragged corner a to the opposite
        // corner b. With a box from (0, 0) to (200, 100), its bottom right dragged to (240, 100)
        // gives t = -8000 / 50000 = -0.16 and lands on (232, 116), still two to one. A negative t
        // enlarges the box, a positive one shrinks it.
        if (m_editor->maintainRatio() && isCorner()) {
            // The corner slides along the box's diagonal.
            QPointF a;
            QPointF b;
            switch (m_role) {
            case TopLeft:
                a = r.topLeft(), b = r.bottomRight();
                break;
            case BottomLeft:
                a = r.bottomLeft(), b = r.topRight();
                break;
            case TopRight:
                a = r.topRight(), b = r.bottomLeft();
                break;
            default:
                a = r.bottomRight(), b = r.topLeft();
                break;
            }
            const QVector2D ab(b - a);
            const float lengthSquared = ab.lengthSquared();
            // A box without size has no diagonal to divide by, so the handle stays on its corner.
            if (lengthSquared <= 0.0f)
                return QVariant(a);
            const float t = QVector2D::dotProduct(QVector2D(p - a), ab) / lengthSquared;
            return QVariant((QVector2D(a) + ab * t).toPointF());
        }
        // An edge handle keeps its other coordinate and slides along one axis; a corner without
        // the ratio lock moves freely.
        QPointF move = p - pos();
        if (m_role == Left || m_role == Right)
            move.setY(0);
        else if (m_role == Top || m_role == Bottom)
            move.setX(0);
        return QVariant(pos() + move);
    }
    if (change == ItemPositionHasChanged) {
        const QPointF p = pos();
        // These setters move just the sides the handle holds and change the size, so the opposite
        // sides stay where they were.
        QRectF changed = r;
        switch (m_role) {
        case TopLeft:
            changed.setTopLeft(p);
            break;
        case Left:
            changed.setLeft(p.x());
            break;
        case BottomLeft:
            changed.setBottomLeft(p);
            break;
        case Top:
            changed.setTop(p.y());
            break;
        case Bottom:
            changed.setBottom(p.y());
            break;
        case TopRight:
            changed.setTopRight(p);
            break;
        case Right:
            changed.setRight(p.x());
            break;
        default:
            changed.setBottomRight(p);
            break;
        }
        if (m_editor->isAltDown()) {
            // About the anchor: the box grows on the anchor's far side in proportion.
            const QPointF anchor = m_editor->layerAnchor();
            const double ax = anchor.x() / 100.0;
            const double ay = anchor.y() / 100.0;
            const double sx = (m_role == TopRight || m_role == Right || m_role == BottomRight) ? -1.0 : 1.0;
            const double sy = (m_role == BottomLeft || m_role == Bottom || m_role == BottomRight) ? -1.0 : 1.0;
            const QPointF c0 = r.center();
            // Also catches the negative width of a handle dragged past the opposite side. A Right
            // handle taken to x = 3 in a box that starts at 0 gives 3, raised to 5.
            if (changed.width() < 5.0) {
                changed.setWidth(5.0);
                if (m_role == TopLeft || m_role == Left || m_role == BottomLeft)
                    changed.translate(r.width() - 5.0, 0.0);
            }
            if (changed.height() < 5.0) {
                changed.setHeight(5.0);
                if (m_role == TopLeft || m_role == Top || m_role == TopRight)
                    changed.translate(0.0, r.height() - 5.0);
            }
            const QPointF c = changed.center();
            changed.moveCenter(QPointF(c0.x() + (c.x() - c0.x()) * sx * ax, c0.y() + (c.y() - c0.y()) * sy * ay));
        }
        m_editor->setRect(changed, true);
    }
    return QGraphicsObject::itemChange(change, value);
}

} // namespace Hud
