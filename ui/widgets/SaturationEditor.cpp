/*
 * Edits a list of hue and shift pairs as handles in a graphics scene and redraws the curve through
 * them after each change. A click on the board arrives at addHandleAt; a moved handle is first
 * limited by dragRange, then reported to handleMoved, which emits valuesChanging, and its release
 * ends in handleReleased, which emits valuesChanged. m_handles is kept in ascending x order, on
 * which dragRange, updateCurve and values rely. Hue and shift are the lasting state of a handle,
 * and its position is worked out again from them on resize.
 */
#include "ui/widgets/SaturationEditor.h"

#include "ui/widgets/SaturationEditorBoard.h"
#include "ui/widgets/SaturationEditorHandle.h"

#include <QEvent>
#include <QGraphicsPathItem>
#include <QKeyEvent>

#include <cmath>

SaturationEditor::SaturationEditor(QWidget *parent)
    : QGraphicsView(parent)
{
    viewport()->installEventFilter(this);
    installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // This size only serves until the first resizeEvent fits the scene to the widget.
    m_scene = new QGraphicsScene(QRectF(0, 0, 400, 128), this);
    setScene(m_scene);
    m_board = new SaturationEditorBoard(this);
    m_board->setRect(m_scene->sceneRect());
    m_scene->addItem(m_board);
    m_curve = new QGraphicsPathItem;
    m_curve->setPen(m_curvePen);
    m_scene->addItem(m_curve);
    updateCurve();
}

SaturationEditor::~SaturationEditor()
{
    // The items go before the scene, because a scene deletes the items it still holds: deleting it
    // first would leave the pointers below dangling and free the items twice.
    setScene(nullptr);
    delete m_curve;
    delete m_board;
    qDeleteAll(m_handles);
    delete m_scene;
}

void SaturationEditor::setMaxHandles(int maxHandles)
{
    // Read only when a click adds a handle, so lowering the limit removes none.
    m_maxHandles = maxHandles;
}

int SaturationEditor::hueAt(double x) const
{
    const double width = m_scene->width();
    if (width <= 0.0)
        return 0;
    // The hue wraps around the width, except that the right edge itself stays 359. With a width of
    // 400, x = 500 gives 1.25, wraps to 0.25 and becomes 89 after truncation; x = -100 gives
    // -0.25, then 0.75 and 269.
    double f = x / width;
    if (f > 1.0)
        f = std::fmod(f, 1.0);
    else if (f < 0.0)
        f += 1.0;
    return int(f * 359.0);
}

double SaturationEditor::shiftAt(double y) const
{
    const double height = m_scene->height();
    if (height == 0.0)
        return 0.0;
    // The top is 1, the middle 0 and the bottom -1, clamped beyond. With a height of 128, y = 32
    // gives 1 - 32 / 64 = 0.5.
    return std::min(1.0, std::max(-1.0, 1.0 - y / (height / 2.0)));
}

QPointF SaturationEditor::pointFor(int hue, double shift) const
{
    // The reverse mapping of hueAt and shiftAt: in a scene of 400 by 128, hue 90 with shift 0.5
    // lies at x of about 100.3 and y = 32.
    return QPointF(m_scene->width() * hue / 359.0, m_scene->height() / 2.0 * (1.0 - shift));
}

void SaturationEditor::dragRange(const SaturationEditorHandle *handle, double *lower, double *upper) const
{
    // A handle not yet in the list has index -1 and gets the whole width. Since a dragged handle
    // can meet its neighbours but not pass them, the list stays in order without sorting.
    const int index = m_handles.indexOf(const_cast<SaturationEditorHandle *>(handle));
    *lower = index > 0 ? m_handles.at(index - 1)->pos().x() : 0.0;
    *upper = index >= 0 && index + 1 < m_handles.size() ? m_handles.at(index + 1)->pos().x() : m_scene->width();
}

SaturationEditorHandle *SaturationEditor::createHandle(int hue, double shift, const QPointF &point)
{
    auto *handle = new SaturationEditorHandle(hue, shift, this);
    // With the flag off, setPos skips itemChange, so the starting point is neither clamped nor
    // marked as a move that a later release would report.
    handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
    handle->setPos(point);
    handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
    // The direct connection runs handleMoved inside setPos, so hue and shift are up to date when
    // setPos returns. Having the handle as context ends the connection with it.
    connect(handle, &SaturationEditorHandle::movedTo, handle,
            [this, handle](QPointF pos) { handleMoved(handle, pos); }, Qt::DirectConnection);
    connect(handle, &SaturationEditorHandle::deleteRequested, handle, [this, handle]() { handleDelete(handle); },
            Qt::DirectConnection);
    connect(handle, &SaturationEditorHandle::stoppedMoving, this, &SaturationEditor::handleReleased);
    return handle;
}

void SaturationEditor::insertHandle(SaturationEditorHandle *handle)
{
    int index = 0;
    // A handle with the same x as others goes after them.
    while (index < m_handles.size() && m_handles.at(index)->pos().x() <= handle->pos().x())
        ++index;
    m_handles.insert(index, handle);
    m_scene->addItem(handle);
}

void SaturationEditor::addHandleAt(const QPointF &point)
{
    if (!m_handles.isEmpty()) {
        if (m_handles.size() >= m_maxHandles)
            return;
        insertHandle(createHandle(hueAt(point.x()), shiftAt(point.y()), point));
    } else {
        // The first click lays out a bump around the clicked hue, so the curve has a shape to edit.
        const int clickedHue = hueAt(point.x());
        // Hues wrap by 359, and at most one of the two neighbours can wrap. A click at 330 gives
        // 31 and 270, ordered 31, 270, 330; a click at 20 gives 80 and 319, ordered 20, 80, 319.
        // The three are appended without insertHandle, so this order has to be ascending.
        int upperHue = clickedHue + 60;
        if (upperHue > 359)
            upperHue -= 359;
        int lowerHue = clickedHue - 60;
        if (lowerHue < 0)
            lowerHue += 359;
        SaturationEditorHandle *clicked = createHandle(clickedHue, shiftAt(point.y()), point);
        SaturationEditorHandle *upper = createHandle(upperHue, 0.0, pointFor(upperHue, 0.0));
        SaturationEditorHandle *lower = createHandle(lowerHue, 0.0, pointFor(lowerHue, 0.0));
        QList<SaturationEditorHandle *> ordered;
        if (upperHue < clickedHue)
            ordered = {upper, lower, clicked};
        else if (lowerHue > clickedHue)
            ordered = {clicked, upper, lower};
        else
            ordered = {lower, clicked, upper};
        for (SaturationEditorHandle *handle : ordered) {
            m_handles.append(handle);
            m_scene->addItem(handle);
        }
    }
    emit valuesChanged(values());
    updateCurve();
}

void SaturationEditor::handleMoved(SaturationEditorHandle *handle, QPointF newPos)
{
    // Without height shiftAt returns 0 for any y, which would overwrite the handle's shift.
    if (m_scene->height() == 0.0)
        return;
    m_dragging = true;
    handle->setHueAndShift(hueAt(newPos.x()), shiftAt(newPos.y()));
    emit valuesChanging(values());
    updateCurve();
}

void SaturationEditor::handleReleased()
{
    // Cleared before the signal, since setValues returns at once while it is set and would ignore
    // a receiver that answers with a new list.
    m_dragging = false;
    emit valuesChanged(values());
}

void SaturationEditor::handleDelete(SaturationEditorHandle *handle)
{
    m_scene->removeItem(handle);
    m_handles.removeOne(handle);
    // The request comes from inside the handle's own key or mouse handler, so the object has to
    // live until that handler has returned.
    handle->deleteLater();
    emit valuesChanged(values());
    updateCurve();
}

QPainterPath SaturationEditor::curvePath() const
{
    return m_curve->path();
}

void SaturationEditor::updateCurve()
{
    const double width = m_scene->width();
    const double halfHeight = m_scene->height() / 2.0;
    QPainterPath path;
    if (m_handles.isEmpty()) {
        path.moveTo(0, halfHeight);
        path.lineTo(width, halfHeight);
        m_curve->setPath(path);
        return;
    }
    // One period either side closes the curve over the hue circle.
    QList<QPair<int, double>> points;
    // With handles at 20, 80 and 319 the added points are -40 and 379. A single handle meets its
    // own copies on both sides and gives a flat line.
    points.append({m_handles.last()->hue() - 359, m_handles.last()->shift()});
    for (const SaturationEditorHandle *handle : m_handles)
        points.append({handle->hue(), handle->shift()});
    points.append({m_handles.first()->hue() + 359, m_handles.first()->shift()});
    auto at = [&](double hue, double shift) { return QPointF(width * hue / 359.0, halfHeight * (1.0 - shift)); };
    for (int i = 0; i + 1 < points.size(); ++i) {
        const int h0 = points.at(i).first;
        const double s0 = points.at(i).second;
        const int h1 = points.at(i + 1).first;
        const double s1 = points.at(i + 1).second;
        path.moveTo(at(h0, s0));
        if (std::abs(h0 - h1) < 4) {
            path.lineTo(at(h1, s1));
        } else if (h0 < h1) {
            // Two parabolas meet halfway and are level at both ends, so neighbouring segments join
            // without a kink. From shift 0 at hue 0 to shift 1 at hue 60, half is 30 and e is 0.5:
            // hue 15 gives 0.125, hue 30 gives 0.5 and hue 45 gives 0.875.
            const double half = (h1 - h0) / 2.0;
            const double e = (s1 - s0) / 2.0;
            for (int j = h0; j < h1; ++j) {
                const double t = (j - h0) / half;
                const double y = t < 1.0 ? s0 + e * t * t : s0 - ((t - 1.0) * (t - 1.0 - 2.0) - 1.0) * e;
                path.lineTo(at(j, y));
            }
        }
    }
    m_curve->setPath(path);
}

void SaturationEditor::setValues(const QVariantList &list)
{
    // Rebuilding the handles now would delete the one being moved, so a list that arrives during a
    // drag is dropped.
    if (m_dragging)
        return;
    const bool wasBlocked = blockSignals(true);
    while (!m_handles.isEmpty()) {
        SaturationEditorHandle *handle = m_handles.takeFirst();
        m_scene->removeItem(handle);
        delete handle;
    }
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        if (map.isEmpty() || !map.contains(QStringLiteral("hue")) || !map.contains(QStringLiteral("shift")))
            continue;
        const int hue = map.value(QStringLiteral("hue")).toInt();
        const double shift = map.value(QStringLiteral("shift")).toDouble();
        SaturationEditorHandle *handle = createHandle(hue, shift, pointFor(hue, shift));
        // Sorts each handle in by x, so the incoming list may be in any order.
        insertHandle(handle);
        // The selection travels in the list, so a rebuild from values() keeps the chosen handle
        // ready for the keyboard.
        if (map.value(QStringLiteral("selected"), false).toBool()) {
            handle->setSelected(true);
            handle->setFocus(Qt::OtherFocusReason);
        }
    }
    updateCurve();
    blockSignals(wasBlocked);
}

QVariantList SaturationEditor::values() const
{
    QVariantList list;
    for (const SaturationEditorHandle *handle : m_handles)
        list.append(QVariantMap{{QStringLiteral("hue"), handle->hue()},
                                {QStringLiteral("shift"), handle->shift()},
                                {QStringLiteral("selected"), handle->isSelected()}});
    return list;
}

bool SaturationEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        // Returning true keeps the view from scrolling its scene, and ignoring the event lets it
        // go on to the parent widgets.
        event->ignore();
        return true;
    }
    if (watched == this && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which the
            // focused handle takes as a delete request, instead of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

void SaturationEditor::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    m_scene->setSceneRect(0, 0, width() - 2, height() - 2);
    m_board->setRect(m_scene->sceneRect());
    for (SaturationEditorHandle *handle : qAsConst(m_handles)) {
        // Notifications stay off while handles are placed one by one. Otherwise a widening scene
        // would clamp a handle at the old x of its right neighbour, and the resize would be
        // reported as a user's move.
        handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
        handle->setPos(pointFor(handle->hue(), handle->shift()));
        handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
    }
    updateCurve();
}
