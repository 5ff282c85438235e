/*
 * Shows a gradient mask as a line with two end handles and a dotted perpendicular, and writes
 * drags back as undo commands. updateFromModel fills m_line from the mask, and the handles and the
 * dotted line are derived from it. A handle drag writes one point and waits for the mask's
 * renderChanged signal to move anything. A drag of the line shifts m_line first and writes both
 * points, while the interacting state holds the model's updates off.
 */
#include "ui/canvas/hud/MaskEditorGradient.h"

#include "app/Log.h"
#include "project/commands/MaskMultiPropertyChange.h"
#include "project/commands/MaskPropertyChange.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorGradientHandle.h"
#include "ui/canvas/hud/Scene.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QUndoStack>
#include <QtMath>

namespace Hud {

namespace {

// The crossing of two infinite lines; (0, 0) when they are parallel or the result is not finite.
QPointF maskEditorGradientCrossing(const QLineF &a, const QLineF &b)
{
    const double x1 = a.x1(), y1 = a.y1(), x2 = a.x2(), y2 = a.y2();
    const double x3 = b.x1(), y3 = b.y1(), x4 = b.x2(), y4 = b.y2();
    // The determinant of the two directions, 0 for parallel lines. (0, 0)-(10, 10) and (0,
    // 10)-(10, 0) give d = -200 and the crossing (5, 5).
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0.0)
        return QPointF();
    const double x = ((x1 * y2 - y1 * x2) * (x3 - x4) - (x1 - x2) * (x3 * y4 - y3 * x4)) / d;
    const double y = ((x1 * y2 - y1 * x2) * (y3 - y4) - (y1 - y2) * (x3 * y4 - y3 * x4)) / d;
    if (!qIsFinite(x) || !qIsFinite(y))
        return QPointF();
    return QPointF(x, y);
}

} // namespace

MaskEditorGradient::MaskEditorGradient(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene,
                                       QGraphicsItem *parent)
    : MaskEditor(mask, layer, scene, parent)
    , m_gradientMask(qobject_cast<Project::Masks::GradientMask *>(mask))
{
    LOG_INFO("ui_hud") << QStringLiteral("MaskEditorGradient::()") << (mask ? mask->property("name").toString() : QString());
    // Sets only m_line, as the handles do not exist yet; placeHandles puts them in position below,
    // and the dotted line waits for the first paint.
    updateFromModel(true);
    setFlag(ItemIsSelectable);
    setZValue(5000);
    m_startHandle = new MaskEditorGradientHandle(0, this);
    m_endHandle = new MaskEditorGradientHandle(1, this);
    connect(m_startHandle, &MaskEditorGradientHandle::movedTo, this, &MaskEditorGradient::handleMoved);
    connect(m_endHandle, &MaskEditorGradientHandle::movedTo, this, &MaskEditorGradient::handleMoved);
    placeHandles();
    // updateFromModel is overloaded; the cast picks the form without arguments, which passes init
    // as false.
    if (m_gradientMask)
        connect(m_gradientMask, &Project::Masks::Mask::renderChanged, this,
                static_cast<void (MaskEditorGradient::*)()>(&MaskEditorGradient::updateFromModel));
}

MaskEditorGradient::~MaskEditorGradient() = default;

void MaskEditorGradient::updateFromModel(bool init)
{
    if (interacting() || !m_gradientMask || !layer() || !scene())
        return;
    const QPointF p1 = scene()->normalisedToScene(QVector2D(m_gradientMask->startPoint()), layer());
    const QPointF p2 = scene()->normalisedToScene(QVector2D(m_gradientMask->endPoint()), layer());
    m_line = QLineF(p1, p2);
    if (init)
        return;
    // m_line holds scene coordinates, so the item itself stays at the origin.
    setPos(0, 0);
    placeHandles();
    updateHorizonLine();
    prepareGeometryChange();
}

void MaskEditorGradient::placeHandles()
{
    if (!m_startHandle)
        return;
    // QLineF angles run counterclockwise and item rotation clockwise, hence the minus: a line to
    // the right (0) turns the handles by 90, one straight down (270) by -180.
    const int rotation = int(90.0 - m_line.angle());
    for (MaskEditorGradientHandle *handle : {m_startHandle, m_endHandle}) {
        handle->setFlag(ItemSendsGeometryChanges, false);
        handle->setPos(handle == m_startHandle ? m_line.p1() : m_line.p2());
        handle->setRotation(rotation);
        handle->setFlag(ItemSendsGeometryChanges, true);
    }
}

QLineF MaskEditorGradient::horizonThrough(const QLineF &line, const QRectF &area)
{
    const QPointF c = line.center();
    QLineF normal = line.normalVector();
    // normalVector starts at the line's first point, so it is shifted to pass through the middle.
    normal.translate(c - normal.p1());
    const QPointF direction = normal.p2() - normal.p1();
    // Picking the edges the normal runs towards keeps it from being parallel to them. For a line
    // (100, 100)-(300, 100) in an 800 by 600 area at the origin the result is (200, 0)-(200, 600).
    // The edges count as infinite lines, so a slanted result can end outside the area; a line of
    // no length gives a null line.
    if (std::abs(direction.y()) >= std::abs(direction.x()))
        return QLineF(maskEditorGradientCrossing(normal, QLineF(area.topLeft(), area.topRight())),
                      maskEditorGradientCrossing(normal, QLineF(area.bottomLeft(), area.bottomRight())));
    return QLineF(maskEditorGradientCrossing(normal, QLineF(area.topLeft(), area.bottomLeft())),
                  maskEditorGradientCrossing(normal, QLineF(area.topRight(), area.bottomRight())));
}

void MaskEditorGradient::updateHorizonLine()
{
    // Without a scene the area is empty, both crossings fall back to (0, 0) and the line stays
    // null, so paint tries again.
    const QRectF area = QGraphicsItem::scene() ? QGraphicsItem::scene()->sceneRect() : QRectF();
    m_horizonLine = horizonThrough(m_line, area);
}

QPainterPath MaskEditorGradient::shape() const
{
    QPainterPath path;
    if (m_line == QLineF())
        return path;
    path.moveTo(m_line.p1());
    path.lineTo(m_line.p2());
    const QPen pen = handlePen(Normal);
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.capStyle());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    // The line can be grabbed up to four pen widths to either side of it.
    stroker.setWidth(pen.widthF() * 8.0);
    return stroker.createStroke(path) + path;
}

QRectF MaskEditorGradient::boundingRect() const
{
    // The dotted line spans the scene, so the bounds must too, although shape accepts the mouse
    // only near the gradient line.
    if (QGraphicsItem::scene())
        return QGraphicsItem::scene()->sceneRect();
    return shape().controlPointRect();
}

void MaskEditorGradient::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->drawLine(m_line);
    if (m_horizonLine.isNull())
        updateHorizonLine();
    painter->setPen(handlePen(Dotted));
    painter->drawLine(m_horizonLine);
}

void MaskEditorGradient::handleMoved(int role, QPointF scenePos)
{
    // A mask deleted under the editor gets no command.
    if (!m_gradientMask || !layer() || !scene() || !scene()->project() || (role != 0 && role != 1))
        return;
    const QVector2D n = scene()->sceneToNormalised(scenePos, layer());
    // Writes one point and leaves m_line alone; the handle follows once updateFromModel reads the
    // mask again.
    scene()->project()->undoStack()->push(new Project::Commands::MaskPropertyChange(
        m_gradientMask, role == 0 ? QStringLiteral("startPoint") : QStringLiteral("endPoint"), n.toPointF(), false));
}

// Both ends go into one command, so a single undo takes the whole move back. The item's own
// position is added to get scene coordinates.
void MaskEditorGradient::pushLine(bool closing)
{
    if (!m_gradientMask || !layer() || !scene() || !scene()->project())
        return;
    const QVector2D start = scene()->sceneToNormalised(m_line.p1() + scenePos(), layer());
    const QVector2D end = scene()->sceneToNormalised(m_line.p2() + scenePos(), layer());
    QVariantMap values;
    values.insert(QStringLiteral("startPoint"), start.toPointF());
    values.insert(QStringLiteral("endPoint"), end.toPointF());
    scene()->project()->undoStack()->push(
        new Project::Commands::MaskMultiPropertyChange(m_gradientMask, values, QStringLiteral("Move %1"), closing));
}

void MaskEditorGradient::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    // Must come before pushLine, or the update caused by the command would reset m_line in the
    // middle of the drag. As updates are held off, the handles and the dotted line are refreshed
    // here by hand.
    setInteracting(true);
    m_lineMoved = true;
    m_line.translate(event->scenePos() - event->lastScenePos());
    pushLine(false);
    placeHandles();
    updateHorizonLine();
    prepareGeometryChange();
}

void MaskEditorGradient::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    // Adds the pointer's last step and closes the drag; a click without a move pushes nothing.
    // Interaction ends only after the push, so m_line is not overwritten by it.
    if (m_lineMoved) {
        m_lineMoved = false;
        m_line.translate(event->scenePos() - event->lastScenePos());
        pushLine(true);
    }
    setInteracting(false);
}

} // namespace Hud
