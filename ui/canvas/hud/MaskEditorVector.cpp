/*
 * Keeps handle items and edge items on the canvas in step with the points of a vector mask.
 * Changes of the mask arrive through updateFromModel(), which resets the handles with
 * syncHandles(); the user's edits change the handles, redraw the edges with syncEdges() and go
 * back as undo commands, mainly through persistToModel(). Edge i joins handle i to handle i + 1,
 * so m_handles has to be up to date before the edges are synced. m_mode decides what a press
 * means, and m_currentHandle carries the point being drawn or inserted from press to release. A
 * gesture that pauses rendering must resume it when it ends.
 */
#include "ui/canvas/hud/MaskEditorVector.h"

#include "app/Log.h"
#include "project/Project.h"
#include "project/commands/MaskMultiPropertyChange.h"
#include "project/commands/MaskPropertyChange.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorVectorEdge.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/VectorSegment.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsPathItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTransform>
#include <QUndoStack>

#include <cmath>

namespace Hud {

namespace {

using EditMode = Project::Masks::VectorMask::EditMode;

// The most points a path gets from the pen.
constexpr int maximumHandles = 10000;

// The default branch stands for AddPoints: updateFromModel() filters out unknown modes before it
// asks for a cursor.
CursorUtilities::CursorType cursorOfMode(int mode)
{
    switch (mode) {
    case Project::Masks::VectorMask::SelectPoints:
        return CursorUtilities::MaskSelectPoint;
    case Project::Masks::VectorMask::Slice:
        return CursorUtilities::MaskBreakPath;
    default:
        return CursorUtilities::MaskAddPoint;
    }
}

} // namespace

MaskEditorVector::MaskEditorVector(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent)
    : MaskEditor(mask, layer, scene, parent)
{
    LOG_INFO("ui_hud") << QStringLiteral("MaskEditorPath::()") << (mask ? mask->property("name").toString() : QString());
    // The cast gives null for a mask of another kind as well as for no mask, so the methods below
    // test m_vectorMask before they use it.
    m_vectorMask = qobject_cast<Project::Masks::VectorMask *>(mask);
    // The initial call skips syncHandles() and only takes over the mask's mode; the handles are
    // created a few steps further down.
    updateFromModel(true);
    setAcceptHoverEvents(true);
    setFlag(ItemIsFocusable);
    setZValue(5000);
    syncHandles();

    m_previewPath = new QGraphicsPathItem(this);
    m_previewPath->setPen(handlePen(Dotted));
    m_previewPath->setBrush(QBrush(Qt::transparent));
    m_previewPath->hide();
    // This handle is neither connected nor put into m_handles, so it never becomes a point of the
    // mask.
    m_previewHandle = new MaskEditorVectorHandle(QUuid::createUuid(), QPointF(), this);
    // With no accepted buttons, a press on the preview goes through to the item below it, which is
    // what places the point.
    m_previewHandle->setAcceptedMouseButtons(Qt::NoButton);
    m_previewHandle->setAcceptHoverEvents(false);
    // It lies under the pointer while drawing: a press must not give it focus or select it.
    m_previewHandle->setFlags({});
    m_previewHandle->hide();

    if (m_vectorMask)
        connect(m_vectorMask, &Project::Masks::Mask::renderChanged, this, [this] { updateFromModel(false); });
    // Connected after syncHandles() has restored the stored selection, so that restoring is not
    // written straight back to the mask.
    if (scene)
        connect(scene, &QGraphicsScene::selectionChanged, this, &MaskEditorVector::selectionChanged);
}

MaskEditorVector::~MaskEditorVector() = default;

QRectF MaskEditorVector::boundingRect() const
{
    return shape().controlPointRect();
}

// The whole scene rectangle counts as the editor's area, so that hover moves and presses that miss
// the points and edges still arrive here. Outside a scene the shape is empty.
QPainterPath MaskEditorVector::shape() const
{
    QPainterPath path;
    if (QGraphicsScene *graphicsScene = QGraphicsItem::scene())
        path.addRect(graphicsScene->sceneRect());
    return path;
}

// The editor draws nothing of its own: what is visible are its handles, edges and preview items.
void MaskEditorVector::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

bool MaskEditorVector::isClosed() const
{
    return m_vectorMask && m_vectorMask->closed();
}

bool MaskEditorVector::isFirstHandle(const MaskEditorVectorHandle *handle) const
{
    return !m_handles.isEmpty() && m_handles.first() == handle;
}

MaskEditorVectorHandle *MaskEditorVector::previousHandle(const MaskEditorVectorHandle *handle) const
{
    const int index = m_handles.indexOf(const_cast<MaskEditorVectorHandle *>(handle));
    if (index < 0)
        return nullptr;
    // Adding the size before the modulo keeps the index from going negative: for the first of 4
    // handles (0 + 4 - 1) % 4 = 3, the last one. This wraps on an open path too, and a lone handle
    // is its own neighbour.
    return m_handles.at((index + m_handles.size() - 1) % m_handles.size());
}

MaskEditorVectorHandle *MaskEditorVector::nextHandle(const MaskEditorVectorHandle *handle) const
{
    const int index = m_handles.indexOf(const_cast<MaskEditorVectorHandle *>(handle));
    if (index < 0)
        return nullptr;
    return m_handles.at((index + 1) % m_handles.size());
}

// Maps a direction and length, not a position, so the layer's translation plays no part. With no
// rotation, scale 2, a horizontal flip, zoom 0.5 and a pixel ratio of 1, the offset (10, 4)
// becomes (-20, 8) and then (-10, 4).
QPointF MaskEditorVector::modelToSceneOffset(const QPointF &offset) const
{
    Project::Layer *owner = layer();
    if (!owner || !scene() || scene()->devicePixelRatio() == 0.0)
        return QPointF();
    const QVector2D scale = owner->scale();
    const double mx = owner->flips().testFlag(Project::Layer::FlipMode_Horizontal) ? -1.0 : 1.0;
    const double my = owner->flips().testFlag(Project::Layer::FlipMode_Vertical) ? -1.0 : 1.0;
    QTransform transform;
    // QTransform applies the operation added last first, so the offset is scaled and flipped in
    // the layer's own axes and then rotated.
    transform.rotate(owner->rotation());
    transform.scale(scale.x() * mx, scale.y() * my);
    return transform.map(offset) * scene()->zoom() / scene()->devicePixelRatio();
}

// The inverse of modelToSceneOffset(); a change to one needs the matching change in the other. The
// example there runs back as (-10, 4) to (5, 2) to (10, 4).
QPointF MaskEditorVector::sceneToModelOffset(const QPointF &offset) const
{
    Project::Layer *owner = layer();
    if (!owner || !scene())
        return QPointF();
    const QVector2D scale = owner->scale();
    const double zoom = scene()->zoom();
    // A layer scaled to nothing or a zero zoom has no pixel frame to measure the offset in.
    if (scale.x() == 0.0f || scale.y() == 0.0f || zoom == 0.0)
        return QPointF();
    const double mx = owner->flips().testFlag(Project::Layer::FlipMode_Horizontal) ? -1.0 : 1.0;
    const double my = owner->flips().testFlag(Project::Layer::FlipMode_Vertical) ? -1.0 : 1.0;
    QTransform transform;
    // The order is swapped against the forward mapping: the rotation is added last and so undone
    // first, then the scale and flip. A flip factor is 1 or -1 and thus its own inverse.
    transform.scale(mx / scale.x(), my / scale.y());
    transform.rotate(-owner->rotation());
    return transform.map(offset) / zoom * scene()->devicePixelRatio();
}

void MaskEditorVector::updateFromModel(bool init)
{
    // While a gesture is running, changes coming back from the mask are dropped, or they would
    // reset the handles under the pointer.
    if (interacting())
        return;
    if (!init) {
        syncHandles();
        prepareGeometryChange();
    }
    // The preview starts at the last handle, which may just have moved or gone; the next hover
    // move shows it again.
    hidePreview();
    if (!m_vectorMask)
        return;
    const int mode = m_vectorMask->editMode();
    const bool known = mode == Project::Masks::VectorMask::SelectPoints || mode == Project::Masks::VectorMask::AddPoints
        || mode == Project::Masks::VectorMask::Slice;
    // An unknown mode leaves the current one in force, and an unchanged one spares the items a
    // needless update.
    if (!known || mode == m_mode)
        return;
    // Stored before the handles and edges are told, so that an item reading mode() in
    // modeChanged() sees the new value.
    m_mode = mode;
    setCursor(CursorUtilities::cursor(cursorOfMode(mode)));
    for (MaskEditorVectorHandle *handle : qAsConst(m_handles))
        handle->modeChanged();
    for (MaskEditorVectorEdge *edge : qAsConst(m_edges))
        edge->modeChanged();
}

void MaskEditorVector::connectHandle(MaskEditorVectorHandle *handle)
{
    connect(handle, &MaskEditorVectorHandle::changed, this, &MaskEditorVector::handleChanged);
    connect(handle, &MaskEditorVectorHandle::dragStarted, this, &MaskEditorVector::pauseRendering);
    connect(handle, &MaskEditorVectorHandle::released, this, &MaskEditorVector::handleReleased);
    connect(handle, &MaskEditorVectorHandle::deleteRequested, this, &MaskEditorVector::deleteHandle);
}

void MaskEditorVector::disconnectHandle(MaskEditorVectorHandle *handle)
{
    // Cuts only the connections to this editor. It is needed before a handle is dropped, so that
    // late signals from it no longer change the path.
    disconnect(handle, nullptr, this, nullptr);
}

// The new handle is connected but not yet part of the path: the caller has to put it into
// m_handles.
MaskEditorVectorHandle *MaskEditorVector::createHandle(const QUuid &id, QPointF pos)
{
    auto *handle = new MaskEditorVectorHandle(id, pos, this);
    connectHandle(handle);
    return handle;
}

MaskEditorVectorHandle *MaskEditorVector::createHandle(const QUuid &id, QPointF pos, MaskEditorVectorHandle::Mode type,
                                                       QPointF cp1, QPointF cp2)
{
    auto *handle = new MaskEditorVectorHandle(id, pos, type, cp1, cp2, this);
    connectHandle(handle);
    return handle;
}

// Handles are matched to points by index, not by id, and reused. If B is removed from A, B, C, the
// third handle is deleted and the second takes over C's id and position, so a handle pointer does
// not stand for a fixed point.
void MaskEditorVector::syncHandles()
{
    if (!m_vectorMask || !scene())
        return;
    // A copy of the list, so the loops below are not disturbed if the mask's points change
    // meanwhile.
    const QList<ProjectVectorMaskPoint> points = m_vectorMask->points();
    while (m_handles.size() > points.size()) {
        MaskEditorVectorHandle *handle = m_handles.takeLast();
        disconnectHandle(handle);
        // Without this, the next mouse move would go to a deleted handle.
        if (handle == m_currentHandle)
            m_currentHandle = nullptr;
        delete handle;
    }
    for (int i = 0; i < points.size(); ++i) {
        const ProjectVectorMaskPoint &point = points.at(i);
        if (i == m_handles.size())
            m_handles.append(createHandle(point.id, QPointF()));
        MaskEditorVectorHandle *handle = m_handles.at(i);
        // Without the blocker, taking over the model's values could come back through
        // handleChanged() as if the user had edited the point.
        const QSignalBlocker blocker(handle);
        // Turned off so that setPos() does not notify the handle of a move that comes from the
        // model; turned on again for the user's moves.
        handle->setFlag(ItemSendsGeometryChanges, false);
        handle->setId(point.id);
        handle->setMode(MaskEditorVectorHandle::Mode(point.type));
        handle->setPos(scene()->normalisedToScene(QVector2D(point.point), layer()));
        handle->setControlPoint1(modelToSceneOffset(point.controlPoint1));
        handle->setControlPoint2(modelToSceneOffset(point.controlPoint2));
        handle->setFlag(ItemSendsGeometryChanges, true);
        // The blocker silences the handle, not the scene: a changed selection still reaches
        // selectionChanged().
        handle->setSelected(point.selected);
        handle->showControlPoints(point.type != ProjectVectorMaskPoint::Straight && point.selected);
        handle->update();
    }
    syncEdges();
}

// A segment leaves a by its control point 1 and enters b by its control point 2. It is straight
// only if neither end is curved, so one curved end is enough to bend it.
VectorSegment MaskEditorVector::segmentBetween(const MaskEditorVectorHandle *a, const MaskEditorVectorHandle *b,
                                               bool forInsertion) const
{
    const bool straight = !forInsertion && !a->isCurved() && !b->isCurved();
    return VectorSegment::between(a->pos(), a->controlPoint1(), b->pos(), b->controlPoint2(), straight);
}

// An open path of 4 handles gives 3 paths and a closed one 4, the closing path last. syncEdges()
// and nearestPointOnEdge() rely on this order.
QList<QPainterPath> MaskEditorVector::edgePaths() const
{
    QList<QPainterPath> paths;
    for (int i = 1; i < m_handles.size(); ++i)
        paths.append(segmentBetween(m_handles.at(i - 1), m_handles.at(i), false).edgePath());
    if (isClosed() && !m_handles.isEmpty())
        paths.append(segmentBetween(m_handles.last(), m_handles.first(), false).edgePath());
    return paths;
}

// Edge items are reused by index, and extra ones are made or removed at the end of the list. So
// when a press on an edge inserts a point, the pressed item lives on and can go on reporting the
// drag.
void MaskEditorVector::syncEdges()
{
    const QList<QPainterPath> paths = edgePaths();
    while (m_edges.size() > paths.size()) {
        MaskEditorVectorEdge *edge = m_edges.takeLast();
        disconnect(edge, nullptr, this, nullptr);
        delete edge;
    }
    for (int i = 0; i < paths.size(); ++i) {
        if (i == m_edges.size()) {
            auto *edge = new MaskEditorVectorEdge(this);
            connect(edge, &MaskEditorVectorEdge::pressed, this, &MaskEditorVector::edgePressed);
            connect(edge, &MaskEditorVectorEdge::dragged, this, &MaskEditorVector::edgeDragged);
            connect(edge, &MaskEditorVectorEdge::released, this, &MaskEditorVector::edgeReleased);
            m_edges.append(edge);
        }
        MaskEditorVectorEdge *edge = m_edges.at(i);
        // While one point is dragged most edges keep their path; these are left alone.
        if (edge->path() != paths.at(i))
            edge->setPath(paths.at(i));
    }
}

QPointF MaskEditorVector::nearestPointOnEdge(const MaskEditorVectorEdge *edge, const QPointF &p, bool refine) const
{
    const int index = m_edges.indexOf(const_cast<MaskEditorVectorEdge *>(edge));
    if (index < 0 || m_handles.isEmpty())
        return p;
    const MaskEditorVectorHandle *a = m_handles.at(index % m_handles.size());
    // The closing edge wraps round: with 4 handles, edge 3 joins handle 3 to handle (3 + 1) % 4 =
    // 0.
    const MaskEditorVectorHandle *b = m_handles.at((index + 1) % m_handles.size());
    return segmentBetween(a, b, false).nearestPoint(p, refine);
}

// The way back from syncHandles(): scene positions become normalised points and control points
// offsets in the layer's frame. Without a scene there is nothing to convert by, and the list is
// empty.
QList<ProjectVectorMaskPoint> MaskEditorVector::handlesToPoints(const QList<MaskEditorVectorHandle *> &handles) const
{
    QList<ProjectVectorMaskPoint> points;
    if (!scene())
        return points;
    points.reserve(handles.size());
    for (const MaskEditorVectorHandle *handle : handles) {
        ProjectVectorMaskPoint point;
        point.id = handle->id();
        // The cast, like its counterpart in syncHandles(), needs the handle modes and the point
        // types to have the same numeric values.
        point.type = ProjectVectorMaskPoint::Type(handle->mode());
        point.point = scene()->sceneToNormalised(handle->scenePos(), layer()).toPointF();
        point.controlPoint1 = sceneToModelOffset(handle->controlPoint1());
        point.controlPoint2 = sceneToModelOffset(handle->controlPoint2());
        point.selected = handle->isSelected();
        points.append(point);
    }
    return points;
}

// Replaces the mask's whole point list with the state of the handles. Callers pass false for a
// step of a gesture still going on, so that it can merge with the next, and true when the edit is
// complete.
void MaskEditorVector::persistToModel(bool stopMerging)
{
    if (!m_vectorMask || !scene() || !scene()->project())
        return;
    const QList<ProjectVectorMaskPoint> points = handlesToPoints(m_handles);
    // A path with fewer than two points cannot stay closed. Both properties go into one command,
    // so deleting one of two points and opening the path is undone in a single step.
    if (points.size() < 2 && isClosed()) {
        const QVariantMap values{{QStringLiteral("points"), QVariant::fromValue(points)},
                                 {QStringLiteral("closed"), false}};
        pushMultiChange(values, QStringLiteral("Set %1 points"), stopMerging);
        return;
    }
    // QUndoStack::push() runs the command at once and takes ownership of it.
    scene()->project()->undoStack()->push(new Project::Commands::MaskPropertyChange(
        m_vectorMask, QStringLiteral("points"), QVariant::fromValue(points), stopMerging));
}

void MaskEditorVector::pushMultiChange(const QVariantMap &values, const QString &text, bool closing)
{
    if (!m_vectorMask || !scene() || !scene()->project())
        return;
    scene()->project()->undoStack()->push(new Project::Commands::MaskMultiPropertyChange(m_vectorMask, values, text, closing));
}

// Tries to insert the point into a segment under pos first and appends it to the end only if none
// was hit. Returns null at the point limit and for a miss on a closed path, so callers must check
// the result.
MaskEditorVectorHandle *MaskEditorVector::addHandle(QPointF pos, bool forceCurved, bool flushChanges)
{
    if (m_handles.size() >= maximumHandles)
        return nullptr;
    // pos is in scene coordinates here, while addHandleOnPath() and createHandleOnPath() expect
    // the editor's own.
    const QPointF local = mapFromScene(pos);
    prepareGeometryChange();
    if (MaskEditorVectorHandle *handle = addHandleOnPath(local, forceCurved, flushChanges))
        return handle;
    // A closed path has no end to append to.
    if (isClosed())
        return nullptr;
    MaskEditorVectorHandle *handle = createHandle(QUuid::createUuid(), local);
    m_handles.append(handle);
    syncEdges();
    persistToModel(flushChanges);
    return handle;
}

MaskEditorVectorHandle *MaskEditorVector::addHandleOnPath(QPointF pos, bool forceCurved, bool flushChanges)
{
    const int count = m_handles.size();
    int insertAt = -1;
    MaskEditorVectorHandle *handle = nullptr;
    if (count >= 2) {
        // The first segment hit in path order wins, and the loop stops there. A hit between
        // handles 1 and 2 ends with i = 1 and insertAt = 2, which is the new point's place between
        // them.
        for (int i = 0; i + 1 < count && !handle; ++i) {
            handle = createHandleOnPath(pos, m_handles.at(i), m_handles.at(i + 1), forceCurved);
            insertAt = i + 1;
        }
    }
    // A point on the closing segment follows the last handle, so it is inserted at the end of the
    // list.
    if (!handle && isClosed() && count >= 1) {
        handle = createHandleOnPath(pos, m_handles.last(), m_handles.first(), forceCurved);
        insertAt = count;
    }
    if (!handle)
        return nullptr;
    // The list comes first: both syncEdges() and persistToModel() read m_handles.
    m_handles.insert(insertAt, handle);
    syncEdges();
    persistToModel(flushChanges);
    return handle;
}

// Returns null without touching anything if pos misses the segment. On a hit it may already have
// changed the neighbours' control points, so the caller has to insert the returned handle between
// them.
MaskEditorVectorHandle *MaskEditorVector::createHandleOnPath(QPointF pos, MaskEditorVectorHandle *before,
                                                             MaskEditorVectorHandle *after, bool forceCurved)
{
    if (!before || !after)
        return nullptr;
    const VectorSegment segment = segmentBetween(before, after, true);
    // The narrower stroke while drawing lets a new point land close to the path without being
    // inserted into it.
    const qreal width = m_mode == Project::Masks::VectorMask::AddPoints ? 5 : 15;
    if (!segment.strokeContains(pos, width))
        return nullptr;
    // The point goes to the split position on the segment, not to the pointer's exact position
    // beside it.
    const VectorSegment::Split split = segment.splitAt(segment.splitParameter(pos));
    if (!forceCurved && !before->isCurved() && !after->isCurved())
        return createHandle(QUuid::createUuid(), split.s);

    // The neighbours' control points shrink along their own directions so the curve keeps its shape.
    if (before->mode() == MaskEditorVectorHandle::Mirrored)
        before->makeAsymmetric(false);
    if (before->isCurved()) {
        // A change signal here would run syncEdges() while the new point is still missing from
        // m_handles.
        const QSignalBlocker blocker(before);
        // Control points are kept as offsets from their point, while the split yields positions:
        // with q0 at (120, 50) and p0 at (100, 50) the stored offset is (20, 0).
        before->setControlPoint1(split.q0 - segment.p0());
    }
    // Only the side facing the new point shrinks. A mirrored point has equal and opposite sides,
    // so it must become asymmetric first or its far side could not keep its length.
    if (after->mode() == MaskEditorVectorHandle::Mirrored)
        after->makeAsymmetric(false);
    if (after->isCurved()) {
        const QSignalBlocker blocker(after);
        after->setControlPoint2(split.q2 - segment.p3());
    }
    // r1 lies on the way to the next point and becomes control point 1, r0 on the way from the
    // previous one and becomes control point 2. Their lengths usually differ, so the new point is
    // not mirrored.
    return createHandle(QUuid::createUuid(), split.s, MaskEditorVectorHandle::Disconnected, split.r1 - split.s,
                        split.r0 - split.s);
}

// Changes only the closed property and leaves the points alone; on a path already closed no
// command is pushed.
void MaskEditorVector::closePath()
{
    if (isClosed() || !m_vectorMask || !scene() || !scene()->project())
        return;
    scene()->project()->undoStack()->push(
        new Project::Commands::MaskPropertyChange(m_vectorMask, QStringLiteral("closed"), true, true));
}

void MaskEditorVector::showPreview(const QPointF &point)
{
    if (!m_previewHandle || m_handles.isEmpty())
        return;
    m_previewHandle->setPos(point);
    m_previewHandle->show();
    const MaskEditorVectorHandle *last = m_handles.last();
    QPainterPath path(last->pos());
    // A curved last point leads the preview out along its control point 1, as the segment will run
    // once the point is placed.
    if (last->isCurved())
        segmentBetween(last, m_previewHandle, true).appendCurve(path);
    else
        path.lineTo(point);
    m_previewPath->setPath(path);
    m_previewPath->show();
}

void MaskEditorVector::hidePreview()
{
    // Both items are still null when the constructor first calls updateFromModel().
    if (m_previewPath)
        m_previewPath->hide();
    if (m_previewHandle)
        m_previewHandle->hide();
}

// Hands the ids to the mask directly: a mere change of selection pushes no undo command from here.
void MaskEditorVector::selectionChanged()
{
    if (!QGraphicsItem::scene() || !m_vectorMask)
        return;
    QList<QUuid> ids;
    for (const MaskEditorVectorHandle *handle : selectedHandles())
        ids.append(handle->id());
    m_vectorMask->setSelection(ids);
}

// The scene returns its selection in no particular order, so the result must not be taken for path
// order.
QList<MaskEditorVectorHandle *> MaskEditorVector::selectedHandles() const
{
    QList<MaskEditorVectorHandle *> result;
    if (QGraphicsScene *graphicsScene = QGraphicsItem::scene()) {
        for (QGraphicsItem *item : graphicsScene->selectedItems()) {
            // The type test is what makes the static_cast valid, as other items can be selected in
            // the scene too.
            if (item->type() == MaskEditorVectorHandle::Type)
                result.append(static_cast<MaskEditorVectorHandle *>(item));
        }
    }
    return result;
}

// Without flush only the edges follow the handle and the mask's points stay as they are.
void MaskEditorVector::handleChanged(bool flush)
{
    syncEdges();
    if (flush)
        persistToModel(true);
}

void MaskEditorVector::handleReleased()
{
    if (m_vectorMask) {
        // Turning rendering on could emit renderChanged and so reset the handles to the mask's old
        // points before the new ones are stored. The blocker ends with this block, ahead of
        // persistToModel().
        const QSignalBlocker blocker(m_vectorMask.data());
        resumeRendering();
    }
    persistToModel(true);
}

void MaskEditorVector::deleteHandle(MaskEditorVectorHandle *handle)
{
    if (!m_handles.contains(handle))
        return;
    handle->setSelected(false);
    m_handles.removeOne(handle);
    disconnectHandle(handle);
    // The handle asked for this from inside its own event handler: it goes once that has returned.
    handle->hide();
    handle->deleteLater();
    // The handle is disconnected by now, so its released signal can no longer end a pause that its
    // dragStarted began.
    resumeRendering();
    persistToModel(true);
}

// Goes through a copy of the selection, so deselecting inside the loop does not disturb it. One
// call to persistToModel() at the end makes the whole deletion a single undo step.
void MaskEditorVector::deleteSelectedHandles()
{
    for (MaskEditorVectorHandle *handle : selectedHandles()) {
        m_handles.removeOne(handle);
        disconnectHandle(handle);
        handle->setSelected(false);
        handle->hide();
        handle->deleteLater();
    }
    persistToModel(true);
}

void MaskEditorVector::makeSelectedHandlesStraight()
{
    bool changed = false;
    for (MaskEditorVectorHandle *handle : selectedHandles()) {
        if (!handle->isCurved())
            continue;
        // Blocked so that the edges are synced and the points stored once for all handles, not
        // once for each.
        const QSignalBlocker blocker(handle);
        handle->makeStraight(false);
        changed = true;
    }
    if (!changed)
        return;
    syncEdges();
    persistToModel(true);
}

// Stored as a mergeable step, since a held arrow key repeats it; keyReleaseEvent() stores the
// final state.
void MaskEditorVector::nudgeSelectedHandles(double dx, double dy)
{
    const QList<MaskEditorVectorHandle *> selected = selectedHandles();
    for (MaskEditorVectorHandle *handle : selected)
        handle->moveBy(dx, dy);
    if (selected.isEmpty())
        return;
    syncEdges();
    persistToModel(false);
}

// Works on the mask's points rather than on the handles, which take over the new type when the
// change comes back through updateFromModel(). If the points compare equal, no undo step is made.
void MaskEditorVector::setPointType(int type)
{
    if (!m_vectorMask || !scene() || !scene()->project())
        return;
    const Project::ProjectPtr project = scene()->project();
    const QList<ProjectVectorMaskPoint> current = m_vectorMask->points();
    const QList<ProjectVectorMaskPoint> changed = m_vectorMask->pointsWithSelectedType(project->width(), project->height(), type);
    // The points' own comparison leaves the ids out and compares positions fuzzily.
    if (changed == current)
        return;
    project->undoStack()->push(new Project::Commands::MaskPropertyChange(
        m_vectorMask, QStringLiteral("points"), QVariant::fromValue(changed), true));
}

void MaskEditorVector::edgePressed(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    // In Slice mode the cut is made on release, so a press must not insert a point.
    if (m_mode == Project::Masks::VectorMask::Slice)
        return;
    if (QGraphicsScene *graphicsScene = QGraphicsItem::scene())
        graphicsScene->clearSelection();
    // Alt forces a curved point even between straight neighbours. The result is null if no point
    // could be inserted, and then the drag and release that follow do nothing.
    m_currentHandle = addHandle(pos, modifiers.testFlag(Qt::AltModifier), false);
    if (m_currentHandle)
        m_currentHandle->setSelected(true);
}

void MaskEditorVector::edgeDragged(QPointF pos, Qt::KeyboardModifiers)
{
    if (m_mode == Project::Masks::VectorMask::Slice || !m_currentHandle)
        return;
    pauseRendering();
    m_currentHandle->setPos(pos);
    syncEdges();
}

void MaskEditorVector::edgeReleased(MaskEditorVectorEdge *edge, QPointF pos, Qt::KeyboardModifiers)
{
    if (m_mode == Project::Masks::VectorMask::Slice) {
        const int k = m_edges.indexOf(edge);
        if (k < 0 || !m_vectorMask)
            return;
        // The point after the cut comes first, the point before it last.
        const QList<MaskEditorVectorHandle *> order = m_handles.mid(k + 1) + m_handles.mid(0, k + 1);
        // With 4 handles and a cut on edge 1, the order becomes 2, 3, 0, 1 and the edge from 1 to
        // 2 is gone. A cut on the closing edge 3 keeps 0, 1, 2, 3 and merely opens the path. Order
        // and closed flag share one command, so one undo restores both.
        const QVariantMap values{{QStringLiteral("points"), QVariant::fromValue(handlesToPoints(order))},
                                 {QStringLiteral("closed"), false}};
        pushMultiChange(values, QStringLiteral("Slice %1 open"), true);
        // m_vectorMask is a QPointer and is tested again after the command has run. In AddPoints
        // mode drawing then goes on from the point before the cut, now the last.
        if (m_vectorMask)
            m_vectorMask->setEditMode(Project::Masks::VectorMask::AddPoints);
        return;
    }
    if (!m_currentHandle)
        return;
    resumeRendering();
    if (m_currentHandle->pos() != pos) {
        m_currentHandle->setPos(pos);
        syncEdges();
        persistToModel(true);
    }
    // hoverMoveEvent() shows the preview again only once no handle is current.
    m_currentHandle = nullptr;
}

void MaskEditorVector::pauseRendering()
{
    if (m_vectorMask)
        m_vectorMask->setRenderingEnabled(false);
}

void MaskEditorVector::resumeRendering()
{
    if (m_vectorMask)
        m_vectorMask->setRenderingEnabled(true);
}

bool MaskEditorVector::sceneEvent(QEvent *event)
{
    // Keys reach the editor from itself and, when a point ignores them, from its points.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver these keys as ordinary key events instead of
        // triggering a shortcut bound to them. The deletion itself happens in keyReleaseEvent().
        if (keyEvent->key() == Qt::Key_Backspace || keyEvent->key() == Qt::Key_Delete) {
            keyEvent->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->key() == Qt::Key_A && keyEvent->modifiers().testFlag(Qt::ControlModifier)) {
            for (MaskEditorVectorHandle *handle : qAsConst(m_handles))
                handle->setSelected(true);
            keyEvent->accept();
            return true;
        }
    }
    return MaskEditor::sceneEvent(event);
}

void MaskEditorVector::keyPressEvent(QKeyEvent *event)
{
    // Steps are in scene units, so the distance a point moves within the layer depends on the
    // zoom.
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10.0 : 1.0;
    switch (event->key()) {
    case Qt::Key_Left:
        nudgeSelectedHandles(-step, 0);
        break;
    case Qt::Key_Right:
        nudgeSelectedHandles(step, 0);
        break;
    case Qt::Key_Up:
        nudgeSelectedHandles(0, -step);
        break;
    case Qt::Key_Down:
        nudgeSelectedHandles(0, step);
        break;
    default:
        break;
    }
    MaskEditor::keyPressEvent(event);
}

void MaskEditorVector::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (m_mode != Project::Masks::VectorMask::SelectPoints && m_vectorMask)
            m_vectorMask->setEditMode(Project::Masks::VectorMask::SelectPoints);
        event->accept();
        return;
    }
    // The keys below act on selected points; with none selected they are left to the base class.
    if (selectedHandles().isEmpty()) {
        MaskEditor::keyReleaseEvent(event);
        return;
    }
    // While Ctrl is still held, releasing the A of Ctrl+A must not set the point type. The keypad
    // flag does not count as a modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (key) {
    case Qt::Key_M:
    case Qt::Key_A:
    case Qt::Key_D:
        if (!plain)
            break;
        event->accept();
        setPointType(key == Qt::Key_M ? ProjectVectorMaskPoint::Mirrored
                                      : key == Qt::Key_A ? ProjectVectorMaskPoint::Asymmetric
                                                         : ProjectVectorMaskPoint::Disconnected);
        return;
    case Qt::Key_S:
        if (!plain)
            break;
        event->accept();
        makeSelectedHandlesStraight();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        event->accept();
        deleteSelectedHandles();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A held key also sends repeated releases; only the real one ends the series of mergeable
        // nudges.
        if (!event->isAutoRepeat())
            persistToModel(true);
        return;
    default:
        break;
    }
    MaskEditor::keyReleaseEvent(event);
}

// Needs a current handle; both callers check for one. Returns false while the pointer is still
// within the threshold.
bool MaskEditorVector::bendCurrentHandle(const QPointF &scenePos)
{
    const QPointF handlePos = m_currentHandle->scenePos();
    // Both distances must be below the threshold of 5 for the point to stay as it is: a pointer 4
    // off on both axes does nothing, one 6 off on one axis bends the point.
    if (std::abs(handlePos.x() - scenePos.x()) < m_dragThresholdX && std::abs(handlePos.y() - scenePos.y()) < m_dragThresholdY)
        return false;
    if (!m_currentHandle->isCurved()) {
        m_currentHandle->makeMirrored(false);
        m_currentHandle->showControlPoints(true);
    }
    // In the handle's own coordinates the point is the origin, so the mapped position is already
    // the offset: 6 to the right gives the control points (6, 0) and (-6, 0).
    const QPointF v = m_currentHandle->mapFromScene(scenePos);
    m_currentHandle->setControlPoint1(v);
    m_currentHandle->setControlPoint2(-v);
    return true;
}

void MaskEditorVector::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    MaskEditor::hoverMoveEvent(event);
    if (m_handles.isEmpty())
        return;
    if (m_mode == Project::Masks::VectorMask::AddPoints && !m_currentHandle)
        showPreview(event->scenePos());
    else
        hidePreview();
}

void MaskEditorVector::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    MaskEditor::hoverLeaveEvent(event);
    hidePreview();
}

void MaskEditorVector::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    hidePreview();
    // Stored without ending the merge, so that the bend made by dragging can join the same undo
    // step on release.
    if (m_mode == Project::Masks::VectorMask::AddPoints)
        m_currentHandle = addHandle(event->scenePos(), false, false);
    else if (m_mode == Project::Masks::VectorMask::SelectPoints)
        MaskEditor::mousePressEvent(event);
}

void MaskEditorVector::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    MaskEditor::mouseMoveEvent(event);
    if (m_mode == Project::Masks::VectorMask::AddPoints && m_currentHandle) {
        bendCurrentHandle(event->scenePos());
        syncEdges();
    } else if (m_mode == Project::Masks::VectorMask::SelectPoints && isClosed()) {
        // The mode changed during a press the editor had taken: the press moves the whole path.
        const QPointF delta = event->scenePos() - event->lastScenePos();
        // The delta is taken from the previous move event, so the steps add up to the whole
        // distance moved.
        for (MaskEditorVectorHandle *handle : qAsConst(m_handles))
            handle->moveBy(delta.x(), delta.y());
        syncEdges();
        persistToModel(false);
        // From now on updateFromModel() ignores the changes that the following steps send back.
        setInteracting(true);
        // Pauses rendering once per gesture; the flag tells mouseReleaseEvent() that there is a
        // pause to end.
        if (!m_pathMoving) {
            pauseRendering();
            m_pathMoving = true;
        }
    }
}

void MaskEditorVector::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (m_mode == Project::Masks::VectorMask::AddPoints && m_currentHandle) {
        bendCurrentHandle(event->scenePos());
        m_currentHandle->showControlPoints(false);
        m_currentHandle = nullptr;
        persistToModel(true);
    } else if (m_mode == Project::Masks::VectorMask::SelectPoints && m_pathMoving) {
        resumeRendering();
        m_pathMoving = false;
        persistToModel(true);
    }
    // Interaction ends after the final persistToModel(), so a moved path is not reset by its own
    // change coming back.
    setInteracting(false);
    MaskEditor::mouseReleaseEvent(event);
}

} // namespace Hud
