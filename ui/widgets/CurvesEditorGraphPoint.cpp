/*
 * Lets a curve point be dragged, straightened or deleted, and reports each of these by signal. A
 * press makes the point the mouse grabber, moves then set its position and emit movedTo, and the
 * release after a real move emits released. The tone and shift are not changed here: they wait for
 * setTone() and setShift(). The editor supplies the point list, the graph's rect and the
 * conversions between tones and coordinates, so it must outlive the point's use.
 */
#include "ui/widgets/CurvesEditorGraphPoint.h"

#include "ui/widgets/CurvesEditor.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CurvesEditorGraphPoint::CurvesEditorGraphPoint(int tone, int shift, const QPointF &position, CurvesEditor *editor)
    : m_normalPen(QColor(219, 219, 219), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_selectedPen(QColor(43, 130, 233), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_editor(editor)
    , m_tone(tone)
    , m_shift(shift)
{
    setPos(position);
    setFlag(ItemIsFocusable);
    setFlag(ItemIsSelectable);
}

bool CurvesEditorGraphPoint::isEndPoint() const
{
    return m_editor->firstPoint() == this || m_editor->lastPoint() == this;
}

QRectF CurvesEditorGraphPoint::boundingRect() const
{
    // The drawn square runs from -3.5 to 3.5; this widens it to -13.5 to 23.5 on both axes.
    // shape() returns the same rectangle, so it is also the area that takes the mouse.
    return m_drawnRect.adjusted(-10, -10, 20, 20);
}

QPainterPath CurvesEditorGraphPoint::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void CurvesEditorGraphPoint::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(isSelected() ? m_selectedPen : m_normalPen);
    painter->setBrush(Qt::black);
    painter->drawRoundedRect(m_drawnRect, 2, 2, Qt::AbsoluteSize);
}

QVariant CurvesEditorGraphPoint::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Key events go to the focused item, so a selected point needs the focus for Delete to reach
    // it.
    if (change == ItemSelectedChange && value.toBool())
        setFocus(Qt::OtherFocusReason);
    return QGraphicsObject::itemChange(change, value);
}

void CurvesEditorGraphPoint::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !isEndPoint()) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QGraphicsObject::keyPressEvent(event);
}

void CurvesEditorGraphPoint::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting keeps the moves and the release coming to this item. The base handler's selection
    // on press is skipped; its release handler still selects a point clicked without moving.
    event->accept();
}

void CurvesEditorGraphPoint::dragWith(QGraphicsSceneMouseEvent *event)
{
    mouseMoveEvent(event);
}

void CurvesEditorGraphPoint::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    double x = event->scenePos().x();
    double y = event->scenePos().y();
    const QRectF g = m_editor->graphRect();
    const QList<CurvesEditorGraphPoint *> &points = m_editor->currentPoints();
    const int index = points.indexOf(this);
    // With neighbours at tones 100 and 140 the point may lie between the positions of tones 104
    // and 136. A side without a neighbour is bounded by the graph's edge.
    double a = g.left();
    double b = g.right();
    if (index > 0)
        a = m_editor->toneToX(points.at(index - 1)->tone() + 4);
    if (index >= 0 && index + 1 < points.size())
        b = m_editor->toneToX(points.at(index + 1)->tone() - 4);
    // Only an end point is clamped in x, so only an inner point can be dragged past a neighbour's
    // limit and ask to be deleted below.
    if (isEndPoint())
        x = std::max(a, std::min(b, x));
    y = std::max(g.top(), std::min(g.bottom(), y));
    setPos(x, y);
    if (x < a || x > b) {
        m_editor->clearActivePoint();
        emit deleteRequested();
        return;
    }
    m_moved = true;
    emit movedTo(QPointF(x, y));
}

void CurvesEditorGraphPoint::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        if (!isEndPoint())
            emit deleteRequested();
        return;
    }
    if (m_moved) {
        m_moved = false;
        emit released();
    }
}

void CurvesEditorGraphPoint::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    // The height where the shift equals the tone: a point at tone 100 goes to shift 100, keeping
    // its x.
    const QPointF onDiagonal(pos().x(), m_editor->shiftToY(m_tone));
    setPos(onDiagonal);
    emit movedTo(onDiagonal);
    // The double click is a finished move: without this the editor would stay in its drag state
    // and ignore the document's next value.
    emit released();
}
