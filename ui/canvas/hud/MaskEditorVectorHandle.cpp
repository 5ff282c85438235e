/*
 * Lets the user move a path point and shape the curve through it. A press picks the control point
 * under the pointer or leaves Qt to move the whole item, the moves drag what was picked, and the
 * release clears that state and reports the end of the drag or closes the path. The type decides
 * how the two control points relate, during a drag and when makeMirrored or makeAsymmetric
 * switches it. Bounds and shape depend on selection, type and editor mode, so a change to these is
 * announced with prepareGeometryChange.
 */
#include "ui/canvas/hud/MaskEditorVectorHandle.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorVector.h"
#include "ui/canvas/hud/MaskEditorVectorControlPoint.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSignalBlocker>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace Hud {

MaskEditorVectorHandle::MaskEditorVectorHandle(const QUuid &id, const QPointF &pos, MaskEditorVector *editor)
    : QGraphicsObject(editor)
    , m_editor(editor)
    , m_id(id)
{
    setPos(pos);
    setUp();
    // This is (0, 0) as long as the editor's coordinates match the scene's, so both control points
    // start on the centre.
    const QPointF centre = mapFromScene(pos);
    initControlPoints(centre, centre);
    showControlPoints(false);
}

MaskEditorVectorHandle::MaskEditorVectorHandle(const QUuid &id, const QPointF &pos, Mode type, const QPointF &cp1,
                                               const QPointF &cp2, MaskEditorVector *editor)
    : QGraphicsObject(editor)
    , m_editor(editor)
    , m_id(id)
    , m_type(type)
{
    setPos(pos);
    setUp();
    initControlPoints(cp1, cp2);
    // A new item is not selected yet, so the control points start hidden; itemChange shows them on
    // selection.
    showControlPoints(isSelected() && isCurved());
}

MaskEditorVectorHandle::~MaskEditorVectorHandle() = default;

void MaskEditorVectorHandle::setUp()
{
    setFlags(ItemIsFocusable | ItemIsMovable | ItemIsSelectable);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    // Presses on a control point or its line come to the handle, which decides what they drag.
    setHandlesChildEvents(true);
    setZValue(5002);
    setCursor(CursorUtilities::cursor(CursorUtilities::MaskSelectPoint));
}

void MaskEditorVectorHandle::initControlPoints(const QPointF &cp1, const QPointF &cp2)
{
    // The two dots and two lines are made together and once, so a test of m_cp1 elsewhere stands
    // for all four.
    if (m_cp1)
        return;
    m_cp1 = new MaskEditorVectorControlPoint(this);
    m_cp1->setPos(cp1);
    m_line1 = new QGraphicsLineItem(QLineF(QPointF(), cp1), this);
    m_line1->setPen(handlePen(Faint));
    m_cp2 = new MaskEditorVectorControlPoint(this);
    m_cp2->setPos(cp2);
    m_line2 = new QGraphicsLineItem(QLineF(QPointF(), cp2), this);
    m_line2->setPen(handlePen(Faint));
}

bool MaskEditorVectorHandle::inDrawMode() const
{
    return m_editor->mode() == Project::Masks::VectorMask::AddPoints;
}

void MaskEditorVectorHandle::setMode(Mode type)
{
    if (type == Straight) {
        makeStraight(false);
        return;
    }
    // The control points keep their places and no signal goes out; makeMirrored and makeAsymmetric
    // also realign them.
    m_type = type;
    update();
}

QPointF MaskEditorVectorHandle::controlPoint1() const
{
    return m_cp1 ? m_cp1->pos() : QPointF();
}

QPointF MaskEditorVectorHandle::controlPoint2() const
{
    return m_cp2 ? m_cp2->pos() : QPointF();
}

void MaskEditorVectorHandle::setControlPoint1(const QPointF &v)
{
    // Before initControlPoints has run there is nothing to move, and the value is dropped.
    if (!m_cp1)
        return;
    if (m_type == Straight) {
        const QSignalBlocker blocker(this);
        m_cp2->setPos(QPointF());
    }
    m_cp1->setPos(v);
    m_line1->setLine(QLineF(QPointF(), v));
}

void MaskEditorVectorHandle::setControlPoint2(const QPointF &v)
{
    if (!m_cp2)
        return;
    if (m_type == Straight) {
        const QSignalBlocker blocker(this);
        m_cp1->setPos(QPointF());
    }
    m_cp2->setPos(v);
    m_line2->setLine(QLineF(QPointF(), v));
}

void MaskEditorVectorHandle::makeStraight(bool notify)
{
    if (m_type == Straight)
        return;
    // The shape depends on the type, so the scene has to be told before m_type changes.
    prepareGeometryChange();
    m_type = Straight;
    showControlPoints(false);
    update();
    // The argument true asks the listener to persist the change; moves during a drag send false.
    if (notify)
        emit changed(true);
}

void MaskEditorVectorHandle::makeMirrored(bool notify)
{
    if (m_type == Mirrored)
        return;
    prepareGeometryChange();
    // Read before m_type changes, because isCurved() looks at it. A point that was straight keeps
    // its control points as they are.
    const bool wasCurved = isCurved();
    m_type = Mirrored;
    if (wasCurved) {
        const QSignalBlocker blocker(this);
        // Control point 2 leads and control point 1 is turned to face it: (-30, 10) gives (30,
        // -10). The type is already Mirrored, so the setters do not reset the opposite point as
        // they do for a straight one.
        const QPointF incoming = controlPoint2();
        setControlPoint1(-incoming);
        setControlPoint2(incoming);
    }
    showControlPoints(isSelected());
    update();
    if (notify)
        emit changed(true);
}

void MaskEditorVectorHandle::makeAsymmetric(bool notify)
{
    if (m_type == Asymmetric)
        return;
    prepareGeometryChange();
    const bool wasCurved = isCurved();
    m_type = Asymmetric;
    if (wasCurved && m_cp1) {
        const QSignalBlocker blocker(this);
        const QPointF incoming = controlPoint2();
        const double incomingLength = std::hypot(incoming.x(), incoming.y());
        const double outgoingLength = std::hypot(controlPoint1().x(), controlPoint1().y());
        // Control point 1 keeps its length and takes the direction opposite to control point 2.
        // With control point 2 at (-3, 4), length 5, and control point 1 of length 10, the result
        // is (6, -8). A length of zero has no direction and would divide by zero, so control point
        // 1 then stays.
        if (incomingLength > 0.0)
            setControlPoint1(-incoming * (outgoingLength / incomingLength));
    }
    showControlPoints(isSelected());
    update();
    if (notify)
        emit changed(true);
}

void MaskEditorVectorHandle::showControlPoints(bool visible)
{
    if (!m_cp1)
        return;
    m_cp1->setVisible(visible);
    m_cp2->setVisible(visible);
    m_line1->setVisible(visible);
    m_line2->setVisible(visible);
}

void MaskEditorVectorHandle::modeChanged()
{
    prepareGeometryChange();
    if (m_cp1) {
        m_cp1->modeChanged();
        m_cp2->modeChanged();
    }
}

QRectF MaskEditorVectorHandle::boundingRect() const
{
    if (inDrawMode())
        return m_rect;
    // The 7 by 7 symbol becomes a 19 by 19 target; a selected point also takes in its control
    // points and lines, with 6 more around them.
    QRectF rect = m_rect.adjusted(-6, -6, 6, 6);
    if (isSelected())
        rect = rect.united(childrenBoundingRect()).adjusted(-6, -6, 6, 6);
    return rect;
}

QPainterPath MaskEditorVectorHandle::shape() const
{
    // The inherited shape is the bounding rectangle, which is enough when no control lines can be
    // grabbed.
    if (!isSelected() || !isCurved())
        return QGraphicsObject::shape();
    // One line from control point 1 through the centre to control point 2, so a selected curved
    // point is hit along its lines and not in the empty corners of its bounds.
    QPainterPath line(controlPoint1());
    line.lineTo(0, 0);
    line.lineTo(controlPoint2());
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setWidth(inDrawMode() ? 1 : 15);
    QPainterPath stroke = stroker.createStroke(line);
    stroke.setFillRule(Qt::WindingFill);
    return stroke;
}

void MaskEditorVectorHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    int style = Normal;
    if (isSelected()) {
        // The dragged dot paints itself highlighted, so the point steps back to the normal style
        // meanwhile.
        const bool dragging = m_cp1 && (m_cp1->isActive() || m_cp2->isActive());
        style = dragging ? Normal : Highlight;
    } else if (option->state & QStyle::State_MouseOver) {
        style = Highlight;
    }
    painter->setPen(handlePen(style));
    painter->setBrush(Qt::NoBrush);
    if (isCurved())
        painter->drawEllipse(m_rect);
    else
        painter->drawRect(m_rect);
}

void MaskEditorVectorHandle::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverEnterEvent(event);
    // Just the first point of an open path with at least two points offers to close it.
    if (m_editor->isClosed() || m_editor->handles().size() < 2 || !m_editor->isFirstHandle(this)) {
        m_editor->hidePreview();
        return;
    }
    setCursor(CursorUtilities::cursor(CursorUtilities::MaskCompletePath));
    m_editor->showPreview(pos());
}

void MaskEditorVectorHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Runs first because it may select the handle, which shows the control points through
    // itemChange; the hit tests below need them visible.
    QGraphicsObject::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    CursorUtilities::setOverrideCursor(CursorUtilities::MaskMovePoint);
    m_editor->setInteracting(true);
    if (!isCurved() || !m_cp1)
        return;
    MaskEditorVectorControlPoint *active = nullptr;
    // Control point 1 wins where the two hit areas overlap, for example when both lie on the
    // centre.
    if (m_cp1->isVisible() && m_cp1->contains(m_cp1->mapFromScene(event->scenePos())))
        active = m_cp1;
    else if (m_cp2->isVisible() && m_cp2->contains(m_cp2->mapFromScene(event->scenePos())))
        active = m_cp2;
    if (!active)
        return;
    active->setActive(true);
    // Keeps Qt from moving the whole handle along with the control point; the release turns it on
    // again.
    setFlag(ItemIsMovable, false);
}

void MaskEditorVectorHandle::dragControlPoint(MaskEditorVectorControlPoint *active, QGraphicsLineItem *activeLine,
                                              MaskEditorVectorControlPoint *other, QGraphicsLineItem *otherLine,
                                              const QPointF &delta)
{
    active->setPos(active->pos() + delta);
    activeLine->setLine(QLineF(QPointF(), active->pos()));
    if (m_type == Mirrored) {
        other->setPos(-active->pos());
        otherLine->setLine(QLineF(QPointF(), other->pos()));
    } else if (m_type == Asymmetric) {
        // The other control line keeps its length and points away from the dragged one.
        QLineF turned = otherLine->line();
        // QLineF counts degrees anticlockwise, so the helper line pointing down has angle 270 and
        // the result is the dragged line's angle minus 180. A dragged line to (10, 0) has angle 0:
        // angleTo gives 270, and 90 - 270 = -180 points the other line left.
        turned.setAngle(90.0 - activeLine->line().angleTo(QLineF(0, 0, 0, 1)));
        other->setPos(turned.p2());
        otherLine->setLine(turned);
    }
}

void MaskEditorVectorHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    const QPointF delta = event->scenePos() - event->lastScenePos();
    // Sent on every move, not just the first, so a listener must cope with repeats.
    emit dragStarted();
    const bool cp1Active = m_cp1 && m_cp1->isActive();
    const bool cp2Active = m_cp2 && m_cp2->isActive();
    if (m_type == Straight || (!cp1Active && !cp2Active))
        m_moved = true;
    else if (cp1Active)
        dragControlPoint(m_cp1, m_line1, m_cp2, m_line2, delta);
    else
        dragControlPoint(m_cp2, m_line2, m_cp1, m_line1, delta);
    emit changed(false);
}

void MaskEditorVectorHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    setCursor(CursorUtilities::cursor(CursorUtilities::MaskSelectPoint));
    CursorUtilities::resetOverrideCursor();
    m_editor->setInteracting(false);
    if (event->button() == Qt::RightButton) {
        // The editor deletes this handle later, once the event has been delivered.
        emit deleteRequested(this);
        return;
    }
    if (m_moved) {
        m_moved = false;
        emit released();
        return;
    }
    // Pressing a control point ends here even if it never moved, so such a click cannot close the
    // path.
    if (isCurved() && m_cp1 && (m_cp1->isActive() || m_cp2->isActive())) {
        m_cp1->setActive(false);
        m_cp2->setActive(false);
        setFlag(ItemIsMovable, true);
        emit released();
        return;
    }
    if (!m_editor->isClosed() && m_editor->isFirstHandle(this))
        m_editor->closePath();
}

QVariant MaskEditorVectorHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // This arrives before the selection flag changes, so the new state is in value and
    // isSelected() still gives the old one.
    if (change == ItemSelectedChange && scene() && isCurved())
        showControlPoints(value.toBool());
    if (change == ItemSelectedChange)
        prepareGeometryChange();
    return QGraphicsObject::itemChange(change, value);
}

} // namespace Hud
