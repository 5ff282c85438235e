/*
 * Lets one control point be moved by mouse or arrow keys and reports this to the editor by
 * signals. Every such move goes through setPos and itemChange, which limits the position, sets
 * m_moved and emits movedTo. The release of the button or arrow key then emits stoppedMoving if
 * m_moved is set.
 */
#include "ui/widgets/SaturationEditorHandle.h"

#include "ui/widgets/SaturationEditor.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

SaturationEditorHandle::SaturationEditorHandle(int hue, double shift, SaturationEditor *editor)
    : m_editor(editor)
    , m_hue(hue)
    , m_shift(shift)
{
    setFlags(ItemIsFocusable | ItemIsMovable | ItemIsSelectable | ItemSendsScenePositionChanges);
}

void SaturationEditorHandle::setHueAndShift(int hue, double shift)
{
    // Stores the values without calling setPos, so the editor can call this from within a move
    // without starting another.
    m_hue = hue;
    m_shift = shift;
}

QRectF SaturationEditorHandle::boundingRect() const
{
    // Widens the 7 by 7 square to an area from -13.5 to 23.5 on both axes, which shape() also
    // uses, so the handle is easier to grab than its drawing suggests.
    return m_rect.adjusted(-10.0, -10.0, 20.0, 20.0);
}

QPainterPath SaturationEditorHandle::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void SaturationEditorHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(isSelected() ? m_selectedPen : m_pen);
    painter->setBrush(Qt::transparent);
    painter->drawRoundedRect(m_rect, 2.0, 2.0, Qt::AbsoluteSize);
}

void SaturationEditorHandle::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setPos(pos() + QPointF(-1.0, 0.0));
        break;
    case Qt::Key_Right:
        setPos(pos() + QPointF(1.0, 0.0));
        break;
    case Qt::Key_Up:
        setPos(pos() + QPointF(0.0, -1.0));
        break;
    case Qt::Key_Down:
        setPos(pos() + QPointF(0.0, 1.0));
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        emit deleteRequested();
        break;
    default:
        QGraphicsObject::keyPressEvent(event);
    }
}

void SaturationEditorHandle::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrow && m_moved) {
        m_moved = false;
        emit stoppedMoving();
        return;
    }
    QGraphicsObject::keyReleaseEvent(event);
}

void SaturationEditorHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        emit deleteRequested();
        return;
    }
    if (m_moved) {
        m_moved = false;
        emit stoppedMoving();
    }
}

void SaturationEditorHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    // Half the height is shift 0, so a double click resets the shift and keeps the x. The move
    // sets m_moved, and the release that follows reports it.
    setPos(scenePos().x(), m_editor->sceneRect().height() / 2.0);
}

QVariant SaturationEditorHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        double lower = 0.0;
        double upper = 0.0;
        m_editor->dragRange(this, &lower, &upper);
        const QPointF proposed = value.toPointF();
        const double height = m_editor->sceneRect().height();
        // Qt applies the point returned here instead of the proposed one. With neighbours at x 100
        // and 200 and a height of 128, a proposal of (230, -5) becomes (200, 0).
        return QPointF(std::max(lower, std::min(upper, proposed.x())), std::max(0.0, std::min(height, proposed.y())));
    }
    if (change == ItemPositionHasChanged) {
        m_moved = true;
        emit movedTo(value.toPointF());
    }
    return QGraphicsObject::itemChange(change, value);
}
