/*
 * Edits five level quantities for four channels, kept in m_tables and shown for the channel in
 * m_channel. A number typed in a field or a handle dragged in the scene writes to the table,
 * refreshes the other view and emits the whole map, as valuesChanging during the edit and
 * valuesChanged at its end. Maps coming in through setValues() take the reverse path with the
 * editor's own signals blocked. Eye-dropper picks write to the same tables but report through
 * m_pickEdit. The scene has to exist before handles can be placed, which fixes the order of
 * construction.
 */
#include "ui/widgets/LevelsEditor.h"

#include "app/Log.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/DisabledOverlay.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/LevelsEditorBackground.h"
#include "ui/widgets/LevelsEditorHistogram.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/VisualTabOrder.h"
#include "ui/widgets/WidgetResources.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QLineF>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by Channel, so the order must match that enum. The names serve both as the keys of each
// per-channel map and as the "channelView" text.
const char *const levelsEditorChannelNames[4] = {"all", "red", "green", "blue"};
// Indexed by Quantity, as are levelsEditorDefaults, m_tables and the input arrays below; a change
// of order in one has to be made in all of them.
const char *const levelsEditorKeys[5] = {"inputBlack", "inputWhite", "outputGamma", "outputBlack", "outputWhite"};
// The levels effect's own defaults, so that an entry a stored value lacks means what it means there.
const float levelsEditorDefaults[5] = {0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// These limits hold for the number field, for dragging and for loaded maps alike. The upper one is
// also where the handle curve ends: at gamma 5 the gamma handle sits exactly on the input black
// handle.
const double levelsEditorMinimumGamma = 0.01;
const double levelsEditorMaximumGamma = 5.0;

} // namespace

LevelsEditor::LevelsEditor(QWidget *parent)
    : QWidget(parent)
{
    // The fields get their defaults in configureInputs() before their valueChanged handlers are
    // connected. Those handlers call updateHandles(), which needs the scene and the handles
    // created further down.
    registerWidgetResources();
    buildForm();
    configureInputs();

    // idReleased reports a button being let go, not a change of its checked state, so the
    // setChecked() call in setValues() does not come back here as a channel choice. The ids are
    // the Channel values given in buildForm().
    connect(m_channelGroup, &QButtonGroup::idReleased, this,
            [this](int id) { selectChannel(static_cast<Channel>(id)); });
    connect(m_pickBlack, &QPushButton::released, this, [this]() { pickPoint(BlackPoint); });
    connect(m_pickWhite, &QPushButton::released, this, [this]() { pickPoint(WhitePoint); });

    m_scene = new QGraphicsScene(QRectF(0, 0, m_graphicsView->width(), m_graphicsView->height()), m_graphicsView);
    m_scene->setBackgroundBrush(Qt::transparent);
    m_graphicsView->setScene(m_scene);
    m_background = new LevelsEditorBackground;
    m_background->setRect(QRectF(0, 0, m_scene->width(), m_scene->height() - 10.0));
    m_scene->addItem(m_background);
    // Items of equal z value are stacked in the order they are added, so gamma, added last, lies
    // above the black and white handles where they crowd together.
    const LevelsEditorHandle::Role order[5] = {LevelsEditorHandle::InputBlack, LevelsEditorHandle::InputWhite,
                                               LevelsEditorHandle::OutputBlack, LevelsEditorHandle::OutputWhite,
                                               LevelsEditorHandle::Gamma};
    for (LevelsEditorHandle::Role role : order) {
        auto *handle = new LevelsEditorHandle(role, this);
        // Stored by role, not by place in the order above, because handleX() and updateHandles()
        // look handles up by role.
        m_handles[role] = handle;
        m_scene->addItem(handle);
        connect(handle, &LevelsEditorHandle::movedTo, this, &LevelsEditor::handleMoved);
        connect(handle, &LevelsEditorHandle::released, this, &LevelsEditor::handleReleased);
    }
    // The tables are still empty here, so entry() supplies the defaults: black at the left end,
    // white at the right end and gamma halfway between.
    updateHandles();
    m_disabledOverlay = new DisabledOverlay(m_scene);
    m_disabledOverlay->setVisible(!isEnabled());
}

LevelsEditor::~LevelsEditor()
{
    // The eye-dropper is created without a parent, so the editor has to delete it. The QPointer is
    // null if it has already gone, and deleting null does nothing.
    delete m_eyeDropper;
}

void LevelsEditor::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LevelsEditor"));
    setWindowTitle(QStringLiteral("Form"));
    resize(489, 413);
    setProperty("type", QStringLiteral("tllevelseditor"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto makeInput = [this](const char *name, const QString &toolTip) {
        auto *input = new DoubleSpinBox(this);
        input->setObjectName(QLatin1String(name));
        // As wide as its widest value needs in the font the style sheet gives it, and no narrower: a
        // minimum width of its own would let a row too tight for all its parts squeeze the field below
        // that, as the larger font of a screen at twice the pixels did.
        input->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        input->setToolTip(toolTip);
        return input;
    };
    // Makes a new item for each call, because a layout takes ownership of the item added to it and
    // one spacer cannot be shared.
    auto spacer = []() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); };

    auto *containerTop = new QWidget(this);
    containerTop->setObjectName(QStringLiteral("container_top"));
    auto *horizontalLayout = new QHBoxLayout(containerTop);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(0, 0, 0, 5);
    m_outputBlack = makeInput("output_black", tr("Set output black"));
    horizontalLayout->addWidget(m_outputBlack);
    horizontalLayout->addItem(spacer());
    auto *channels = new QWidget(containerTop);
    channels->setObjectName(QStringLiteral("channels"));
    auto *channelLayout = new QHBoxLayout(channels);
    channelLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    channelLayout->setSpacing(1);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    m_channelGroup = new QButtonGroup(this);
    m_channelGroup->setObjectName(QStringLiteral("btns_channels"));
    m_channelGroup->setExclusive(true);
    const char *const buttonNames[4] = {"btn_channel_all", "btn_channel_r", "btn_channel_g", "btn_channel_b"};
    const QString buttonTexts[4] = {tr("RGB"), tr("R"), tr("G"), tr("B")};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(buttonTexts[i], channels);
        button->setObjectName(QLatin1String(buttonNames[i]));
        button->setCheckable(true);
        button->setChecked(i == 0);
        button->setProperty("type", QStringLiteral("tltabber-button"));
        channelLayout->addWidget(button);
        // The id is the Channel value; the constructor casts it straight back when a button is
        // released.
        m_channelGroup->addButton(button, i);
        m_channelButtons[i] = button;
    }
    VisualTabOrder::makeOneStop(m_channelGroup);
    horizontalLayout->addWidget(channels);
    horizontalLayout->addItem(spacer());
    m_outputWhite = makeInput("output_white", tr("Set output white"));
    horizontalLayout->addWidget(m_outputWhite);
    verticalLayout->addWidget(containerTop);

    m_containerGraphs = new QWidget(this);
    m_containerGraphs->setObjectName(QStringLiteral("container_graphs"));
    m_containerGraphs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_containerGraphs->setMinimumSize(240, 198);
    auto *graphLayout = new QVBoxLayout(m_containerGraphs);
    graphLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    graphLayout->setSpacing(0);
    // The top and bottom margins leave room for the two handle rows. In a container 198 high the
    // histogram spans 17 to 172, with the output row at 10 above it and the input row at 183 below
    // it.
    graphLayout->setContentsMargins(5, 17, 5, 26);
    m_glGraph = new LevelsEditorHistogram(m_containerGraphs);
    m_glGraph->setObjectName(QStringLiteral("glGraph"));
    m_glGraph->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_glGraph->setMinimumSize(200, 119);
    m_glGraph->setProperty("type", QStringLiteral("tllevelseditor-graph"));
    graphLayout->addWidget(m_glGraph);
    // The handles' view lies transparently over the histogram, outside the layout.
    m_graphicsView = new QGraphicsView(m_containerGraphs);
    m_graphicsView->setObjectName(QStringLiteral("graphicsView"));
    // The handles are dragged with the mouse; the keys set the levels in the number fields.
    m_graphicsView->setFocusPolicy(Qt::NoFocus);
    m_graphicsView->setFrameShape(QFrame::NoFrame);
    m_graphicsView->setLineWidth(0);
    m_graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_graphicsView->setBackgroundBrush(Qt::NoBrush);
    m_graphicsView->setRenderHint(QPainter::Antialiasing);
    m_graphicsView->setStyleSheet(QStringLiteral("QGraphicsView { background-color: transparent; }"));
    m_graphicsView->setProperty("type", QStringLiteral("tllevelseditor-graphics"));
    m_graphicsView->move(0, 0);
    m_graphicsView->resize(m_containerGraphs->size());
    // Wheel events of a scroll area arrive at its viewport, so the filter goes there and not on
    // the view. The filter on the container catches its resizes, which the view, being outside the
    // layout, would not follow by itself.
    m_graphicsView->viewport()->installEventFilter(this);
    m_containerGraphs->installEventFilter(this);
    verticalLayout->addWidget(m_containerGraphs);

    auto *containerBottom = new QWidget(this);
    containerBottom->setObjectName(QStringLiteral("container_bottom"));
    auto *bottomLayout = new QHBoxLayout(containerBottom);
    bottomLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottomLayout->setSpacing(5);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_inputBlack = makeInput("input_black", tr("Set input black"));
    m_inputWhite = makeInput("input_white", tr("Set input white"));
    m_outputGamma = makeInput("output_gamma", tr("Set output gamma"));
    QIcon pipette;
    pipette.addFile(QStringLiteral(":/images/icon/pipette-normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    // The On icon belongs to the checked state, so a pipette looks active from the click until the
    // pick ends and the button is unchecked.
    pipette.addFile(QStringLiteral(":/images/icon/pipette-active.png"), QSize(), QIcon::Normal, QIcon::On);
    pipette.addFile(QStringLiteral(":/images/icon/pipette-disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    auto makePipette = [&](const char *name, const QString &toolTip) {
        auto *button = new QPushButton(containerBottom);
        button->setObjectName(QLatin1String(name));
        button->setFlat(true);
        button->setCheckable(true);
        button->setStyleSheet(QStringLiteral("padding: 0"));
        button->setIcon(pipette);
        button->setIconSize(QSize(16, 16));
        button->setToolTip(toolTip);
        return button;
    };
    m_pickBlack = makePipette("btn_input_black", tr("Pick input black point from canvas"));
    m_pickWhite = makePipette("btn_input_white", tr("Pick input white point from canvas"));
    bottomLayout->addWidget(m_inputBlack);
    bottomLayout->addWidget(m_pickBlack);
    bottomLayout->addItem(spacer());
    bottomLayout->addWidget(m_outputGamma);
    bottomLayout->addItem(spacer());
    bottomLayout->addWidget(m_pickWhite);
    bottomLayout->addWidget(m_inputWhite);
    verticalLayout->addWidget(containerBottom);
}

void LevelsEditor::configureInputs()
{
    // In Quantity order, which differs from the order on screen, so that i selects the right
    // default and the gamma limits.
    DoubleSpinBox *const inputs[5] = {m_inputBlack, m_inputWhite, m_outputGamma, m_outputBlack, m_outputWhite};
    for (int i = 0; i < 5; ++i) {
        DoubleSpinBox *input = inputs[i];
        input->setSingleStep(0.01);
        input->setSmallStep(0.01);
        input->setBigStep(0.1);
        input->setSmartStep(0.1);
        const bool gamma = i == OutputGammaValue;
        input->setMinimum(gamma ? levelsEditorMinimumGamma : 0.0);
        input->setMaximum(gamma ? levelsEditorMaximumGamma : 1.0);
        input->setValue(levelsEditorDefaults[i]);
        connect(input, &DoubleSpinBox::editingFinished, this, [this]() { emit valuesChanged(values()); });
    }
    // Ties a field to the table and to its black or white partner. The sign of partnerOffset tells
    // which limit moves: input black at 0.40 raises the minimum of input white to 0.41, and input
    // white at 0.60 lowers the maximum of input black to 0.59. Gamma has no partner.
    auto changed = [this](DoubleSpinBox *input, Quantity quantity, DoubleSpinBox *partner, double partnerOffset) {
        connect(input, &DoubleSpinBox::valueChanged, this, [=](double x) {
            if (partner) {
                if (partnerOffset > 0)
                    partner->setMinimum(x + partnerOffset);
                else
                    partner->setMaximum(x + partnerOffset);
            }
            // m_channel is read when the signal arrives, not when the handler is connected, so the
            // number goes to the channel shown at that moment. The table must be written before
            // the next two calls, which both read it.
            m_tables[quantity][m_channel] = float(x);
            updateHandles();
            emit valuesChanging(values());
        });
    };
    changed(m_inputBlack, InputBlackValue, m_inputWhite, 0.01);
    changed(m_inputWhite, InputWhiteValue, m_inputBlack, -0.01);
    changed(m_outputBlack, OutputBlackValue, m_outputWhite, 0.01);
    changed(m_outputWhite, OutputWhiteValue, m_outputBlack, -0.01);
    changed(m_outputGamma, OutputGammaValue, nullptr, 0.0);
}

float LevelsEditor::entry(Quantity quantity, int channel) const
{
    // value() leaves the table unchanged when the channel has no entry, where operator[] would
    // insert a zero; for input white or gamma that would differ from the default.
    return m_tables[quantity].value(channel, levelsEditorDefaults[quantity]);
}

double LevelsEditor::sceneWidth() const
{
    return m_scene->width();
}

double LevelsEditor::handleX(LevelsEditorHandle::Role role) const
{
    // The handles have no parent item, so pos() is already in scene coordinates. This is where the
    // handle stands now, which during a drag may run ahead of the table.
    return m_handles[role]->pos().x();
}

double LevelsEditor::valueX(double value) const
{
    // Maps 0 to 1 onto the row between margins of 5 at both ends. In a scene 240 wide, 0 gives 5,
    // 0.5 gives 120 and 1 gives 235. handleMoved() does the inverse with the same margins, so
    // change both together.
    return 5.0 + value * (m_scene->width() - 10.0);
}

double LevelsEditor::inputRowY() const
{
    // The 10 is the strip that the background leaves free at the bottom of the scene, and the row
    // lies 5 above that. A height of 198 gives 183; the cast keeps the row on a whole pixel.
    return int(m_scene->height() - 10.0 - 5.0);
}

// Places the handles from the tables for the current channel. Gamma comes last because its place
// depends on where the input black and white handles have just been put.
void LevelsEditor::updateHandles()
{
    const struct {
        LevelsEditorHandle::Role role;
        Quantity quantity;
        double y;
    } placements[4] = {{LevelsEditorHandle::InputBlack, InputBlackValue, inputRowY()},
                       {LevelsEditorHandle::InputWhite, InputWhiteValue, inputRowY()},
                       {LevelsEditorHandle::OutputBlack, OutputBlackValue, 10.0},
                       {LevelsEditorHandle::OutputWhite, OutputWhiteValue, 10.0}};
    for (const auto &placement : placements) {
        LevelsEditorHandle *handle = m_handles[placement.role];
        // With this flag off, setPos() does not send the item its scene position notification, so
        // a handle is not told of moves the editor makes itself. It has to be on again afterwards
        // for drags to be noticed.
        handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
        handle->setPos(valueX(double(entry(placement.quantity, m_channel))), placement.y);
        handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
    }
    placeGammaHandle();
}

void LevelsEditor::placeGammaHandle()
{
    const double black = handleX(LevelsEditorHandle::InputBlack);
    // Measured between whole pixels, in the same way as in handleMoved(), so that a gamma read
    // from a position leads back to that position.
    const double distance = std::abs(int(handleX(LevelsEditorHandle::InputWhite)) - int(black));
    const double gamma = double(entry(OutputGammaValue, m_channel));
    // The handle's share of the way from black to white, in two straight pieces that meet at 0.5
    // for gamma 1. Gamma 5 gives 0, gamma 2 gives 0.375, gamma 0.5 gives 0.75 and gamma 0.01 gives
    // 0.995. handleMoved() holds the inverse formulas.
    const double f = gamma >= 1.0 ? (1.25 - 0.25 * gamma) * 0.5 : 1.0 - 0.5 * gamma;
    LevelsEditorHandle *handle = m_handles[LevelsEditorHandle::Gamma];
    handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, false);
    handle->setPos(black + f * distance, inputRowY());
    handle->setFlag(QGraphicsItem::ItemSendsScenePositionChanges, true);
}

void LevelsEditor::updateSpinners()
{
    // The fields are silenced while they are filled. Otherwise each setValue() could run the
    // valueChanged handler, which writes to the table and emits valuesChanging for something the
    // user did not edit.
    DoubleSpinBox *const inputs[5] = {m_inputBlack, m_inputWhite, m_outputGamma, m_outputBlack, m_outputWhite};
    for (DoubleSpinBox *input : inputs)
        input->blockSignals(true);
    // The limits come before the values: those left from the previous channel or map could
    // otherwise clamp the new numbers.
    updateInputLimits();
    for (int i = 0; i < 5; ++i)
        inputs[i]->setValue(double(entry(static_cast<Quantity>(i), m_channel)));
    for (DoubleSpinBox *input : inputs)
        input->blockSignals(false);
}

// The partner limits follow the values shown, so an input never offers a number its own value
// table contradicts (a black point at or above the white point).
void LevelsEditor::updateInputLimits()
{
    const double inputBlack = double(entry(InputBlackValue, m_channel));
    const double inputWhite = double(entry(InputWhiteValue, m_channel));
    const double outputBlack = double(entry(OutputBlackValue, m_channel));
    const double outputWhite = double(entry(OutputWhiteValue, m_channel));
    // Opens the shared limits fully first. If a stored pair is equal or crossed, such as black 0.7
    // and white 0.3, they stay open and both numbers can be shown as stored.
    m_inputBlack->setMaximum(1.0);
    m_inputWhite->setMinimum(0.0);
    m_outputBlack->setMaximum(1.0);
    m_outputWhite->setMinimum(0.0);
    // Keeps the two fields a step of 0.01 apart. With black 0.2 and white 0.8, black may go up to
    // 0.79 and white down to 0.21.
    if (inputBlack < inputWhite) {
        m_inputBlack->setMaximum(inputWhite - 0.01);
        m_inputWhite->setMinimum(inputBlack + 0.01);
    }
    if (outputBlack < outputWhite) {
        m_outputBlack->setMaximum(outputWhite - 0.01);
        m_outputWhite->setMinimum(outputBlack + 0.01);
    }
}

void LevelsEditor::handleMoved(LevelsEditorHandle::Role role, QPointF pos)
{
    // While this is set, setValues() ignores incoming maps, so a value coming back from outside
    // cannot move the handle under the mouse. handleReleased() clears it.
    m_dragging = true;
    const double row = role == LevelsEditorHandle::OutputBlack || role == LevelsEditorHandle::OutputWhite ? 10.0
                                                                                                          : inputRowY();
    const double span = QLineF(QPointF(5.0, row), QPointF(m_scene->width() - 5.0, row)).length();
    // The inverse of valueX(): in a scene 240 wide, x = 120 is 115 along a span of 230, so v is
    // 0.5. A length has no sign, so this relies on pos.x() being at or right of 5, the row's left
    // end. A scene with no room between the margins gives 0.
    const double v = span > 0.0 ? QLineF(QPointF(5.0, row), QPointF(pos.x(), row)).length() / span : 0.0;
    switch (role) {
    case LevelsEditorHandle::InputWhite:
        // Setting the field may run its own handler, which writes the field's number to the table.
        // The line after it then stores the dragged value, so the table ends with that, whatever
        // the field's limits made of it. The other black and white cases keep the same order.
        m_inputWhite->setValue(v);
        m_tables[InputWhiteValue][m_channel] = float(v);
        break;
    case LevelsEditorHandle::InputBlack:
        m_inputBlack->setValue(v);
        m_tables[InputBlackValue][m_channel] = float(v);
        break;
    case LevelsEditorHandle::OutputWhite:
        m_outputWhite->setValue(v);
        m_tables[OutputWhiteValue][m_channel] = float(v);
        placeGammaHandle();
        break;
    case LevelsEditorHandle::OutputBlack:
        m_outputBlack->setValue(v);
        m_tables[OutputBlackValue][m_channel] = float(v);
        placeGammaHandle();
        break;
    case LevelsEditorHandle::Gamma: {
        const double black = handleX(LevelsEditorHandle::InputBlack);
        const double distance = std::abs(int(handleX(LevelsEditorHandle::InputWhite)) - int(black));
        // Black and white on the same pixel leave no room to read a gamma from: keep the one there is.
        if (distance >= 1.0) {
            const double t = (pos.x() - black) / distance;
            // The inverse of the curve in placeGammaHandle(). With black at 55 and white at 155, a
            // handle at 80 gives t = 0.25 and gamma 3, and one at 130 gives t = 0.75 and gamma
            // 0.5. Both pieces give 1 at the middle.
            const double gamma = t <= 0.5 ? 5.0 - 8.0 * t : 2.0 - 2.0 * t;
            // At t = 1 the formula yields 0, which is raised to 0.01; a position left of black
            // would yield more than 5 and is cut to 5.
            m_tables[OutputGammaValue][m_channel] =
                float(std::min(levelsEditorMaximumGamma, std::max(levelsEditorMinimumGamma, gamma)));
        }
        m_outputGamma->setValue(double(entry(OutputGammaValue, m_channel)));
        break;
    }
    }
    // Sent once the table holds the dragged value, so listeners end with that and not with a map
    // the field's handler may have sent before it.
    emit valuesChanging(values());
}

void LevelsEditor::handleReleased()
{
    // Cleared before the signal, so that a listener answering valuesChanged with setValues() is
    // heard.
    m_dragging = false;
    emit valuesChanged(values());
}

void LevelsEditor::selectChannel(Channel channel)
{
    // Choosing the channel already shown emits nothing and refreshes nothing, which is why
    // setValues() handles that case itself.
    if (channel == m_channel)
        return;
    // Has to be set first, since the two refreshes and values() all read it.
    m_channel = channel;
    m_glGraph->setMode(channel);
    // The eye-droppers can be started only while the "all" channel is shown.
    m_pickBlack->setEnabled(channel == All);
    m_pickWhite->setEnabled(channel == All);
    updateHandles();
    updateSpinners();
    // The channel shown is part of the map as "channelView", so switching it counts as a finished
    // change. When the switch comes from setValues(), the block there holds this signal back.
    emit valuesChanged(values());
}

void LevelsEditor::setChannel(LevelsEditor::Channel newChannel)
{
    // Only the four channels have value tables and a "channelView" text.
    if (newChannel < All || newChannel > Blue) {
        LOG_WARNING("ui_levels-editor") << QStringLiteral("LevelsEditor::setChannel() ignores channel") << int(newChannel);
        return;
    }
    selectChannel(newChannel);
}

void LevelsEditor::setValues(const QVariantMap &map)
{
    if (m_dragging)
        return;
    // Blocks the editor's own signals only; the fields and handles are silenced separately by
    // updateSpinners() and updateHandles(). The earlier state is put back at the end, so a block
    // set by the caller survives.
    const bool wasBlocked = blockSignals(true);
    const QString view = map.value(QStringLiteral("channelView")).toString();
    // An absent or unknown "channelView" leaves the choice at All.
    Channel channel = All;
    for (int i = 1; i < 4; ++i)
        if (view == QLatin1String(levelsEditorChannelNames[i]))
            channel = static_cast<Channel>(i);
    for (int q = 0; q < 5; ++q) {
        const QVariantMap perChannel = map.value(QLatin1String(levelsEditorKeys[q])).toMap();
        for (int c = 0; c < 4; ++c) {
            bool ok = false;
            // A missing entry or one that is not a number clears ok and, like an infinity or NaN,
            // falls back to the default, so each table ends up with four finite values.
            float value = perChannel.value(QLatin1String(levelsEditorChannelNames[c])).toFloat(&ok);
            if (!ok || !std::isfinite(value))
                value = levelsEditorDefaults[q];
            // Gamma alone is brought into range: a stored 9 becomes 5. The other quantities are
            // kept as given.
            if (q == OutputGammaValue)
                value = float(std::min(levelsEditorMaximumGamma, std::max(levelsEditorMinimumGamma, double(value))));
            m_tables[q][c] = value;
        }
    }
    // selectChannel() would return early for an unchanged channel, so the handles are refreshed
    // here to show the new tables.
    if (channel == m_channel)
        updateHandles();
    else
        setChannel(channel);
    m_channelButtons[channel]->setChecked(true);
    // Needed even though selectChannel() also does this, because the branch for an unchanged
    // channel has refreshed only the handles.
    updateSpinners();
    blockSignals(wasBlocked);
}

// Writes out all five quantities for all four channels, with defaults where a table has no entry,
// so a reader finds a complete map even before setValues() has run.
QVariantMap LevelsEditor::values() const
{
    QVariantMap map;
    map.insert(QStringLiteral("channelView"), QLatin1String(levelsEditorChannelNames[m_channel]));
    for (int q = 0; q < 5; ++q) {
        QVariantMap perChannel;
        for (int c = 0; c < 4; ++c)
            perChannel.insert(QLatin1String(levelsEditorChannelNames[c]), entry(static_cast<Quantity>(q), c));
        map.insert(QLatin1String(levelsEditorKeys[q]), perChannel);
    }
    return map;
}

void LevelsEditor::updateHistogram(std::shared_ptr<QOpenGLTexture> texture)
{
    m_glGraph->setTexture(std::move(texture));
}

void LevelsEditor::uiTextureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture)
{
    // The widget carries the identity of its effect and property as dynamic properties set from
    // outside. A texture meant for another effect or property leaves the histogram as it is.
    if (property("effect-id") != QVariant::fromValue(effectId)
        || property("effect-property") != QVariant::fromValue(propertyName))
        return;
    updateHistogram(std::move(texture));
}

void LevelsEditor::pickPoint(Point point)
{
    emit pickingColor();
    // Only the newest eye-dropper is kept; an earlier one has finished or is replaced by this pick.
    if (m_eyeDropper)
        m_eyeDropper->deleteLater();
    // The pick is opened before the eye-dropper starts and closes in one of two ways:
    // applyPickedColor() accepts it, or the rejected handler cancels it. Both uncheck the button
    // and emit pickedColor, the counterpart of the pickingColor sent above.
    m_pickEdit.open();
    m_eyeDropper = new ColorExplorer;
    TransientWindow::keepAbove(m_eyeDropper, this);
    QPushButton *button = point == BlackPoint ? m_pickBlack : m_pickWhite;
    connect(m_eyeDropper.data(), &ColorExplorer::colorChanged, this,
            [this, point](QColor color) { applyPickedColor(point, color); });
    connect(m_eyeDropper.data(), &QDialog::rejected, this, [this, button]() {
        button->setChecked(false);
        m_pickEdit.cancel();
        emit pickedColor();
    });
    // Started last, with both outcomes already connected, so that no result can be missed.
    m_eyeDropper->start();
}

void LevelsEditor::applyPickedColor(Point point, const QColor &color)
{
    QPushButton *button = point == BlackPoint ? m_pickBlack : m_pickWhite;
    button->setChecked(false);
    const QColor rgb = color.toRgb();
    // The weights add up to 1, so the result stays within 0 to 1: a mid grey of 0.5 gives 0.5,
    // pure red 0.21 and pure green 0.72.
    float luminance = float(0.21 * rgb.redF() + 0.72 * rgb.greenF() + 0.07 * rgb.blueF());
    if (point == BlackPoint) {
        const float white = entry(InputWhiteValue, m_channel);
        // A colour brighter than the white point is pulled just below it: with white at 0.4, pure
        // green gives 0.39 instead of 0.72. The floor of 0 matters when white itself is below
        // 0.01.
        if (luminance > white)
            luminance = white - 0.01f;
        m_tables[InputBlackValue][m_channel] = std::max(0.0f, luminance);
    } else {
        const float black = entry(InputBlackValue, m_channel);
        // The mirror case: with black at 0.3, pure red at 0.21 becomes 0.31. The cap of 1 matters
        // when black is above 0.99.
        if (luminance < black)
            luminance = black + 0.01f;
        m_tables[InputWhiteValue][m_channel] = std::min(1.0f, luminance);
    }
    updateHandles();
    updateSpinners();
    // Comes after the table is written, since the whole map is the value accepted. The fields were
    // filled with their signals blocked, so the result goes out through m_pickEdit.
    m_pickEdit.accept(values());
    emit pickedColor();
}

void LevelsEditor::fitGraph()
{
    m_graphicsView->resize(m_containerGraphs->size());
    // The scene takes its new size before the lines below, which all measure from it. The handles
    // are then placed again from the tables, so resizing moves them without altering a value.
    m_scene->setSceneRect(0, 0, m_containerGraphs->width(), m_containerGraphs->height());
    m_disabledOverlay->setRect(m_scene->sceneRect());
    m_background->setRect(QRectF(0, 0, m_scene->width(), m_scene->height() - 10.0));
    updateHandles();
}

bool LevelsEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_graphicsView->viewport() && event->type() == QEvent::Wheel) {
        // Returning true keeps the view from scrolling its scene, and leaving the event ignored
        // lets Qt offer it to the parent widgets, so a surrounding scroll area can still scroll.
        event->ignore();
        return true;
    }
    // The filter is installed in buildForm(), before the scene is created, hence the check for
    // m_scene.
    if (watched == m_containerGraphs && event->type() == QEvent::Resize && m_scene)
        fitGraph();
    return QWidget::eventFilter(watched, event);
}

void LevelsEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGraph();
}

void LevelsEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The overlay is created at the end of the constructor, so an earlier change finds it null;
    // the constructor sets its first visibility itself.
    if (event->type() == QEvent::EnabledChange && m_disabledOverlay)
        m_disabledOverlay->setVisible(!isEnabled());
}
