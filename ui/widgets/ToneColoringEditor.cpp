/*
 * Keeps a hue and an amount per tonal range as fractions in m_rows, and shows them both as handles
 * on a board and as whole numbers in spin boxes. A dragged handle reports to handleMoved, which
 * writes the row and then the inputs; a changed input writes the row and then moves the handles.
 * Each direction silences the other side while it writes, so that a change does not come back
 * rounded. valuesChanging goes out during an edit and valuesChanged when it ends, both with the
 * full map from values().
 */
#include "ui/widgets/ToneColoringEditor.h"

#include "ui/widgets/SpinBox.h"
#include "ui/widgets/ToneColoringBoard.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// Ties a range to its two keys in the value map and to the hue, as a fraction of the board's
// width, that it has when nothing else is given.
struct ToneColoringRange {
    const char *hueKey;
    const char *amountKey;
    double defaultHue;
};

// Indexed by ToneColoringHandle::Role.
const ToneColoringRange toneColoringRanges[4] = {{"globalHue", "globalAdjustment", 0.2},
                                                 {"highlightsHue", "highlightsAdjustment", 0.8},
                                                 {"midtonesHue", "midtonesAdjustment", 0.6},
                                                 {"shadowsHue", "shadowsAdjustment", 0.4}};
// Order of the value map, the inputs and the grid rows.
const ToneColoringHandle::Role toneColoringOrder[4] = {ToneColoringHandle::Global, ToneColoringHandle::Shadows,
                                                       ToneColoringHandle::Midtones, ToneColoringHandle::Highlights};

// Rounds halves upwards, for negative numbers too: 71.8 gives 72, 179.5 gives 180 and -2.5 gives
// -2. NaN and infinity give 0, because converting them to int is undefined.
int toneColoringNearest(double v)
{
    return std::isfinite(v) ? int(std::floor(v + 0.5)) : 0;
}

} // namespace

ToneColoringEditor::ToneColoringEditor(const QVariantMap &initialValues, QWidget *parent)
    : QWidget(parent)
    , m_initialValues(initialValues)
{
    // Set before the initial map is applied, so a range whose hue key the map lacks keeps its
    // default. m_rows and toneColoringRanges are both indexed by role, so i serves for both.
    for (int i = 0; i < 4; ++i)
        m_rows[i].hue = toneColoringRanges[i].defaultHue;
    // Creates the view, labels and inputs that the connections and the scene setup below use, so
    // it has to run first.
    buildForm();

    for (ToneColoringHandle::Role role : toneColoringOrder) {
        Row &r = row(role);
        connect(r.hueInput, &SpinBox::valueChanged, this, [this, role](int v) {
            // Divides by 359, the input's maximum, so that the highest entry reaches exactly 1.0,
            // the right edge of the board. An entry of 180 is stored as about 0.5014.
            row(role).hue = std::min(1.0, std::max(0.0, v / 359.0));
            updateHandles();
            emit valuesChanging(values());
        });
        connect(r.amountInput, &SpinBox::valueChanged, this, [this, role](int v) {
            row(role).amount = std::min(1.0, std::max(-1.0, v / 100.0));
            updateHandles();
            emit valuesChanging(values());
        });
        // Leaving the field or pressing Return ends an edit, as releasing the mouse does for a
        // handle.
        connect(r.hueInput, &SpinBox::editingFinished, this, [this]() { emit valuesChanged(values()); });
        connect(r.amountInput, &SpinBox::editingFinished, this, [this]() { emit valuesChanged(values()); });
        r.label->installEventFilter(this);
    }
    // Wheel events over a graphics view arrive at its viewport, not at the view itself, so the
    // filter goes there.
    m_colorBoard->viewport()->installEventFilter(this);

    m_scene = new QGraphicsScene(this);
    m_scene->setSceneRect(0, 0, std::max(0, m_colorBoard->width() - 4), std::max(0, m_colorBoard->height() - 4));
    m_colorBoard->setScene(m_scene);
    m_board = new ToneColoringBoard;
    m_board->setRect(m_scene->sceneRect());
    m_scene->addItem(m_board);
    for (ToneColoringHandle::Role role : toneColoringOrder) {
        // The ellipse is centred on the item's own origin, so pos() is the middle of the handle
        // and maps straight to hue and amount.
        const double size = role == ToneColoringHandle::Global ? 20.0 : 10.0;
        auto *handle = new ToneColoringHandle(role, -size / 2.0, -size / 2.0, size, size, this);
        row(role).handle = handle;
        m_scene->addItem(handle);
    }
    // setValues finishes by refreshing handles and inputs; without a map the defaults in m_rows
    // still have to be shown.
    if (!initialValues.isEmpty()) {
        setValues(initialValues);
    } else {
        updateHandles();
        updateSpinners();
    }
    // Added after the board and the handles, so at an equal z value it is painted over them and
    // dims them while the editor is disabled.
    m_disabledOverlay = m_scene->addRect(m_scene->sceneRect(), Qt::NoPen, QColor(60, 60, 60, 120));
    m_disabledOverlay->setVisible(!isEnabled());

    const char *const labelTips[4] = {"Shifts the tones globally.", "Shifts the tones in the shadow areas.",
                                      "Shifts the tones in the midtone areas.",
                                      "Shifts the tones in the light areas."};
    const char *const hueTips[4] = {"The hue to globally shift to/from.",
                                    "The hue to shift to/from in the shadow areas.",
                                    "The hue to shift to/from in the midtone areas.",
                                    "The hue to shift to/from in the light areas."};
    const char *const amountTips[4] = {"The amount to shift the global tones by.",
                                       "The amount to shift the shadow tones by.", "The amount to shift the midtones by.",
                                       "The amount to shift the light tones by."};
    for (int i = 0; i < 4; ++i) {
        Row &r = row(toneColoringOrder[i]);
        r.label->setToolTip(QLatin1String(labelTips[i]));
        r.hueInput->setToolTip(QLatin1String(hueTips[i]));
        r.amountInput->setToolTip(QLatin1String(amountTips[i]));
    }
}

// The scene is deleted here, with the items in it, while the editor is still whole. Left to the
// QObject parent, it would go only after the editor's own members were destroyed, although the
// handles hold a pointer to the editor.
ToneColoringEditor::~ToneColoringEditor()
{
    m_colorBoard->setScene(nullptr);
    delete m_scene;
}

// Lays out the board above a grid with one line per range. The names and texts arrays follow
// toneColoringOrder, as do the tooltip arrays in the constructor, so a change of order has to be
// made in all of them.
void ToneColoringEditor::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ToneColoringEditor"));
    setWindowTitle(QStringLiteral("Form"));
    // On a widget not yet shown, Qt holds the resize event back until the show. That matters
    // because resizeEvent uses the scene, which does not exist at this point.
    resize(281, 237);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_colorBoard = new QGraphicsView(this);
    m_colorBoard->setObjectName(QStringLiteral("colorBoard"));
    // The tones are dragged with the mouse: Tab passes the board by.
    m_colorBoard->setFocusPolicy(Qt::NoFocus);
    // The height is fixed at 128 and only the width follows the editor, so resizing stretches the
    // hue axis alone.
    m_colorBoard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_colorBoard->setMinimumSize(0, 128);
    m_colorBoard->setMaximumSize(16777215, 128);
    m_colorBoard->setFrameShape(QFrame::NoFrame);
    m_colorBoard->setFrameShadow(QFrame::Plain);
    m_colorBoard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_colorBoard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_colorBoard->setRenderHint(QPainter::Antialiasing);
    verticalLayout->addWidget(m_colorBoard);

    auto *grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("widget"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(5);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    const char *const names[4] = {"global", "shadows", "midtones", "highlights"};
    const QString texts[4] = {tr("Global"), tr("Shadows"), tr("Midtones"), tr("Highlights")};
    for (int i = 0; i < 4; ++i) {
        Row &r = row(toneColoringOrder[i]);
        r.label = new QLabel(texts[i], grid);
        r.label->setObjectName(QStringLiteral("label_") + QLatin1String(names[i]));
        r.label->setProperty("type", QStringLiteral("tlpropertylabel"));
        r.hueInput = new SpinBox(grid);
        r.hueInput->setObjectName(QStringLiteral("hue_") + QLatin1String(names[i]));
        r.hueInput->setMinimumWidth(65);
        r.hueInput->setMaximumWidth(70);
        r.hueInput->setMinimum(0);
        r.hueInput->setMaximum(359);
        r.hueInput->setPrefix(QStringLiteral("h"));
        r.hueInput->setSuffix(QStringLiteral("°"));
        r.amountInput = new SpinBox(grid);
        r.amountInput->setObjectName(QStringLiteral("shift_") + QLatin1String(names[i]));
        // As wide as a full negative shift needs in its font, which a width of 55 cut off.
        r.amountInput->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        r.amountInput->setMinimum(-100);
        r.amountInput->setMaximum(100);
        r.amountInput->setSuffix(QStringLiteral("%"));
        gridLayout->addWidget(r.label, i, 0);
        gridLayout->addWidget(r.hueInput, i, 1);
        gridLayout->addWidget(r.amountInput, i, 2);
    }
    verticalLayout->addWidget(grid);
}

// Turns a handle position into hue and amount, the reverse of updateHandles. In a scene 300 wide
// and 124 high, (60, 31) gives hue 60 / 300 = 0.2 and amount 1 - 31 / 62 = 0.5, shown as 72 and
// 50. The top edge is +1 and the bottom edge -1. A scene without width or height yields 0 instead
// of a division by zero.
void ToneColoringEditor::handleMoved(ToneColoringHandle::Role role, QPointF pos)
{
    // Stays set until handleReleased. Meanwhile setValues does nothing, so a listener that feeds
    // the reported map back cannot move the handle under the mouse.
    m_dragging = true;
    Row &r = row(role);
    // An unblocked input would write its rounded number back into the row: hue 0.5 shows as 180,
    // which would return as 180 / 359 = 0.5014. The earlier blocking state is remembered and
    // restored at the end.
    const bool hueBlocked = r.hueInput->blockSignals(true);
    const bool amountBlocked = r.amountInput->blockSignals(true);
    const double width = m_scene->width();
    const double halfHeight = m_scene->height() / 2.0;
    r.hue = width > 0.0 ? pos.x() / width : 0.0;
    r.amount = halfHeight > 0.0 ? std::min(1.0, std::max(-1.0, 1.0 - pos.y() / halfHeight)) : 0.0;
    r.hueInput->setValue(toneColoringNearest(r.hue * 359.0));
    r.amountInput->setValue(toneColoringNearest(r.amount * 100.0));
    emit valuesChanging(values());
    r.hueInput->blockSignals(hueBlocked);
    r.amountInput->blockSignals(amountBlocked);
}

// Runs on every mouse release a handle receives, so valuesChanged also goes out after a plain
// click that moved nothing.
void ToneColoringEditor::handleReleased()
{
    m_dragging = false;
    emit valuesChanged(values());
}

// Returns one range to the map given at construction, which later setValues calls do not alter; a
// key missing there falls back to the default hue or to amount 0. With an empty initial map
// nothing happens. No signal is sent from here: the release that ends the double-click reaches
// handleReleased, which reports the values.
void ToneColoringEditor::handleReset(ToneColoringHandle::Role role)
{
    if (m_initialValues.isEmpty())
        return;
    const ToneColoringRange &range = toneColoringRanges[role];
    Row &r = row(role);
    r.hue = m_initialValues.value(QLatin1String(range.hueKey), range.defaultHue).toDouble();
    r.amount = m_initialValues.value(QLatin1String(range.amountKey), 0.0).toDouble();
    updateHandles();
    updateSpinners();
}

// Places the handles from the stored fractions: hue 0.2 and amount 0.5 in a 300 by 124 scene give
// (60, 31).
void ToneColoringEditor::updateHandles()
{
    const double width = m_scene->width();
    const double halfHeight = m_scene->height() / 2.0;
    const ToneColoringHandle::Role order[4] = {ToneColoringHandle::Global, ToneColoringHandle::Highlights,
                                               ToneColoringHandle::Midtones, ToneColoringHandle::Shadows};
    // With this flag off, setPos skips itemChange. Otherwise each placement would call
    // handleMoved, which would mark a drag as under way with no mouse release to end it, and
    // setValues would then be ignored.
    for (Row &r : m_rows)
        r.handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
    for (ToneColoringHandle::Role role : order) {
        const Row &r = row(role);
        r.handle->setPos(width * r.hue, halfHeight * (1.0 - r.amount));
    }
    for (Row &r : m_rows)
        r.handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
}

// Shows the rows as whole degrees and percents. The signals are blocked so that only the display
// is rounded: an input's valueChanged would overwrite the finer fraction in its row. Signals are
// on afterwards, whatever their state was before.
void ToneColoringEditor::updateSpinners()
{
    for (Row &r : m_rows) {
        r.hueInput->blockSignals(true);
        r.amountInput->blockSignals(true);
    }
    for (Row &r : m_rows) {
        r.hueInput->setValue(toneColoringNearest(r.hue * 359.0));
        r.amountInput->setValue(toneColoringNearest(r.amount * 100.0));
    }
    for (Row &r : m_rows) {
        r.hueInput->blockSignals(false);
        r.amountInput->blockSignals(false);
    }
}

// Merges a map into the rows and emits nothing. Keys that are absent leave their value alone, so a
// partial map is enough, and the whole call is dropped during a drag.
void ToneColoringEditor::setValues(const QVariantMap &map)
{
    if (m_dragging)
        return;
    for (ToneColoringHandle::Role role : toneColoringOrder) {
        const ToneColoringRange &range = toneColoringRanges[role];
        Row &r = row(role);
        const QString hueKey = QLatin1String(range.hueKey);
        const QString amountKey = QLatin1String(range.amountKey);
        if (map.contains(hueKey)) {
            // Read in single precision, so 0.2 is stored as about 0.200000003 and values() returns
            // that number. A NaN or infinity is skipped, as it would otherwise reach the handle's
            // position.
            const float hue = map.value(hueKey).toFloat();
            if (std::isfinite(hue))
                r.hue = double(hue);
        }
        if (map.contains(amountKey)) {
            const float amount = map.value(amountKey).toFloat();
            if (std::isfinite(amount))
                r.amount = double(amount);
        }
    }
    updateHandles();
    updateSpinners();
}

QVariantMap ToneColoringEditor::values() const
{
    QVariantMap map;
    for (int i = 0; i < 4; ++i) {
        map.insert(QLatin1String(toneColoringRanges[i].hueKey), m_rows[i].hue);
        map.insert(QLatin1String(toneColoringRanges[i].amountKey), m_rows[i].amount);
    }
    return map;
}

// Double-clicking a range's label restores its built-in default hue and amount 0, unlike a
// double-click on its handle, which goes back to the initial map. It reports valuesChanged itself,
// since no handle release follows.
bool ToneColoringEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (ToneColoringHandle::Role role : toneColoringOrder) {
            Row &r = row(role);
            if (watched != r.label)
                continue;
            r.hue = toneColoringRanges[role].defaultHue;
            r.amount = 0.0;
            updateHandles();
            updateSpinners();
            emit valuesChanged(values());
            return true;
        }
    }
    if (watched == m_colorBoard->viewport() && event->type() == QEvent::Wheel) {
        // Returning true keeps the board's view from acting on the wheel, while the ignored event
        // travels on to the parent widgets, so a scroll area around the editor can still scroll.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Fits the scene, board and overlay to the view and places the handles anew. Since the rows hold
// fractions, the values survive a resize: hue 0.5 moves from x 100 to x 150 as the scene widens
// from 200 to 300.
void ToneColoringEditor::fitBoard()
{
    m_scene->setSceneRect(0, 0, std::max(0, m_colorBoard->width() - 4), std::max(0, m_colorBoard->height() - 4));
    m_board->setRect(m_scene->sceneRect());
    m_disabledOverlay->setRect(m_scene->sceneRect());
    updateHandles();
}

void ToneColoringEditor::resizeEvent(QResizeEvent *event)
{
    // Qt passes a resize to the widget's layout before this handler, so the board already has its
    // new width when fitBoard reads it.
    QWidget::resizeEvent(event);
    fitBoard();
}

void ToneColoringEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The overlay is null until late in the constructor, which sets its first visibility itself,
    // so an earlier change can be passed over.
    if (event->type() == QEvent::EnabledChange && m_disabledOverlay)
        m_disabledOverlay->setVisible(!isEnabled());
}
