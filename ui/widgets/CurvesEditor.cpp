/*
 * Edits tone curves for five channels by letting the user drag points over a histogram, and
 * exchanges the result as one value map. Points of every channel stay in the scene, and just those
 * of the current channel are shown. Signals from the background, the points and the tone handles
 * change a point's tone and shift, redraw the curve and emit valuesChanging during a drag and
 * valuesChanged at its end. In the other direction setValues rebuilds the points without emitting,
 * and does nothing while m_dragging is set. Positions derive from the scene rectangle, so that
 * must be right before points, curve and handles are placed.
 */
#include "ui/widgets/CurvesEditor.h"

#include "plugins/framework/CurveSpline.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/CurvesEditorBackground.h"
#include "ui/widgets/CurvesEditorGraphPoint.h"
#include "ui/widgets/CurvesEditorHistogram.h"
#include "ui/widgets/DisabledOverlay.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/VisualTabOrder.h"
#include "ui/widgets/WidgetResources.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <vector>

static QPen curvesEditorPen(const QColor &color)
{
    return QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The order of the steps matters: buildForm creates the widgets used below, the scene must exist
// before graphRect can be called, and the points must exist before updateToneHandles can read the
// first and last of them.
CurvesEditor::CurvesEditor(QWidget *parent)
    : QWidget(parent)
    , m_allPen(curvesEditorPen(QColor(219, 219, 219)))
    , m_redPen(curvesEditorPen(QColor(219, 0, 0)))
    , m_greenPen(curvesEditorPen(QColor(0, 219, 0)))
    , m_bluePen(curvesEditorPen(QColor(0, 0, 219)))
{
    registerWidgetResources();
    buildForm();
    setContextMenuPolicy(Qt::PreventContextMenu);
    installEventFilter(this);

    // The index in the button list is cast straight to Channel, so buildForm must append the
    // buttons in the order of the enum.
    const QList<QPushButton *> &channels = m_channelButtonList;
    for (int i = 0; i < channels.size(); ++i)
        connect(channels.at(i), &QPushButton::released, this, [this, i]() { setChannel(static_cast<Channel>(i)); });
    connect(m_blackButton, &QPushButton::released, this, [this]() { pickColor(PickBlack); });
    connect(m_toneButton, &QPushButton::released, this, [this]() { pickColor(PickTone); });
    connect(m_whiteButton, &QPushButton::released, this, [this]() { pickColor(PickWhite); });

    // The view leaves the layout so that it can cover the whole container, histogram included. Its
    // transparent background lets the histogram show through, while the histogram stays in the
    // layout, whose margins place it under the graph.
    m_graphContainer->layout()->removeWidget(m_view);
    m_view->move(0, 0);
    m_view->resize(m_graphContainer->size());
    m_view->setStyleSheet(QStringLiteral("QGraphicsView { background-color: transparent; }"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setLineWidth(0);
    m_view->setFrameStyle(0);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::StrongFocus);
    // Three objects are watched for different reasons: the view for key overrides, its viewport
    // for the wheel and the container for late size changes. eventFilter tells them apart by the
    // watched pointer.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_graphContainer->installEventFilter(this);

    m_scene = new QGraphicsScene(0, 0, m_view->width(), m_view->height(), this);
    m_scene->setBackgroundBrush(Qt::transparent);
    m_view->setScene(m_scene);

    m_background = new CurvesEditorBackground(this);
    m_background->setCacheMode(QGraphicsItem::ItemCoordinateCache);
    // The background ends ten units above the bottom of the scene. CurvesEditorBackground::paint
    // counts on this, as its own margins add up to graphRect only with these ten units;
    // fitGraphToContainer repeats the same value.
    m_background->setRect(QRectF(0, 0, m_scene->width(), m_scene->height() - 10));
    m_scene->addItem(m_background);
    connect(m_background, &CurvesEditorBackground::pointRequested, this, &CurvesEditor::addPoint);

    createDefaultPoints();

    // The default points lie on the two corners of the graph, so a straight diagonal is drawn here
    // without sampling the spline.
    const QRectF g = graphRect();
    m_curve = new QGraphicsPathItem();
    QPainterPath straight(g.bottomLeft());
    straight.lineTo(g.topRight());
    m_curve->setPath(straight);
    m_curve->setPen(m_allPen);
    m_scene->addItem(m_curve);

    m_blackHandle = new CurvesEditorToneHandle(CurvesEditorToneHandle::BlackPoint, this);
    m_whiteHandle = new CurvesEditorToneHandle(CurvesEditorToneHandle::WhitePoint, this);
    for (CurvesEditorToneHandle *handle : {m_blackHandle, m_whiteHandle}) {
        m_scene->addItem(handle);
        connect(handle, &CurvesEditorToneHandle::movedTo, this, &CurvesEditor::toneHandleMoved);
        connect(handle, &CurvesEditorToneHandle::released, this, &CurvesEditor::toneHandleReleased);
    }
    updateToneHandles();

    m_disabledOverlay = new DisabledOverlay(m_scene);
    m_disabledOverlay->hide();
}

CurvesEditor::~CurvesEditor()
{
    // The eye-dropper is created without a parent, so the editor deletes the last one itself.
    // Deleting a null pointer is harmless when no pick was ever started.
    delete m_eyeDropper;
    // The items talk to the editor while they go; take them down while it is still whole.
    m_scene->clear();
    // The scene has just deleted the points, so the lists hold dangling pointers and must not
    // outlive this step.
    m_points.clear();
}

// Builds three rows: channel buttons with the tone pick, the graph container, and the black and
// white picks. The constructor relies on each widget pointer set here and afterwards takes the
// view out of its layout.
void CurvesEditor::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CurvesEditor"));
    resize(452, 413);
    auto *top = new QVBoxLayout(this);
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    auto *containerTop = new QWidget(this);
    containerTop->setObjectName(QStringLiteral("container_top"));
    auto *topRow = new QHBoxLayout(containerTop);
    topRow->setSpacing(5);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto *channels = new QWidget(containerTop);
    channels->setObjectName(QStringLiteral("channels"));
    auto *channelRow = new QHBoxLayout(channels);
    channelRow->setSpacing(1);
    channelRow->setContentsMargins(0, 0, 0, 0);
    m_channelButtons = new QButtonGroup(this);
    m_channelButtons->setObjectName(QStringLiteral("btns_channels"));
    m_channelButtons->setExclusive(true);
    // The position in these arrays is also the Channel value, so an entry can't be moved without
    // changing the enum, the mode choice in setChannel and the stored meaning together.
    const char *const channelNames[] = {"btn_channel_all", "btn_channel_r", "btn_channel_g", "btn_channel_b", "btn_channel_a"};
    const char *const channelTexts[] = {"RGB", "R", "G", "B", "A"};
    for (int i = 0; i < 5; ++i) {
        auto *button = new QPushButton(QCoreApplication::translate("CurvesEditor", channelTexts[i]), channels);
        button->setObjectName(QString::fromLatin1(channelNames[i]));
        button->setCheckable(true);
        button->setChecked(i == 0);
        button->setProperty("type", QStringLiteral("tltabber-button"));
        channelRow->addWidget(button);
        m_channelButtons->addButton(button);
        m_channelButtonList.append(button);
    }
    VisualTabOrder::makeOneStop(m_channelButtons);
    topRow->addWidget(channels);
    topRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QIcon pipette;
    pipette.addFile(QStringLiteral(":/images/icon/pipette-normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    pipette.addFile(QStringLiteral(":/images/icon/pipette-active.png"), QSize(), QIcon::Normal, QIcon::On);
    pipette.addFile(QStringLiteral(":/images/icon/pipette-disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    const auto makePickButton = [&pipette](QWidget *parent, const char *name) {
        auto *button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setStyleSheet(QStringLiteral("padding: 0"));
        button->setIcon(pipette);
        button->setIconSize(QSize(16, 16));
        button->setCheckable(true);
        button->setFlat(true);
        return button;
    };
    const auto makeLabel = [](QWidget *parent, const char *name, const char *text) {
        auto *label = new QLabel(QCoreApplication::translate("CurvesEditor", text), parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setProperty("type", QStringLiteral("tlpropertylabel"));
        return label;
    };
    topRow->addWidget(makeLabel(containerTop, "label_tone", "Pick tone"));
    m_toneButton = makePickButton(containerTop, "btn_tone");
    topRow->addWidget(m_toneButton);
    top->addWidget(containerTop);

    m_graphContainer = new QWidget(this);
    m_graphContainer->setObjectName(QStringLiteral("container_graphs"));
    m_graphContainer->setMinimumSize(240, 208);
    auto *graphLayout = new QVBoxLayout(m_graphContainer);
    graphLayout->setSpacing(0);
    // These margins are the same four numbers that graphRect takes off the scene rectangle. If one
    // side changes, the histogram no longer lines up with the curve drawn over it.
    graphLayout->setContentsMargins(7, 7, 5, 27);
    m_histogram = new CurvesEditorHistogram(m_graphContainer);
    m_histogram->setObjectName(QStringLiteral("glGraph"));
    m_histogram->setMinimumSize(200, 160);
    m_histogram->setMode(4);
    graphLayout->addWidget(m_histogram);
    m_view = new QGraphicsView(m_graphContainer);
    m_view->setObjectName(QStringLiteral("graphicsView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setLineWidth(0);
    m_view->setBackgroundBrush(Qt::NoBrush);
    graphLayout->addWidget(m_view);
    top->addWidget(m_graphContainer);

    auto *containerBottom = new QWidget(this);
    containerBottom->setObjectName(QStringLiteral("container_bottom"));
    auto *bottomRow = new QHBoxLayout(containerBottom);
    bottomRow->setSpacing(5);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    m_blackButton = makePickButton(containerBottom, "btn_black");
    bottomRow->addWidget(m_blackButton);
    bottomRow->addWidget(makeLabel(containerBottom, "label_black", "Pick black"));
    bottomRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottomRow->addWidget(makeLabel(containerBottom, "label_white", "Pick white"));
    m_whiteButton = makePickButton(containerBottom, "btn_white");
    bottomRow->addWidget(m_whiteButton);
    top->addWidget(containerBottom);
}

// The area in which tones and shifts are drawn, in scene coordinates. The wider strip at the
// bottom leaves room for the gradient bar and the tone handles. The conversions below add 7
// because it is the left and top margin here.
QRectF CurvesEditor::graphRect() const
{
    return m_scene->sceneRect().adjusted(7, 7, -5, -27);
}

// Maps tone 0 to the left edge and 255 to the right edge of the graph. With a graph 440 wide, tone
// 51 gives 440 * 51 / 255 + 7 = 95.
double CurvesEditor::toneToX(int tone) const
{
    return graphRect().width() * tone / 255.0 + 7;
}

// The vertical axis is flipped, since scene y grows downwards: with a graph 200 high, shift 0
// gives 207, shift 51 gives 167 and shift 255 gives 7.
double CurvesEditor::shiftToY(int shift) const
{
    const double h = graphRect().height();
    return h - h * shift / 255.0 + 7;
}

// Clamps x to the graph and cuts off the fraction instead of rounding. With a graph 440 wide, x
// 117 gives 110 / 440 = 0.25, then 63.75, and so tone 63. A graph without width gives 0 instead of
// dividing by zero.
int CurvesEditor::xToTone(double x) const
{
    const double w = graphRect().width();
    const double t = std::max(0.0, std::min(1.0, w > 0 ? (x - 7) / w : 0));
    return static_cast<int>(t * 255);
}

// Flips the axis back and clamps, so a position above the graph gives 255 and one below it gives
// 0. With a graph 200 high, y 107 gives 0.5 and then 127 after truncation. A graph without height
// gives 255.
int CurvesEditor::yToShift(double y) const
{
    const double h = graphRect().height();
    const double t = std::max(0.0, std::min(1.0, h > 0 ? (y - 7) / h : 0));
    return static_cast<int>((1 - t) * 255);
}

const QList<CurvesEditorGraphPoint *> &CurvesEditor::currentPoints() const
{
    return channelPoints(m_channel);
}

// Looks the channel up without inserting it, and falls back to a static empty list so that the
// returned reference stays valid for an unknown channel.
const QList<CurvesEditorGraphPoint *> &CurvesEditor::channelPoints(int channel) const
{
    static const QList<CurvesEditorGraphPoint *> none;
    auto it = m_points.constFind(channel);
    return it == m_points.constEnd() ? none : it.value();
}

CurvesEditorGraphPoint *CurvesEditor::firstPoint() const
{
    const QList<CurvesEditorGraphPoint *> &points = currentPoints();
    return points.isEmpty() ? nullptr : points.first();
}

CurvesEditorGraphPoint *CurvesEditor::lastPoint() const
{
    const QList<CurvesEditorGraphPoint *> &points = currentPoints();
    return points.isEmpty() ? nullptr : points.last();
}

// Searches the current channel only. The result is null for the last point and for a point that is
// not in that channel's list.
CurvesEditorGraphPoint *CurvesEditor::nextPoint(const CurvesEditorGraphPoint *point) const
{
    const QList<CurvesEditorGraphPoint *> &points = currentPoints();
    const int index = points.indexOf(const_cast<CurvesEditorGraphPoint *>(point));
    return index >= 0 && index + 1 < points.size() ? points.at(index + 1) : nullptr;
}

// Any name not listed, an empty one included, means All, so a value map without a channelView
// entry still selects a valid channel.
CurvesEditor::Channel CurvesEditor::channelFromName(const QString &name)
{
    if (name == QLatin1String("red"))
        return Red;
    if (name == QLatin1String("green"))
        return Green;
    if (name == QLatin1String("blue"))
        return Blue;
    if (name == QLatin1String("alpha"))
        return Alpha;
    return All;
}

QString CurvesEditor::channelName(int channel)
{
    switch (channel) {
    case Red: return QStringLiteral("red");
    case Green: return QStringLiteral("green");
    case Blue: return QStringLiteral("blue");
    case Alpha: return QStringLiteral("alpha");
    default: return QStringLiteral("all");
    }
}

// Weights green most and blue least, with weights that add up to 1, and truncates the result. Pure
// green gives 0.72 * 255 = 183.6 and so tone 183.
int CurvesEditor::toneOfColor(const QColor &color)
{
    return static_cast<int>((0.21 * color.redF() + 0.72 * color.greenF() + 0.07 * color.blueF()) * 255);
}

// Creates and connects a point but puts it neither in the scene nor in a channel list; the caller
// must do both. The lambdas hold the raw pointer, which is sound because the connections end when
// the point, their sender, is destroyed.
CurvesEditorGraphPoint *CurvesEditor::createPoint(int tone, int shift, const QPointF &position)
{
    auto *point = new CurvesEditorGraphPoint(tone, shift, position, this);
    connect(point, &CurvesEditorGraphPoint::movedTo, this, [this, point](const QPointF &pos) { pointMoved(point, pos); });
    connect(point, &CurvesEditorGraphPoint::deleteRequested, this, [this, point]() { removePoint(point); });
    connect(point, &CurvesEditorGraphPoint::released, this, &CurvesEditor::pointReleased);
    return point;
}

// Keeps the list in ascending x. A point with the same x goes after those already there, and
// setValues uses that order to let the later of two stored entries win.
void CurvesEditor::insertPoint(QList<CurvesEditorGraphPoint *> &list, CurvesEditorGraphPoint *point)
{
    int index = 0;
    while (index < list.size() && list.at(index)->x() <= point->x())
        ++index;
    list.insert(index, point);
}

// Gives each channel a diagonal from (0, 0) to (255, 255). The bottom left point is appended
// first, which keeps the list in ascending x without insertPoint.
void CurvesEditor::createDefaultPoints()
{
    const QRectF g = graphRect();
    for (int channel : {0, 1, 3, 2, 4}) {
        QList<CurvesEditorGraphPoint *> &list = m_points[channel];
        for (CurvesEditorGraphPoint *point : {createPoint(0, 0, g.bottomLeft()), createPoint(255, 255, g.topRight())}) {
            point->setVisible(channel == m_channel);
            m_scene->addItem(point);
            list.append(point);
        }
    }
}

void CurvesEditor::emitValuesChanged()
{
    emit valuesChanged(values());
}

// Returns null for a mode outside PickMode, so callers check the result before using it.
QPushButton *CurvesEditor::pickButton(int mode) const
{
    switch (mode) {
    case PickBlack: return m_blackButton;
    case PickTone: return m_toneButton;
    case PickWhite: return m_whiteButton;
    default: return nullptr;
    }
}

// The limit is applied when a point is placed. Points already in a channel stay, and setValues
// loads stored points without consulting it.
void CurvesEditor::setMaxPointsPerChannel(int maximum)
{
    m_maxPointsPerChannel = maximum;
}

// Writes all five channels, whichever is shown, plus the name of the current one. A channel with
// the default curve becomes a list of two entries, tone 0 with shift 0 and tone 255 with shift
// 255. setValues reads the same layout.
QVariantMap CurvesEditor::values() const
{
    QVariantMap points;
    for (int channel = 0; channel < 5; ++channel) {
        QVariantList list;
        for (const CurvesEditorGraphPoint *point : channelPoints(channel)) {
            QVariantMap entry;
            entry.insert(QStringLiteral("tone"), point->tone());
            entry.insert(QStringLiteral("shift"), point->shift());
            list.append(entry);
        }
        points.insert(channelName(channel), list);
    }
    QVariantMap value;
    value.insert(QStringLiteral("channelView"), channelName(m_channel));
    value.insert(QStringLiteral("points"), points);
    return value;
}

// Replaces the points of all channels by those in the map and switches to its channelView.
// Selection is not restored, but the active point is found again by its tone and shift.
void CurvesEditor::setValues(const QVariantMap &values)
{
    // A value arriving in mid-drag would destroy the point under the mouse, so it is dropped.
    // pointReleased, toneHandleReleased and removePoint open the way again.
    if (m_dragging)
        return;
    // setChannel emits valuesChanged at its end. Without the blocker, loading a value would be
    // reported back as an edit by the user.
    const QSignalBlocker blocker(this);

    // The tone and shift are copied before the points go. They let a press that has just added a
    // point go on dragging it after the points have been rebuilt.
    const bool hadActive = m_activePoint != nullptr;
    const int activeTone = hadActive ? m_activePoint->tone() : 0;
    const int activeShift = hadActive ? m_activePoint->shift() : 0;
    m_activePoint = nullptr;

    // Deferred, as the call may come from inside a point's own event handling.
    for (QList<CurvesEditorGraphPoint *> &list : m_points) {
        for (CurvesEditorGraphPoint *point : list) {
            m_scene->removeItem(point);
            point->deleteLater();
        }
        list.clear();
    }

    const Channel newChannel = channelFromName(values.value(QStringLiteral("channelView")).toString());
    const QVariantMap pointMap = values.value(QStringLiteral("points")).toMap();
    const QRectF g = graphRect();
    for (int channel = 0; channel < 5; ++channel) {
        QList<CurvesEditorGraphPoint *> &list = m_points[channel];
        const QString key = channelName(channel);
        if (pointMap.contains(key)) {
            for (const QVariant &entryValue : pointMap.value(key).toList()) {
                const QVariantMap entry = entryValue.toMap();
                // An entry lacking either number is skipped, since toInt on the missing one would
                // yield 0 and create a false point.
                if (!entry.contains(QStringLiteral("tone")) || !entry.contains(QStringLiteral("shift")))
                    continue;
                const int tone = entry.value(QStringLiteral("tone")).toInt();
                const int shift = entry.value(QStringLiteral("shift")).toInt();
                CurvesEditorGraphPoint *point = createPoint(tone, shift, QPointF(toneToX(tone), shiftToY(shift)));
                insertPoint(list, point);
            }
        }
        // Points of equal tone would give the spline a zero-width interval and leave an inner point
        // that no drag can keep; as the effect does, the later one of the stored value wins.
        for (int i = list.size() - 2; i >= 0; --i) {
            // Going from the back keeps the remaining indices valid after each removal. With
            // stored tones 0, 128, 128 and 255, the earlier 128 is removed. These points are not
            // in the scene yet, so they can be deleted at once.
            if (list.at(i)->tone() == list.at(i + 1)->tone())
                delete list.takeAt(i);
        }
        // A channel missing from the map, or left without a usable entry, gets the diagonal, so no
        // channel ends up empty and the tone handles have points to follow.
        if (list.isEmpty()) {
            list.append(createPoint(0, 0, g.bottomLeft()));
            list.append(createPoint(255, 255, g.topRight()));
        }
        for (CurvesEditorGraphPoint *point : list) {
            point->setVisible(channel == newChannel);
            m_scene->addItem(point);
            // Only the channel about to be shown is searched, and the first match is kept. Without
            // a match the active point stays null, and further mouse moves on the background do
            // nothing.
            if (hadActive && !m_activePoint && channel == newChannel && point->tone() == activeTone
                && point->shift() == activeShift)
                m_activePoint = point;
        }
    }

    // setChannel returns at once for the channel already shown, so in that case the positions,
    // curve and handles of the new points are refreshed here.
    if (newChannel == m_channel) {
        updatePointPositions();
        updateToneHandles();
    } else {
        setChannel(newChannel);
    }
    // setChecked does not emit released, the signal the constructor connects, so this does not
    // call setChannel a second time.
    m_channelButtonList.at(newChannel)->setChecked(true);
}

// Hides the old channel's points before m_channel changes, because currentPoints follows that
// member. The channel shown is part of the value map, which is why a mere switch of view also
// emits valuesChanged.
void CurvesEditor::setChannel(CurvesEditor::Channel newChannel)
{
    if (newChannel == m_channel)
        return;
    for (CurvesEditorGraphPoint *point : currentPoints())
        point->hide();
    m_channel = newChannel;
    for (CurvesEditorGraphPoint *point : currentPoints())
        point->show();
    // Alpha has no colour of its own and shares the pen and histogram mode of All.
    switch (newChannel) {
    case All:
    case Alpha:
        m_curve->setPen(m_allPen);
        m_histogram->setMode(4);
        break;
    case Red:
        m_curve->setPen(m_redPen);
        m_histogram->setMode(1);
        break;
    case Green:
        m_curve->setPen(m_greenPen);
        m_histogram->setMode(2);
        break;
    case Blue:
        m_curve->setPen(m_bluePen);
        m_histogram->setMode(3);
        break;
    }
    updatePointPositions();
    updateToneHandles();
    emitValuesChanged();
}

void CurvesEditor::updateHistogram(std::shared_ptr<QOpenGLTexture> texture)
{
    m_histogram->setTexture(std::move(texture));
}

// Takes the texture only when the widget's dynamic properties effect-id and effect-property both
// match the arguments, so several editors can listen to the same signal. updateHistogram takes a
// texture unconditionally.
void CurvesEditor::uiTextureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture)
{
    if (property("effect-id") != QVariant(effectId) || property("effect-property") != QVariant(propertyName))
        return;
    m_histogram->setTexture(std::move(texture));
}

// The coordinate is passed on beside the tone and shift, so the new point appears exactly where
// the press was and not at the truncated tone.
void CurvesEditor::addPoint(QPointF coord)
{
    addPointAtTone(xToTone(coord.x()), yToShift(coord.y()), coord);
}

void CurvesEditor::addPointAtTone(int tone, int shift, QPointF coord)
{
    if (placePointAtTone(tone, shift, coord))
        emitValuesChanged();
}

// The checks run before anything changes, so a false result leaves the curve as it was. Reporting
// is left to the caller: addPointAtTone emits valuesChanged, while applyPickedColor hands the map
// to the pick.
bool CurvesEditor::placePointAtTone(int tone, int shift, const QPointF &coord)
{
    QList<CurvesEditorGraphPoint *> &list = m_points[m_channel];
    if (list.size() == m_maxPointsPerChannel)
        return false;
    // The list ascends, so the search can stop at the first larger tone. A second point of the
    // same tone would leave the spline an interval without width.
    for (CurvesEditorGraphPoint *point : list) {
        if (point->tone() == tone) {
            m_scene->clearSelection();
            point->setFocus();
            point->setSelected(true);
            return false;
        }
        if (point->tone() > tone)
            break;
    }
    m_scene->clearSelection();
    CurvesEditorGraphPoint *point = createPoint(tone, shift, coord);
    insertPoint(list, point);
    m_scene->addItem(point);
    point->setFocus();
    point->setSelected(true);
    // The background item took the mouse press and so receives the moves that follow. It forwards
    // them to the active point, which lets one gesture both add a point and drag it.
    m_activePoint = point;
    // The new point may lie before the first or after the last one, and the tone handle on that
    // side must then move to it.
    if (point->isEndPoint())
        updateToneHandles();
    updateCurve();
    return true;
}

// Runs for each step of a drag. Setting m_dragging keeps setValues from replacing the point, and
// the change goes out as valuesChanging; the final valuesChanged waits for the release.
void CurvesEditor::pointMoved(CurvesEditorGraphPoint *point, QPointF pos)
{
    m_dragging = true;
    setFocus();
    point->setTone(xToTone(pos.x()));
    point->setShift(yToShift(pos.y()));
    updateCurve();
    if (point->isEndPoint())
        updateToneHandles();
    emit valuesChanging(values());
}

// Keeps at least two points in the channel. The check for membership also ignores a repeated
// request for a point already taken out, which can still exist until its deferred deletion.
void CurvesEditor::removePoint(CurvesEditorGraphPoint *point)
{
    QList<CurvesEditorGraphPoint *> &list = m_points[m_channel];
    if (list.size() < 3 || !list.contains(point))
        return;
    // The background forwards mouse moves to the active point, so the pointer must be cleared
    // before the point goes.
    if (m_activePoint == point)
        m_activePoint = nullptr;
    m_scene->removeItem(point);
    list.removeOne(point);
    // The request comes from a signal of the point itself, so deleting it here directly would
    // destroy an object whose code is still running.
    point->deleteLater();
    // A point deleted by dragging it past a neighbour gets no release of its own; the removal ends
    // the move, so the document's next value is taken again.
    m_dragging = false;
    updateCurve();
    emitValuesChanged();
}

void CurvesEditor::pointReleased()
{
    m_dragging = false;
    emitValuesChanged();
}

// A tone handle moves the end point on its side horizontally: the white one the last point, the
// black one the first. The height of that point is kept.
void CurvesEditor::toneHandleMoved(CurvesEditorToneHandle::Role role, QPointF pos)
{
    m_dragging = true;
    setFocus();
    CurvesEditorGraphPoint *point = role == CurvesEditorToneHandle::WhitePoint ? lastPoint() : firstPoint();
    if (!point)
        return;
    point->setPos(pos.x(), point->y());
    point->setTone(xToTone(pos.x()));
    // Emitting the point's own signal runs pointMoved, which stores the tone and shift, redraws
    // the curve and lines up the handles just as if the point itself had been dragged.
    emit point->movedTo(point->pos());
    emit valuesChanging(values());
}

void CurvesEditor::toneHandleReleased()
{
    m_dragging = false;
    emitValuesChanged();
}

// Starts a pick for one mode and replaces an eye-dropper left from an earlier one. The outcome
// arrives later through the two connections, and both outcomes end in pickedColor.
void CurvesEditor::pickColor(int mode)
{
    emit pickingColor();
    if (m_eyeDropper)
        m_eyeDropper->deleteLater();
    m_pickEdit.open();
    m_eyeDropper = new ColorExplorer();
    TransientWindow::keepAbove(m_eyeDropper, this);
    m_eyeDropper->start();
    // The mode is captured by value, so the colour goes to the button that started this pick.
    connect(m_eyeDropper, &ColorExplorer::colorChanged, this, [this, mode](const QColor &color) { applyPickedColor(mode, color); });
    connect(m_eyeDropper, &QDialog::rejected, this, [this, mode]() {
        if (QPushButton *button = pickButton(mode))
            button->setChecked(false);
        m_pickEdit.cancel();
        emit pickedColor();
    });
}

// Turns a colour into a tone and applies it to the current channel. It does not emit
// valuesChanged; the whole map goes out through m_pickEdit instead.
void CurvesEditor::applyPickedColor(int mode, const QColor &color)
{
    int tone = toneOfColor(color);
    const QList<CurvesEditorGraphPoint *> &points = currentPoints();
    if (mode == PickBlack && !points.isEmpty()) {
        m_blackButton->setChecked(false);
        // The black point stays 4 tones below the next point, as its handle keeps it: two points of
        // one tone would break the spline.
        if (points.size() > 1)
            tone = std::min(tone, points.at(1)->tone() - 4);
        // Only the x position and tone change; the shift stays. With the next point at tone 100, a
        // picked tone of 120 has become 96 by now.
        CurvesEditorGraphPoint *first = points.first();
        first->setTone(tone);
        first->setPos(toneToX(tone), first->y());
    } else if (mode == PickWhite && !points.isEmpty()) {
        m_whiteButton->setChecked(false);
        // The mirror of the black case: with the point before the last at tone 200, a picked tone
        // of 150 becomes 204.
        if (points.size() > 1)
            tone = std::max(tone, points.at(points.size() - 2)->tone() + 4);
        CurvesEditorGraphPoint *last = points.last();
        last->setTone(tone);
        last->setPos(toneToX(tone), last->y());
    } else if (mode == PickTone) {
        m_toneButton->setChecked(false);
        const int y = static_cast<int>(m_curve->path().pointAtPercent(tone / 255.0).y());
        // placePointAtTone is used instead of addPointAtTone because the accept below already
        // reports the map. Its result is not needed: if no point is added, the pick is still
        // completed.
        placePointAtTone(tone, yToShift(y), QPointF(toneToX(tone), y));
        // No press created the point, so no release will end a drag of it.
        m_activePoint = nullptr;
    }
    m_pickEdit.accept(values());
    emit pickedColor();
}

// Draws the curve of the current channel by sampling the spline in linear light and converting the
// samples back to sRGB for display. It reads the y of the end points, so these must be in place
// first.
void CurvesEditor::updateCurve()
{
    const QList<CurvesEditorGraphPoint *> &points = currentPoints();
    const QRectF g = graphRect();
    QPainterPath path;
    // Without points a plain diagonal is drawn, pulled in by half the pen width so that the stroke
    // stays inside the graph.
    if (points.isEmpty()) {
        const double w = m_curve->pen().widthF();
        path.moveTo(g.left() + w / 2, g.bottom() - w / 2);
        path.lineTo(g.right() - w / 2, g.top() + w / 2);
        m_curve->setPath(path);
        return;
    }
    path.moveTo(g.left(), points.first()->y());
    QVector<QPointF> pairs;
    pairs.reserve(points.size());
    // Tones and shifts are sRGB values and are decoded before the spline is fitted. Tone 128, for
    // example, is 0.502 encoded and about 0.216 linear, so fitting the encoded values would give a
    // different curve.
    for (const CurvesEditorGraphPoint *point : points)
        pairs.append(QPointF(SrgbTransfer::decode(point->tone() / 255.0f), SrgbTransfer::decode(point->shift() / 255.0f)));
    // The divisor 2047 below is this count less one, so that the last sample falls exactly on 1.
    // The two must change together.
    const int count = 2048;
    std::vector<float> table(count, 0.0f);
    CurveSpline::sampleCurve(table.data(), count, 1, pairs);
    const double gw = g.width();
    const double gh = g.height();
    for (int i = 0; i < count; ++i) {
        // The samples are evenly spaced in linear light, so encoding spreads them out at the dark
        // end and bunches them at the bright end. The high count keeps the dark end smooth.
        const float u = SrgbTransfer::encode(i / 2047.0f);
        const float s = SrgbTransfer::encode(table[static_cast<size_t>(i)]);
        const double y = gh - gh * s + 7;
        // A sample that is not finite is left out, and the path joins its neighbours directly.
        if (!std::isfinite(y))
            continue;
        path.lineTo(gw * u + 7, y);
    }
    // The path runs level from the left edge to the first point's height at its start, and ends at
    // the last point's height on the right edge.
    path.lineTo(g.right(), points.last()->y());
    m_curve->setPath(path);
}

// Derives positions from the stored tones and shifts, as needed after a resize. The curve comes
// last because it reads the y of the end points.
void CurvesEditor::updatePointPositions()
{
    for (CurvesEditorGraphPoint *point : currentPoints())
        point->setPos(toneToX(point->tone()), shiftToY(point->shift()));
    updateCurve();
}

// Puts each handle under the end point it controls, at a fixed height near the bottom of the
// scene. Without points the handles stay where they are.
void CurvesEditor::updateToneHandles()
{
    CurvesEditorGraphPoint *first = firstPoint();
    CurvesEditorGraphPoint *last = lastPoint();
    if (!first || !last)
        return;
    const double handleY = static_cast<int>(m_scene->height() - 15);
    const QPair<CurvesEditorToneHandle *, double> placements[] = {{m_blackHandle, first->x()}, {m_whiteHandle, last->x()}};
    for (const auto &placement : placements) {
        // With both flags off, Qt does not pass the position change to the handle's itemChange, so
        // a placement from here is not taken for a move by the user. They are switched on again
        // right after.
        placement.first->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
        placement.first->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
        placement.first->setPos(placement.second, handleY);
        placement.first->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
        placement.first->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    }
}

bool CurvesEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The event is consumed so that the view does not scroll its scene, and ignored so that Qt
    // offers it to the parent widgets, such as a scroll area around the editor.
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    // Accepting the override makes Qt deliver Delete and Backspace as ordinary key presses instead
    // of triggering a shortcut bound to them. The editor is watched besides the view because
    // pointMoved and toneHandleMoved give it the focus.
    if ((watched == m_view || watched == this) && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    // The graph container's size can settle after the editor's own resize.
    if (watched == m_graphContainer && event->type() == QEvent::Resize)
        fitGraphToContainer();
    return QWidget::eventFilter(watched, event);
}

void CurvesEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGraphToContainer();
}

// The scene rectangle must be set before the rest, since graphRect and the conversions read it.
// The handles come last because they take their x from the points just placed.
void CurvesEditor::fitGraphToContainer()
{
    m_view->resize(m_graphContainer->size());
    m_scene->setSceneRect(0, 0, m_graphContainer->width(), m_graphContainer->height());
    m_disabledOverlay->setRect(m_scene->sceneRect());
    m_background->setRect(QRectF(0, 0, m_scene->width(), m_scene->height() - 10));
    updatePointPositions();
    updateToneHandles();
}

// Qt also sends EnabledChange when a parent is disabled or enabled, so the overlay follows the
// effective state and not just calls on this widget.
void CurvesEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        m_disabledOverlay->setVisible(!isEnabled());
}
