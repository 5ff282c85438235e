/*
 * Lets the user choose a range of colours, a hue span by a saturation span, with softness,
 * inversion and a preview switch. The range stays in the middle of the board and the hue offset
 * turns the colours beneath it, so the chosen hue is the offset plus 0.5. Input goes out as
 * valuesChanging while a value is moving and as valuesChanged once it is settled. setValues takes
 * values from outside without emitting, and a screen pick is reported through m_pickEdit instead.
 */
#include "ui/widgets/ColorSelector.h"

#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorSelectorBoard.h"
#include "ui/widgets/ColorSelectorHandle.h"
#include "ui/widgets/ColorSelectorInvertOverlay.h"
#include "ui/widgets/ColorSelectorRange.h"
#include "ui/widgets/DisabledOverlay.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/WidgetResources.h"

#include <QCoreApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

static double colorSelectorWrap(double value)
{
    double wrapped = value - std::floor(value);
    // A tiny negative value such as -1e-20 rounds to exactly 1 in the subtraction, which has to
    // count as 0.
    if (wrapped >= 1)
        wrapped -= 1;
    return wrapped;
}

ColorSelector::ColorSelector(QWidget *parent)
    : QWidget(parent)
{
    registerWidgetResources();
    buildForm();
    layout()->setContentsMargins(0, 0, 0, 0);
    // The inputs are filled before their signals are connected below, so the starting state is not
    // reported as a change.
    m_invertInput->setChecked(m_invert);
    m_previewInput->setChecked(m_preview);
    m_softnessInput->setMinimum(0);
    m_softnessInput->setMaximum(100);
    m_softnessInput->setSuffix(QStringLiteral("%"));
    m_softnessInput->setValue(static_cast<int>(m_softness * 100));
    m_view->viewport()->installEventFilter(this);

    m_scene = new QGraphicsScene(m_view);
    m_scene->setSceneRect(0, 0, m_view->width() - 4, m_view->height() - 4);
    m_view->setScene(m_scene);

    m_board = new ColorSelectorBoard(this);
    m_board->setRect(m_scene->sceneRect());
    m_scene->addItem(m_board);
    connect(m_board, &ColorSelectorBoard::dragged, this, &ColorSelector::boardDragged);
    connect(m_board, &ColorSelectorBoard::released, this, &ColorSelector::handleReleased);
    connect(m_board, &ColorSelectorBoard::clicked, this, &ColorSelector::boardClicked);

    m_range = new ColorSelectorRange(this);
    m_scene->addItem(m_range);
    m_invertOverlay = new ColorSelectorInvertOverlay(m_range);
    m_invertOverlay->setRect(m_scene->sceneRect());
    m_scene->addItem(m_invertOverlay);

    // Roles as updateRange places them: 0 is the top edge, 1 the right, 2 the bottom and 3 the
    // left.
    for (int role : {3, 1, 0, 2}) {
        auto *handle = new ColorSelectorHandle(role, m_range);
        connect(handle, &ColorSelectorHandle::movedTo, this, &ColorSelector::handleMoved);
        connect(handle, &ColorSelectorHandle::released, this, &ColorSelector::handleReleased);
        m_scene->addItem(handle);
        m_handles.append(handle);
    }
    m_hueSpan = 0.16667;
    updateRange();

    m_disabledOverlay = new DisabledOverlay(m_scene);
    m_disabledOverlay->hide();

    connect(m_pickButton, &QPushButton::released, this, &ColorSelector::showColorExplorer);
    // Both value signals only set the softness, which reports valuesChanging; the end of the edit
    // reports valuesChanged.
    connect(m_softnessInput, &IntSliderSpinBox::valueChanging, this, [this](int v) { setSoftness(v * 0.01); });
    connect(m_softnessInput, &IntSliderSpinBox::valueChanged, this, [this](int v) { setSoftness(v * 0.01); });
    connect(m_softnessInput, &IntSliderSpinBox::editingFinished, this, &ColorSelector::handleReleased);
    connect(m_invertInput, &QCheckBox::toggled, this, &ColorSelector::setInvert);
    connect(m_previewInput, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked == m_preview)
            return;
        m_preview = checked;
        emit valuesChanged(values());
    });
    m_softnessLabel->installEventFilter(this);
}

ColorSelector::~ColorSelector()
{
    // The explorer is made without a parent, so one that is still out has to be deleted here.
    delete m_explorer;
}

void ColorSelector::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorSelector"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(5);

    auto *controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("controls"));
    auto *controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setObjectName(QStringLiteral("horizontalLayout"));
    controlsLayout->setSpacing(5);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_pickButton = new QPushButton(controls);
    m_pickButton->setObjectName(QStringLiteral("pickColor"));
    m_pickButton->setStyleSheet(QStringLiteral("padding: 0;"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon/pipette-normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/images/icon/pipette-active.png"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/images/icon/pipette-disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    m_pickButton->setIcon(icon);
    m_pickButton->setIconSize(QSize(16, 16));
    m_pickButton->setChecked(false);
    m_pickButton->setFlat(true);
    m_pickButton->setToolTip(QStringLiteral("Picks a color to center the selection to."));
    controlsLayout->addWidget(m_pickButton);
    controlsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *invertLabel = new QLabel(QStringLiteral("Invert"), controls);
    invertLabel->setObjectName(QStringLiteral("label"));
    invertLabel->setToolTip(QStringLiteral("Inverts the color selection."));
    invertLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    controlsLayout->addWidget(invertLabel);
    m_invertInput = new CheckBox(controls);
    m_invertInput->setObjectName(QStringLiteral("invert"));
    m_invertInput->setToolTip(QStringLiteral("Inverts the color selection."));
    controlsLayout->addWidget(m_invertInput);
    m_previewWrapper = new QWidget(controls);
    m_previewWrapper->setObjectName(QStringLiteral("previewWrapper"));
    m_previewWrapper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *previewLayout = new QHBoxLayout(m_previewWrapper);
    previewLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    previewLayout->setSpacing(5);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *previewLabel = new QLabel(QStringLiteral("View selection"), m_previewWrapper);
    previewLabel->setObjectName(QStringLiteral("label_2"));
    previewLabel->setToolTip(QStringLiteral("Displays what colors are being selected."));
    previewLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    previewLayout->addWidget(previewLabel);
    m_previewInput = new CheckBox(m_previewWrapper);
    m_previewInput->setObjectName(QStringLiteral("preview"));
    m_previewInput->setToolTip(QStringLiteral("Displays what colors are being selected."));
    previewLayout->addWidget(m_previewInput);
    controlsLayout->addWidget(m_previewWrapper);
    verticalLayout->addWidget(controls);

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("colorBoard"));
    // The range is dragged with the mouse: Tab passes the board by.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setFixedHeight(128);
    m_view->setToolTip(QStringLiteral("The range of colors."));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalLayout->addWidget(m_view);

    m_softnessWrapper = new QWidget(this);
    m_softnessWrapper->setObjectName(QStringLiteral("softnessWrapper"));
    auto *softnessLayout = new QHBoxLayout(m_softnessWrapper);
    softnessLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    softnessLayout->setSpacing(5);
    softnessLayout->setContentsMargins(0, 0, 0, 0);
    m_softnessLabel = new QLabel(QStringLiteral("Softness"), m_softnessWrapper);
    m_softnessLabel->setObjectName(QStringLiteral("softnessLabel"));
    m_softnessLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    softnessLayout->addWidget(m_softnessLabel);
    m_softnessInput = new IntSliderSpinBox(m_softnessWrapper);
    m_softnessInput->setObjectName(QStringLiteral("softness"));
    m_softnessInput->setMinimum(0);
    m_softnessInput->setMaximum(100);
    m_softnessInput->setSuffix(QStringLiteral("%"));
    softnessLayout->addWidget(m_softnessInput);
    verticalLayout->addWidget(m_softnessWrapper);
    setWindowTitle(QCoreApplication::translate("ColorSelector", "Form"));
}

// Carried round at the ends: 330 on a width of 300 gives 0.1 and -30 gives 0.9. Exactly 1 stays 1,
// so that the right handle at the far edge means a full span and not none.
double ColorSelector::hueFractionAt(double x) const
{
    const double w = m_scene->sceneRect().width();
    double fraction = w > 0 ? x / w : 0;
    if (fraction > 1)
        fraction -= std::floor(fraction);
    else if (fraction < 0)
        fraction += 1;
    return fraction;
}

// Saturation is full at the top: y 25 on a height of 100 gives 0.75. Positions outside are
// bounded, and no height gives 0.
double ColorSelector::saturationAt(double y) const
{
    const double h = m_scene->sceneRect().height();
    return std::max(0.0, std::min(1.0, h > 0 ? 1 - y / h : 0));
}

void ColorSelector::setHueOffset(double offset)
{
    if (placeHueOffset(offset))
        emit valuesChanging(values());
}

// The silent half of setHueOffset, also used by a screen pick, which reports its result by itself.
// Redrawing is enough, since the range stands in the middle at any hue.
bool ColorSelector::placeHueOffset(double offset)
{
    if (offset == m_hueOffset)
        return false;
    m_hueOffset = colorSelectorWrap(offset);
    m_scene->update();
    return true;
}

// Puts the hue, a fraction of the circle, in the middle: 0.25 becomes the offset -0.25, stored as
// 0.75, and values turns that back into 0.25.
void ColorSelector::setHue(double hue)
{
    setHueOffset(hue - 0.5);
}

// Emits nothing itself. A negative span, as from a handle dragged across the middle, becomes 0.
void ColorSelector::setHueSpan(double span)
{
    if (span == m_hueSpan)
        return;
    m_hueSpan = std::max(0.0, std::min(1.0, span));
    updateRange();
}

// Keeps the maximum strictly above the minimum: a value that would meet or cross it is ignored and
// the old one stays. Emits nothing.
void ColorSelector::setMaximumFraction(double maximum)
{
    if (maximum != m_maxSaturation && maximum > m_minSaturation) {
        m_maxSaturation = maximum;
        updateRange();
    }
}

void ColorSelector::setMinimumFraction(double minimum)
{
    if (minimum != m_minSaturation && minimum < m_maxSaturation) {
        m_minSaturation = minimum;
        updateRange();
    }
}

// Takes a fraction from 0 to 1, not the percentage that values gives out.
void ColorSelector::setMaxSaturation(double maximum)
{
    setMaximumFraction(maximum);
}

void ColorSelector::setMinSaturation(double minimum)
{
    setMinimumFraction(minimum);
}

// Reached from the box and from setValues. The box is set with its signals blocked, since its
// toggled signal leads back here.
void ColorSelector::setInvert(bool invert)
{
    if (invert == m_invert)
        return;
    m_invert = invert;
    m_invertOverlay->setInverted(invert);
    {
        const QSignalBlocker blocker(m_invertInput);
        m_invertInput->setChecked(invert);
    }
    emit valuesChanged(values());
}

void ColorSelector::setSoftness(double softness)
{
    if (softness == m_softness)
        return;
    m_softness = std::max(0.0, std::min(1.0, softness));
    m_range->update();
    // The field's signals lead back here, hence the blocker. Rounding matters: 0.29 times 100
    // falls just below 29 in floating point and would show as 28 if cut off.
    if (m_softnessInput->value() != static_cast<int>(m_softness * 100)) {
        const QSignalBlocker blocker(m_softnessInput);
        m_softnessInput->setValue(static_cast<int>(std::lround(m_softness * 100)));
    }
    emit valuesChanging(values());
}

void ColorSelector::setPreviewVisible(bool visible)
{
    // The user could no longer turn off a preview whose switch is hidden, so it ends here and is
    // reported.
    if (!visible && m_preview) {
        m_preview = false;
        emit valuesChanged(values());
    }
    m_previewWrapper->setVisible(visible);
}

// Scales the stored fractions, hues to 359 and the rest to 100: a hue span of 0.5 goes out as
// 179.5, a softness of 0.2 as 20.
QVariantMap ColorSelector::values() const
{
    QVariantMap map;
    map.insert(QStringLiteral("hue"), colorSelectorWrap(m_hueOffset + 0.5) * 359);
    map.insert(QStringLiteral("hueSpan"), m_hueSpan * 359);
    map.insert(QStringLiteral("minSaturation"), m_minSaturation * 100);
    map.insert(QStringLiteral("maxSaturation"), m_maxSaturation * 100);
    map.insert(QStringLiteral("invert"), m_invert);
    map.insert(QStringLiteral("softness"), m_softness * 100);
    map.insert(QStringLiteral("preview"), m_preview);
    return map;
}

// Reads the scales of values as whole numbers; a key that is not in the map leaves its value
// alone. Ignored as long as the board says it is being moved, so an outside update cannot disturb
// a drag.
void ColorSelector::setValues(const QVariantMap &values)
{
    if (m_board->isMoved())
        return;
    // The setters below emit, which would pass the new values back out as if the user had made
    // them.
    const QSignalBlocker blocker(this);
    if (values.contains(QStringLiteral("hueSpan")))
        setHueSpan(values.value(QStringLiteral("hueSpan")).toInt() / 359.0);
    if (values.contains(QStringLiteral("hue")))
        setHueOffset(values.value(QStringLiteral("hue")).toInt() / 359.0 - 0.5);
    if (values.contains(QStringLiteral("minSaturation")))
        setMinimumFraction(values.value(QStringLiteral("minSaturation")).toInt() * 0.01);
    if (values.contains(QStringLiteral("maxSaturation")))
        setMaximumFraction(values.value(QStringLiteral("maxSaturation")).toInt() * 0.01);
    if (values.contains(QStringLiteral("invert")))
        setInvert(values.value(QStringLiteral("invert")).toBool());
    if (values.contains(QStringLiteral("softness")))
        setSoftness(values.value(QStringLiteral("softness")).toInt() * 0.01);
    if (values.contains(QStringLiteral("preview")))
        m_preview = values.value(QStringLiteral("preview")).toBool();
    // The inputs are blocked too, because their signals run the handlers connected in the
    // constructor.
    const QSignalBlocker softnessBlocker(m_softnessInput);
    const QSignalBlocker invertBlocker(m_invertInput);
    const QSignalBlocker previewBlocker(m_previewInput);
    m_softnessInput->setValue(static_cast<int>(std::lround(m_softness * 100)));
    m_invertInput->setChecked(m_invert);
    m_previewInput->setChecked(m_preview);
}

// Moves label and field into the given grid and hides the wrapper they leave empty. Their
// connections and the label's double-click filter belong to the objects and go on working.
void ColorSelector::placeSoftnessRow(QGridLayout *grid, int row)
{
    for (QWidget *part : {static_cast<QWidget *>(m_softnessLabel), static_cast<QWidget *>(m_softnessInput)})
        m_softnessWrapper->layout()->removeWidget(part);
    grid->addWidget(m_softnessLabel, row, 0);
    grid->addWidget(m_softnessInput, row, 1);
    m_softnessWrapper->hide();
}

QList<QWidget *> ColorSelector::inputWidgets() const
{
    return {m_invertInput, m_softnessInput};
}

// Lays out the range and its handles; has to run after a change of the span, the saturations or
// the scene's size. On a 300 by 100 board, a span of 0.2 with saturations 0.25 to 0.75 gives left
// 120, right 180, top 25 and bottom 75.
void ColorSelector::updateRange()
{
    const double w = m_scene->sceneRect().width();
    const double h = m_scene->sceneRect().height();
    const double left = w * (0.5 - m_hueSpan / 2);
    const double right = w * (0.5 + m_hueSpan / 2);
    const double e = right - left;
    const double top = h - h * m_maxSaturation;
    const double bottom = h - h * m_minSaturation;
    m_range->announceGeometryChange();
    m_range->setRect(0, 0, e, bottom - top);
    m_range->setPos(w / 2 - e / 2, top);
    m_range->centerMark()->setPos(e / 2, (bottom - top) / 2);
    // The mark is hidden once the range is 15 pixels or less either way.
    m_range->centerMark()->setVisible(e > 15 && bottom - top > 15);
    for (ColorSelectorHandle *handle : m_handles) {
        // A handle being dragged follows the mouse, and placing it here would work against that.
        if (handle->isDragging())
            continue;
        // While this flag is set, Qt passes a setPos on to the item's itemChange. It is off during
        // the placing, so that this is not taken for a drag.
        handle->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
        switch (handle->role()) {
        case 0:
            handle->setRect(QRectF(0, 0, e, 2));
            handle->setPos(left, top);
            break;
        case 1:
            handle->setRect(QRectF(0, 0, 2, bottom - top));
            // The right and bottom handles are set back by their own thickness of 2 to lie inside
            // the range; handleMoved adds the 2 again.
            handle->setPos(right - 2, top);
            break;
        case 2:
            handle->setRect(QRectF(0, 0, e, 2));
            handle->setPos(left, bottom - 2);
            break;
        default:
            handle->setRect(QRectF(0, 0, 2, bottom - top));
            handle->setPos(left, top);
            break;
        }
        handle->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    }
    m_invertOverlay->update();
}

// The delta is added to the current state, so it has to be the step since the last call.
void ColorSelector::boardDragged(QPointF delta, bool inX, bool inY, bool inRange)
{
    const double w = m_scene->sceneRect().width();
    const double h = m_scene->sceneRect().height();
    if (inY && inRange) {
        const double newTop = h - h * m_maxSaturation + delta.y();
        const double newBottom = h - h * m_minSaturation + delta.y();
        // Both edges have to stay strictly inside the board, otherwise the vertical part of the
        // step is dropped.
        if (newTop > 0 && newTop < h && newBottom > 0 && newBottom < h) {
            setMaximumFraction(saturationAt(newTop));
            setMinimumFraction(saturationAt(newBottom));
        }
    }
    if (inX) {
        // Dragging right carries the colours along, so the middle hue goes down: 30 pixels on a
        // width of 300 take 0.1 off. setHueOffset reports the change, hence the return.
        setHueOffset(m_hueOffset - delta.x() / w);
        return;
    }
    emit valuesChanging(values());
}

void ColorSelector::boardClicked(QPointF pos)
{
    // The clicked hue is the offset plus the fraction, and taking off 0.5 to centre it equals
    // adding 0.5 after wrapping: offset 0 clicked at 0.75 gives 1.25, stored as 0.25, with 0.75 in
    // the middle.
    setHueOffset(hueFractionAt(pos.x()) + 0.5 + m_hueOffset);
    emit valuesChanged(values());
}

void ColorSelector::handleMoved(int role, QPointF newPos)
{
    switch (role) {
    case 0:
        setMaximumFraction(saturationAt(newPos.y()));
        break;
    case 1:
        // The range is symmetric about the middle, so the edge's distance from 0.5 counts twice:
        // an edge at 0.6 gives a span of 0.2.
        setHueSpan((hueFractionAt(newPos.x() + 2) - 0.5) * 2);
        break;
    case 2:
        setMinimumFraction(saturationAt(newPos.y() + 2));
        break;
    case 3:
        setHueSpan((0.5 - hueFractionAt(newPos.x())) * 2);
        break;
    default:
        break;
    }
    emit valuesChanging(values());
}

// Ends a drag, or an edit of the softness, with a report of the settled values.
void ColorSelector::handleReleased()
{
    emit valuesChanged(values());
}

void ColorSelector::dropColorExplorer()
{
    // This runs inside the explorer's own signals, so the deletion is left to the event loop.
    if (m_explorer)
        m_explorer->deleteLater();
    m_explorer = nullptr;
    emit isEditing(false);
}

// A pick gets a new explorer, and a colour or a rejection ends it. Either one closes m_pickEdit
// before the explorer is dropped and isEditing goes back to false.
void ColorSelector::showColorExplorer()
{
    if (m_explorer)
        m_explorer->deleteLater();
    m_pickEdit.open();
    m_explorer = new ColorExplorer();
    TransientWindow::keepAbove(m_explorer, this);
    m_explorer->start();
    connect(m_explorer, &ColorExplorer::colorChanged, this, [this](const QColor &color) {
        // An achromatic pick has no hue (-1); it centres hue 0.
        placeHueOffset(std::max(0.0, color.hueF()) - 0.5);
        m_pickEdit.accept(values());
        dropColorExplorer();
    });
    connect(m_explorer, &QDialog::rejected, this, [this] {
        m_pickEdit.cancel();
        dropColorExplorer();
    });
    emit isEditing(true);
}

bool ColorSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        // Returning true keeps the view from scrolling, and the ignored event goes on to the
        // parent widgets, so a surrounding scroll area can still move.
        event->ignore();
        return true;
    }
    if (watched == m_softnessLabel && event->type() == QEvent::MouseButtonDblClick) {
        setSoftness(m_softnessResetValue);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ColorSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scene->setSceneRect(0, 0, m_view->width() - 4, m_view->height() - 4);
    m_board->setRect(m_scene->sceneRect());
    m_invertOverlay->setRect(m_scene->sceneRect());
    m_disabledOverlay->setRect(m_scene->sceneRect());
    // Comes last, since it reads the new scene rectangle.
    updateRange();
}

void ColorSelector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // This event also arrives when a parent is enabled or disabled, and isEnabled covers that
    // case.
    if (event->type() == QEvent::EnabledChange)
        m_disabledOverlay->setVisible(!isEnabled());
}
