/*
 * Draws the round rotation handle and, during a drag, emits the pointer's scene position through
 * movedTo. It is not movable, so a drag does not shift it by itself; whatever is connected to the
 * signal does the turning.
 */
#include "ui/canvas/hud/LayerEditorRotationHandle.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace Hud {

LayerEditorRotationHandle::LayerEditorRotationHandle(LayerEditor *editor)
    : QGraphicsObject(editor)
    , m_editor(editor)
{
    setFlags(ItemIsSelectable | ItemSendsScenePositionChanges | ItemIsFocusable | ItemIgnoresTransformations);
    // Focus given to the handle goes to the box, which handles the keys.
    setFocusProxy(editor);
    setAcceptHoverEvents(true);
    setCursor(CursorUtilities::cursor(CursorUtilities::TransformRotate));
    setZValue(editor->zValue() + 1);
}

LayerEditorRotationHandle::~LayerEditorRotationHandle() = default;

QRectF LayerEditorRotationHandle::boundingRect() const
{
    // Makes the 15 wide circle a 31 wide target for the mouse.
    return m_rect.adjusted(-8, -8, 8, 8);
}

void LayerEditorRotationHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, 7.5, 7.5);
}

void LayerEditorRotationHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    // Scene coordinates stay put while the parent box turns; item coordinates would turn with it.
    emit movedTo(event->scenePos());
}

void LayerEditorRotationHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    m_editor->handleDoubleClick(event);
}

} // namespace Hud
