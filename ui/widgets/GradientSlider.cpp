/*
 * Runs the colour-stop bar: clicks, drags and popup colours become edits of handles in a graphics
 * scene, each followed by a signal to the owner. The handles in m_handles, kept in bar order, are
 * the record of the stops, and stops() reads the list back from them. One popup serves every stop;
 * m_pickerTarget says which stop the current pick changes, and the popup's slots do nothing while
 * it is null. Code that removes a handle must therefore also clear or replace that pointer.
 * Colours between stops are mixed in linear light by colorAt.
 */
#include "ui/widgets/GradientSlider.h"

#include "plugins/framework/include/SrgbTransfer.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/GradientSliderBoard.h"
#include "ui/widgets/GradientSliderHandle.h"
#include "ui/widgets/TransientWindow.h"

#include <QEvent>
#include <QGraphicsScene>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using GradientSliderVector = std::array<float, 4>;

// A NaN comes out as 0, because std::max keeps its first argument when the comparison fails.
float gradientSliderClamp(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// sRGB to linear light, then to XYZ relative to D50 (Bradford-adapted sRGB), alpha alongside.
GradientSliderVector gradientSliderToXyz(const QColor &color)
{
    const double r = SrgbTransfer::decode(color.redF());
    const double g = SrgbTransfer::decode(color.greenF());
    const double b = SrgbTransfer::decode(color.blueF());
    // Each row has positive factors summing to at most 1 (white gives about 0.964, 1 and 0.825),
    // so the clamp only trims rounding and loses no colour.
    return {gradientSliderClamp(float(0.4360747 * r + 0.3850649 * g + 0.1430804 * b)),
            gradientSliderClamp(float(0.2225045 * r + 0.7168786 * g + 0.0606169 * b)),
            gradientSliderClamp(float(0.0139322 * r + 0.0971045 * g + 0.7141733 * b)),
            gradientSliderClamp(float(color.alphaF()))};
}

QColor gradientSliderFromXyz(const GradientSliderVector &c)
{
    // The inverse matrix has negative factors, so rounding can push a channel just past 0 or 1.
    // Clamping before and after the transfer curve keeps its input and the value given to fromRgbF
    // in range.
    auto encode = [](double v) {
        v = std::min(1.0, std::max(0.0, v));
        v = SrgbTransfer::encode(v);
        return std::min(1.0, std::max(0.0, v));
    };
    const double x = c[0];
    const double y = c[1];
    const double z = c[2];
    return QColor::fromRgbF(encode(3.1338561 * x - 1.6168667 * y - 0.4906146 * z),
                            encode(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z),
                            encode(0.0719453 * x - 0.2289914 * y + 1.4052427 * z), c[3]);
}

} // namespace

GradientSlider::GradientSlider(QWidget *parent)
    : QGraphicsView(parent)
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    m_handleWidth = int(style->size(0.625));
    m_handleHeight = int(style->size(1.625));
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHint(QPainter::Antialiasing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Created without a parent, so the destructor has to delete it.
    auto *scene = new QGraphicsScene;
    scene->setSceneRect(0, 0, width(), height());
    setScene(scene);
    m_board = new GradientSliderBoard(this);
    m_board->setRect(scene->sceneRect());
    scene->addItem(m_board);
}

GradientSlider::~GradientSlider()
{
    // The popup has no parent widget either and is deleted here; before the first pick this is a
    // null pointer, which delete accepts.
    delete m_picker;
    QGraphicsScene *ownScene = scene();
    setScene(nullptr);
    // The scene deletes the board and the handles with it.
    delete ownScene;
}

void GradientSlider::setMaxStops(int maxStops)
{
    // Checked only when a click adds a stop. Stops already present stay, and setStops may exceed
    // the limit.
    m_maxStops = maxStops;
}

QList<GradientSlider::Stop> GradientSlider::stops() const
{
    QList<Stop> result;
    for (const GradientSliderHandle *handle : m_handles)
        result.append(Stop(handle->position(), handle->color()));
    return result;
}

// The track is inset by 2 at both ends: in a scene 204 wide, x = 52 gives 50 / 200 = 0.25, and x =
// 1 is held at 0. A scene no wider than the insets has no track, and returning early avoids
// dividing by zero.
double GradientSlider::positionAt(double x) const
{
    const double width = scene()->sceneRect().width();
    if (width <= 4.0)
        return 0.0;
    return std::min(std::max(x - 2.0, 0.0), width - 4.0) / (width - 4.0);
}

// End stops move inwards by half a handle: with a scene 204 wide and handles 10 wide, an end stop
// at 0 sits at x = 7 and one at 1 at x = 197. An interior stop at 0.25 sits at x = 52, the inverse
// of positionAt.
double GradientSlider::handleX(const GradientSliderHandle *handle) const
{
    const double width = scene()->sceneRect().width();
    if (handle->isEndStop())
        return handle->position() == 0.0 ? 2.0 + m_handleWidth / 2.0 : width - 2.0 - m_handleWidth / 2.0;
    return 2.0 + (width - 4.0) * handle->position();
}

// Placing a handle from code must not count as a drag. With the flag off Qt sends the item no
// scene position change, and with signals blocked it cannot report movedTo; both settings are then
// put back as they were.
void GradientSlider::placeHandle(GradientSliderHandle *handle) const
{
    const bool sends = handle->flags() & QGraphicsItem::ItemSendsScenePositionChanges;
    const bool wasBlocked = handle->blockSignals(true);
    handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
    handle->setPos(handleX(handle), 0.0);
    handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, sends);
    handle->blockSignals(wasBlocked);
}

void GradientSlider::dragRange(const GradientSliderHandle *handle, double *lower, double *upper) const
{
    // The cast only satisfies indexOf on a list of non-const pointers. A handle not in the list
    // gives -1, which leaves it the full scene width.
    const int index = m_handles.indexOf(const_cast<GradientSliderHandle *>(handle));
    *lower = index > 0 ? m_handles.at(index - 1)->pos().x() : 0.0;
    *upper = index >= 0 && index + 1 < m_handles.size() ? m_handles.at(index + 1)->pos().x()
                                                         : scene()->sceneRect().width();
}

// The new handle is in neither m_handles nor the scene yet; the caller adds it to both and then
// places it.
GradientSliderHandle *GradientSlider::createHandle(const QColor &color, double position, bool endStop)
{
    auto *handle = new GradientSliderHandle(color, position, endStop, m_handleWidth, m_handleHeight, this);
    connect(handle, &GradientSliderHandle::colorPickerRequested, handle,
            [this, handle](QPointF, QColor initialColor) { showColorPicker(handle, initialColor, false); });
    connect(handle, &GradientSliderHandle::movedTo, this, &GradientSlider::handleMoved);
    connect(handle, &GradientSliderHandle::released, this, &GradientSlider::handleReleased);
    // Runs while the handle is still emitting, which is why removeHandle postpones its deletion.
    connect(handle, &GradientSliderHandle::deleteRequested, handle, [this, handle]() { handleDelete(handle); },
            Qt::DirectConnection);
    return handle;
}

QColor GradientSlider::newStopColor(const QColor &before, const QColor &after, double c)
{
    // The alpha difference shifts the colour weight. Halfway (c = 0.5) from an opaque to a fully
    // transparent stop, w = 0 and a = -1 give k = -1, then 0: the colour is entirely the opaque
    // one's, with alpha 0.5. With equal alphas k is simply c.
    const double w = 2.0 * c - 1.0;
    const double a = after.alphaF() - before.alphaF();
    // The product is -1 only at a fully transparent stop next to an opaque one, where the division
    // would be by zero. Using w gives that stop's own colour.
    double k = w * a == -1.0 ? w : (w + a) / (1.0 + w * a);
    k = (k + 1.0) / 2.0;
    return QColor::fromRgbF(after.redF() * k + before.redF() * (1.0 - k), after.greenF() * k + before.greenF() * (1.0 - k),
                            after.blueF() * k + before.blueF() * (1.0 - k), after.alphaF() * c + before.alphaF() * (1.0 - c));
}

void GradientSlider::addStopAt(const QPointF &scenePoint)
{
    // Ends an open pick before the handles are read, since its signals may lead the owner to
    // replace them. This happens even when the bar is full and no stop is added.
    hideColorPicker();
    if (m_handles.size() >= m_maxStops)
        return;
    const double t = positionAt(scenePoint.x());
    const GradientSliderHandle *left = nullptr;
    const GradientSliderHandle *right = nullptr;
    int index = 0;
    for (const GradientSliderHandle *handle : m_handles) {
        // A stop exactly at t counts as left, so the new one goes after it: with stops at 0, 0.5
        // and 1, t = 0.5 gives index 2. It also makes right lie strictly beyond left, so the
        // division below is never by zero.
        if (handle->position() > t) {
            right = handle;
            break;
        }
        left = handle;
        ++index;
    }

    // Beyond the outermost stop the new stop repeats that stop's colour.
    QColor color = Qt::white;
    if (left && right) {
        color = newStopColor(left->color(), right->color(), (t - left->position()) / (right->position() - left->position()));
    } else if (left) {
        color = left->color();
    } else if (right) {
        color = right->color();
    }

    GradientSliderHandle *handle = createHandle(color, t, false);
    m_handles.insert(index, handle);
    scene()->addItem(handle);
    placeHandle(handle);
    m_board->update();
    // No signal has announced the stop so far; handleAdded follows when the pick is accepted, and
    // a cancel takes the stop out again.
    showColorPicker(handle, color, true);
}

void GradientSlider::setStops(const QList<Stop> &newStops)
{
    // The handles are all rebuilt, so an open pick is carried over by index. If the new list is
    // too short for that index, the target stays null and the popup's later colours are ignored.
    const int targetIndex = m_pickerTarget ? m_handles.indexOf(m_pickerTarget) : -1;
    m_pickerTarget = nullptr;
    while (!m_handles.isEmpty()) {
        GradientSliderHandle *handle = m_handles.takeFirst();
        // Drops the handle's connections to the bar first, so taking it down cannot be reported as
        // a drag or release.
        disconnect(handle, nullptr, this, nullptr);
        scene()->removeItem(handle);
        delete handle;
    }
    for (int i = 0; i < newStops.size(); ++i) {
        const bool endStop = i == 0 || i == newStops.size() - 1;
        GradientSliderHandle *handle = createHandle(newStops.at(i).second, newStops.at(i).first, endStop);
        m_handles.insert(i, handle);
        scene()->addItem(handle);
        placeHandle(handle);
        if (i == targetIndex)
            m_pickerTarget = handle;
    }
    m_board->update();
}

void GradientSlider::showColorPicker(GradientSliderHandle *handle, QColor initialColor, bool isInitialInsert)
{
    // A pick still open on another stop ends first, as the click that leaves its picker ends it.
    hideColorPicker();
    if (m_picker) {
        // Before the stop is the target: the colour it has already is no change of the pick.
        m_picker->setPreviousColor(initialColor);
        m_picker->setSelectedColor(initialColor);
    } else {
        // Made at the first pick and reused afterwards, so its signals are connected only once.
        m_picker = new ColorPicker(initialColor, nullptr);
        TransientWindow::keepAbove(m_picker, this);
        connect(m_picker, &ColorPicker::colorChanged, this, &GradientSlider::pickerColorChanged);
        connect(m_picker, &ColorPicker::colorChangeAccepted, this, &GradientSlider::pickerColorAccepted);
        connect(m_picker, &ColorPicker::colorChangeCancelled, this, &GradientSlider::pickerCancelled);
    }
    // Target and insert flag are set before pickStarted, and pickStarted comes before the first
    // handleColorChanging, so the owner has its pick open when the first colour arrives.
    m_pickerTarget = handle;
    m_initialInsert = isInitialInsert;
    emit pickStarted();
    // The stop added for the pick is shown like a colour of the pick, only while the popup previews.
    if (isInitialInsert && m_picker->livePreview())
        emit handleColorChanging();
    // The corner is relative to the handle, so its position is added. The sum is a scene point
    // used as a view point, which relies on the scene rect starting at 0, 0 with the bar's size.
    const QPointF corner = handle->boundingRect().bottomRight();
    m_picker->moveWithinWindow(mapToGlobal(corner.toPoint() + handle->pos().toPoint()));
    m_picker->show();
}

void GradientSlider::pickerColorChanged(QColor color)
{
    // A cancel reports the colour the stop is back at, which it also reports without live preview.
    if (!m_pickerTarget || color == m_pickerTarget->color())
        return;
    // The stop takes the colour before the signal, because the owner answers by reading stops().
    m_pickerTarget->setColor(color);
    m_pickerTarget->update();
    m_board->update();
    emit handleColorChanging();
}

void GradientSlider::pickerColorAccepted(QColor color)
{
    if (!m_pickerTarget)
        return;
    // Set again even after live changes, so the stop ends on the accepted colour whether or not it
    // was previewed.
    m_pickerTarget->setColor(color);
    m_pickerTarget->update();
    m_board->update();
    // Cleared before the signal, so a receiver that calls back into the bar finds no pick in
    // progress.
    m_pickerTarget = nullptr;
    // Reads and resets the flag in one step, so it cannot carry over into the next pick.
    if (std::exchange(m_initialInsert, false))
        emit handleAdded();
    else
        emit handleColorChanged();
}

void GradientSlider::pickerCancelled()
{
    if (!m_pickerTarget)
        return;
    // The popup has put the earlier colour back; a stop added for the pick goes again.
    if (std::exchange(m_initialInsert, false))
        removeHandle(m_pickerTarget);
    m_pickerTarget = nullptr;
    emit pickCancelled();
}

void GradientSlider::hideColorPicker()
{
    // The pick keeps the colour shown, as a click elsewhere does.
    if (m_picker)
        m_picker->acceptAndClose();
}

void GradientSlider::handleMoved()
{
    m_board->update();
    emit handleDragged();
}

void GradientSlider::handleDelete(GradientSliderHandle *handle)
{
    // An open pick ends with its own signal before the stop goes, so the owner sees two separate
    // changes in order. The target is then cleared if it still names this handle.
    hideColorPicker();
    if (handle == m_pickerTarget)
        m_pickerTarget = nullptr;
    removeHandle(handle);
    emit handleRemoved();
}

void GradientSlider::removeHandle(GradientSliderHandle *handle)
{
    scene()->removeItem(handle);
    m_handles.removeOne(handle);
    // removeItem hands ownership back to the bar, so the handle must be deleted here, but only
    // once control returns to the event loop, as it may be the sender of the current signal.
    handle->deleteLater();
    m_board->update();
}

void GradientSlider::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // Scene and board take the new size before the handles are placed, because handleX computes
    // from the scene width. Stops keep their fractions, and only their pixel places change.
    scene()->setSceneRect(0, 0, width(), height());
    m_board->setRect(scene()->sceneRect());
    for (GradientSliderHandle *handle : qAsConst(m_handles))
        placeHandle(handle);
}

void GradientSlider::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        for (GradientSliderHandle *handle : qAsConst(m_handles))
            handle->update();
}

// Expects stops in ascending order. Starting from the first colour, each pair pulls the result
// towards its second stop: pairs already passed have f = 1 and replace it, pairs not reached have
// f = 0 and leave it. Before the first stop or after the last, that stop's colour holds.
QColor GradientSlider::colorAt(const QList<Stop> &stops, double t)
{
    if (stops.isEmpty())
        return QColor(Qt::transparent);
    std::vector<GradientSliderVector> values;
    values.reserve(size_t(stops.size()));
    for (const Stop &stop : stops)
        values.push_back(gradientSliderToXyz(stop.second));
    GradientSliderVector c = values.front();
    for (int i = 0; i + 1 < stops.size(); ++i) {
        const double from = stops.at(i).first;
        const double to = stops.at(i + 1).first;
        // Two stops on the same place make a hard edge rather than a division by zero.
        const double f = to == from ? (t >= from ? 1.0 : 0.0)
                                    : std::min(1.0, std::max(0.0, (t - from) / (to - from)));
        // Eases in and out of each stop instead of mixing evenly: f = 0.25 gives 2.5 * 0.0625 =
        // 0.15625, while 0, 0.5 and 1 stay as they are.
        const float s = gradientSliderClamp(float((3.0 - 2.0 * f) * f * f));
        const GradientSliderVector &next = values[size_t(i + 1)];
        for (size_t k = 0; k < 4; ++k)
            c[k] = gradientSliderClamp(c[k] + (next[k] - c[k]) * s);
    }
    return gradientSliderFromXyz(c);
}
