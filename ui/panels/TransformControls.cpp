/*
 * Builds a panel of blending and transform controls and binds it in both directions to the
 * selected layer. A widget signal reaches a slot, which converts percent to the layer's units
 * where needed and pushes an undo command; the layer's stateChanged signal runs
 * updateLayerProperties, which writes the layer's values back with the widgets' signals blocked.
 * Slots that change one half of a pair read the other half from the layer. Row visibility follows
 * the layer's type, and resets group several pushes into one undo step. setProject has to come
 * before updateSelectedLayer, which does not fill the panel without a project.
 */
#include "ui/panels/TransformControls.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/commands/LayerMultiPropertyChange.h"
#include "ui/panels/PanelResources.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/AlphaSliderSpinBox.h"
#include "ui/widgets/BlendModePicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/PositionOrigin.h"
#include "ui/widgets/ToggleButton.h"
#include "ui/widgets/TransientWindow.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <QVector2D>

#include <cmath>

namespace {

const char *const transformControlsLog = "ui_transform-controls";

// Row indexes of the two grids: three blending rows, then five transform rows.
constexpr int blendingRowCount = 3;
// Row numbers run on across both grids, and subtracting blendingRowCount gives the row inside the
// transform grid. Scale is 3 - 3 = 0 there, position 1, anchor 2, rotation 3, and flip 7 - 3 = 4.
// Moving a widget to another grid row in buildForm means changing these constants too.
constexpr int rowColor = 2;
constexpr int rowScale = 3;
constexpr int lastRow = 7;

// Passing null for qaid leaves that property unset, as the color label does. The "type" property
// has the same value for the labels made here, so they can be treated as one kind.
QLabel *makeRowLabel(QWidget *parent, const char *name, const QString &text, const QString &toolTip, const char *qaid)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setToolTip(toolTip);
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    if (qaid)
        label->setProperty("qaid", QString::fromLatin1(qaid));
    return label;
}

// Callers fill this with a braced list by position, so the order of the fields is part of its use.
// In {0, 1000, 100, "w", "%", 10, 0.01, 10} the third number is the initial value and the last
// three are the smart, small and big steps.
struct TransformSpinBoxSetup
{
    double minimum, maximum, initial;
    const char *prefix, *suffix;
    double smartStep, smallStep, bigStep;
};

// The range goes in before the initial value, so that a scale of 100 is set while 0 to 1000
// already holds. A null prefix is skipped, which the rotation box relies on; the suffix has no
// such test, and the callers here pass one.
DoubleSpinBox *makeTransformSpinBox(QWidget *parent, const char *name, const TransformSpinBoxSetup &setup, const QString &toolTip,
                           const char *qaid)
{
    auto *box = new DoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setMinimum(setup.minimum);
    box->setMaximum(setup.maximum);
    box->setValue(setup.initial);
    if (setup.prefix)
        box->setPrefix(QString::fromUtf8(setup.prefix));
    // The rotation suffix "°" takes two bytes in UTF-8, so reading it as Latin-1 would show two
    // characters instead of one.
    box->setSuffix(QString::fromUtf8(setup.suffix));
    box->setSmartStep(setup.smartStep);
    box->setSmallStep(setup.smallStep);
    box->setBigStep(setup.bigStep);
    box->setToolTip(toolTip);
    box->setProperty("qaid", QString::fromLatin1(qaid));
    return box;
}

QPushButton *makeTransformButton(QWidget *parent, const char *name, const QIcon &icon, const QString &toolTip,
                            const char *qaid)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setFlat(true);
    button->setToolTip(toolTip);
    button->setProperty("type", QStringLiteral("tliconbutton"));
    button->setProperty("qaid", QString::fromLatin1(qaid));
    return button;
}

// Passing the container to the layout's constructor installs the layout, so callers reach it
// through container->layout(). That returns a plain QLayout pointer; the static casts to
// QBoxLayout elsewhere hold because this function creates exactly that type, and changing the type
// here would break them.
QWidget *transformContainer(QWidget *parent, const char *name, const char *layoutName, QBoxLayout::Direction direction)
{
    auto *container = new QWidget(parent);
    container->setObjectName(QString::fromLatin1(name));
    auto *layout = new QBoxLayout(direction, container);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    return container;
}

// Blocks a widget's signals for the life of the guard and gives back the state it had.
class TransformSignalBlock
{
public:
    // blockSignals returns the earlier state, which is kept for the destructor. Guards can
    // therefore nest: an inner one finds signals already blocked and leaves them blocked when it
    // ends. The object must not be null and has to outlive the guard.
    explicit TransformSignalBlock(QObject *object) : m_object(object), m_wasBlocked(object->blockSignals(true)) {}
    ~TransformSignalBlock() { m_object->blockSignals(m_wasBlocked); }
    // A copy would restore the signal state a second time, and possibly too early, so guards
    // cannot be copied.
    TransformSignalBlock(const TransformSignalBlock &) = delete;
    TransformSignalBlock &operator=(const TransformSignalBlock &) = delete;

private:
    QObject *m_object;
    bool m_wasBlocked;
};

// Opaque white counts as the untouched color of a solid layer. isLayerClean compares against it
// and both resets write it, so sharing one constant keeps a freshly reset layer clean.
const QColor defaultSolidColor(255, 255, 255, 255);

} // namespace

// The order matters. buildForm creates the widgets that the later steps use, and the origin popup
// has to exist before connectControls connects to it. The event filters go in last because
// eventFilter compares against the labels and moves focus to the blend picker.
TransformControls::TransformControls(QWidget *parent) : LayerPropertyPanel(parent)
{
    LOG_INFO(transformControlsLog) << "TransformControls()";
    registerPanelResources();
    buildForm();
    setFoldable(m_title, m_toggle, m_contents);
    updateLayout();
    // The popup is created without a parent, so Qt's parent ownership does not delete it with the
    // panel; the destructor does that.
    m_originPopup = new PositionOrigin(nullptr);
    TransientWindow::keepAbove(m_originPopup, this);
    connectControls();
    // The panel also filters its own events. That is how a click on its empty area arrives in
    // eventFilter with watched equal to this.
    for (QObject *watched : std::initializer_list<QObject *>{
             this, m_blendMode, m_fillMode, m_labelBlend, m_labelColor, m_labelOpacity, m_labelPosition, m_labelScale,
             m_labelAnchor, m_labelRotation, m_labelFlip})
        watched->installEventFilter(this);
    // Click focus lets the bare panel receive focus from the mouse but keeps it out of the tab
    // order; eventFilter then passes that focus on to the blend picker.
    setFocusPolicy(Qt::ClickFocus);
}

TransformControls::~TransformControls()
{
    LOG_INFO(transformControlsLog) << "~TransformControls()";
    // A pick still open ends while the panel can still follow the layer it changes.
    m_color->acceptPick();
    delete m_originPopup;
}

// Creates the widgets once, for all layer types; updateSelectedLayer later shows or hides rows
// instead of rebuilding them. buildFrame has to run first, because the code after it uses the
// toggle, the reset button and the content layouts. Transform controls sit in grid column 2, with
// the origin button in column 3.
void TransformControls::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TransformControls"));
    setWindowTitle(QStringLiteral("Form"));
    resize(384, 408);
    setProperty("type", QStringLiteral("tltoolwidget"));

    buildFrame(tr("Transform"), "verticalLayout_2", "resetAdjustmentsButton", tr("Reset all transformations"),
               "verticalLayout", "layout");
    m_toggle->setProperty("qaid", QStringLiteral("transform-control__expand"));
    // Without focus, a click on the reset button leaves the keyboard focus on the control that was
    // in use.
    m_resetButton->setFocusPolicy(Qt::NoFocus);
    m_resetButton->setProperty("qaid", QStringLiteral("transform-control__reset"));
    m_contentsLayout->setSpacing(5);

    // Blending section.
    auto *blendControls = new QWidget(m_contentsInner);
    blendControls->setObjectName(QStringLiteral("blendControls"));
    m_blendingGrid = new QGridLayout(blendControls);
    m_blendingGrid->setObjectName(QStringLiteral("blendingControls"));
    // The transform grid gets the same minimum for its label column, which helps the controls of
    // the two separate grids line up.
    m_blendingGrid->setColumnMinimumWidth(0, 70);
    const QString blendTip = tr("The blend mode used for compositing with other layers.");
    m_labelBlend = makeRowLabel(blendControls, "labelBlend", tr("Blending"), blendTip, "transform-control__blending-label");
    m_blendMode = new BlendModePicker(blendControls);
    m_blendMode->setObjectName(QStringLiteral("blendMode"));
    m_blendMode->setSizePolicy(QSizePolicy::Expanding, m_blendMode->sizePolicy().verticalPolicy());
    m_blendMode->setFocusPolicy(Qt::StrongFocus);
    m_blendMode->setToolTip(blendTip);
    m_blendMode->setProperty("qaid", QStringLiteral("transform-control__blending"));
    m_blendingGrid->addWidget(m_labelBlend, 0, 0);
    m_blendingGrid->addWidget(m_blendMode, 0, 1);
    const QString opacityTip = tr("The opacity of the layer.");
    m_labelOpacity = makeRowLabel(blendControls, "labelOpacity", tr("Opacity"), opacityTip, "transform-control__opacity-label");
    m_opacity = new AlphaSliderSpinBox(blendControls);
    m_opacity->setObjectName(QStringLiteral("opacity"));
    m_opacity->setFocusPolicy(Qt::StrongFocus);
    m_opacity->setMinimum(0);
    m_opacity->setMaximum(100);
    m_opacity->setSuffix(QStringLiteral("%"));
    m_opacity->setColor(QColor(60, 60, 60));
    m_opacity->setToolTip(opacityTip);
    m_opacity->setProperty("qaid", QStringLiteral("transform-control__opacity"));
    m_blendingGrid->addWidget(m_labelOpacity, 1, 0);
    m_blendingGrid->addWidget(m_opacity, 1, 1);
    const QString colorTip = tr("The color of the layer.");
    m_labelColor = makeRowLabel(blendControls, "labelColor", tr("Color"), colorTip, nullptr);
    m_color = new ColorPickerWell(blendControls);
    m_color->setObjectName(QStringLiteral("color"));
    m_color->setMinimumHeight(22);
    m_color->setFocusPolicy(Qt::StrongFocus);
    m_color->setToolTip(colorTip);
    m_blendingGrid->addWidget(m_labelColor, 2, 0);
    m_blendingGrid->addWidget(m_color, 2, 1);
    m_innerLayout->addWidget(blendControls);

    m_divider = new QFrame(m_contentsInner);
    m_divider->setObjectName(QStringLiteral("divider"));
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setLineWidth(2);
    m_divider->setProperty("type", QStringLiteral("tltoolwidget-divider"));
    m_innerLayout->addWidget(m_divider);

    // Transform section.
    auto *transformControls = new QWidget(m_contentsInner);
    transformControls->setObjectName(QStringLiteral("transformControls_2"));
    m_transformGrid = new QGridLayout(transformControls);
    m_transformGrid->setObjectName(QStringLiteral("transformControls"));
    m_transformGrid->setColumnMinimumWidth(0, 70);
    m_innerLayout->addWidget(transformControls);

    m_flipContainer = transformContainer(transformControls, "flipContainer", "horizontalLayout_6", QBoxLayout::LeftToRight);
    m_flipVertical =
        makeTransformButton(m_flipContainer, "flipVertical", stateIcon(QStringLiteral(":/images/icon/flip-vertical")),
                            tr("Flip vertical"), "transform-control__flip-vertical");
    m_flipVertical->setCheckable(true);
    m_flipHorizontal = makeTransformButton(m_flipContainer, "flipHorizontal",
                                           stateIcon(QStringLiteral(":/images/icon/flip-horizontal")),
                                           tr("Flip horizontal"), "transform-control__flip-horizontal");
    m_flipHorizontal->setCheckable(true);
    m_flipContainer->layout()->addWidget(m_flipVertical);
    m_flipContainer->layout()->addWidget(m_flipHorizontal);
    static_cast<QBoxLayout *>(m_flipContainer->layout())->addStretch();
    m_transformGrid->addWidget(m_flipContainer, 4, 2);

    m_scaleContainer = transformContainer(transformControls, "scaleContainer", "verticalLayout_5", QBoxLayout::TopToBottom);
    m_scaleContainer->layout()->setSpacing(5);
    m_scaleContainer->layout()->setContentsMargins(0, 0, 0, 6);
    m_fillMode = new DropdownBox(m_scaleContainer);
    m_fillMode->setObjectName(QStringLiteral("fillMode"));
    m_fillMode->setFocusPolicy(Qt::StrongFocus);
    m_fillMode->setProperty("qaid", QStringLiteral("transform-control__scale-mode"));
    m_scaleContainer->layout()->addWidget(m_fillMode);
    m_scaleXY = transformContainer(m_scaleContainer, "scaleXY", "horizontalLayout_2", QBoxLayout::LeftToRight);
    m_scaleXY->layout()->setSpacing(0);
    m_scaleXY->layout()->setContentsMargins(0, 1, 0, 0);
    m_scaleX = makeTransformSpinBox(m_scaleXY, "scaleX", {0, 1000, 100, "w", "%", 10, 0.01, 10}, tr("The width of the layer."),
                           "transform-controls__x-scale");
    m_scaleLock = new QToolButton(m_scaleXY);
    m_scaleLock->setObjectName(QStringLiteral("scaleLock"));
    m_scaleLock->setStyleSheet(QStringLiteral("padding-left:0; padding-right:0;"));
    m_scaleLock->setIcon(stateIcon(QStringLiteral(":/images/icon/linked")));
    m_scaleLock->setCheckable(true);
    m_scaleLock->setChecked(true);
    m_scaleLock->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    m_scaleLock->setProperty("qaid", QStringLiteral("transform-controls__scale-lock"));
    m_scaleY = makeTransformSpinBox(m_scaleXY, "scaleY", {0, 1000, 100, "h", "%", 10, 0.01, 10}, tr("The height of the layer."),
                           "transform-controls__y-scale");
    m_scaleXY->layout()->addWidget(m_scaleX);
    m_scaleXY->layout()->addWidget(m_scaleLock);
    m_scaleXY->layout()->addWidget(m_scaleY);
    m_scaleContainer->layout()->addWidget(m_scaleXY);
    // The scale row spans columns 2 and 3, so it also takes the width that the origin button uses
    // in the position row.
    m_transformGrid->addWidget(m_scaleContainer, 0, 2, 1, 2);

    m_rotateContainer = transformContainer(transformControls, "rotateContainer", "horizontalLayout_3", QBoxLayout::LeftToRight);
    m_rotate = makeTransformSpinBox(m_rotateContainer, "rotate", {-360, 360, 0, nullptr, "°", 15, 0.01, 10},
                           tr("The rotation of the layer."), "transform-controls__rotation");
    m_rotate->setMinimumWidth(50);
    QIcon clockwise(QStringLiteral(":/images/icon/rotate-cw-normal.png"));
    clockwise.addFile(QStringLiteral(":/images/icon/rotate-cw-disabled.png"), QSize(), QIcon::Disabled);
    m_rotateClockwise = makeTransformButton(m_rotateContainer, "rotateClockwise", clockwise, tr("Rotate 90° clockwise"),
                                       "transform-control__rotation-clockwise");
    QIcon counterClockwise(QStringLiteral(":/images/icon/rotate-ccw-normal.png"));
    counterClockwise.addFile(QStringLiteral(":/images/icon/rotate-ccw-disabled.png"), QSize(), QIcon::Disabled);
    m_rotateCounterClockwise = makeTransformButton(m_rotateContainer, "rotateCounterClockwise", counterClockwise,
                                              tr("Rotate 90° counter-clockwise"),
                                              "transform-control__rotation-counter-clockwise");
    m_rotateContainer->layout()->addWidget(m_rotate);
    m_rotateContainer->layout()->addWidget(m_rotateClockwise);
    m_rotateContainer->layout()->addWidget(m_rotateCounterClockwise);
    static_cast<QBoxLayout *>(m_rotateContainer->layout())->addStretch();
    m_transformGrid->addWidget(m_rotateContainer, 3, 2);

    m_anchorContainer = transformContainer(transformControls, "anchorContainer", "horizontalLayout_4", QBoxLayout::LeftToRight);
    m_anchorX = makeTransformSpinBox(m_anchorContainer, "anchorX", {-100, 100, 0, "x", "%", 10, 0.01, 10},
                            tr("The x position of the layer’s anchor."), "transform-controls__x-anchor");
    m_anchorY = makeTransformSpinBox(m_anchorContainer, "anchorY", {-100, 100, 0, "y", "%", 10, 0.01, 10},
                            tr("The y position of the layer’s anchor."), "transform-controls__y-anchor");
    m_anchorContainer->layout()->addWidget(m_anchorX);
    m_anchorContainer->layout()->addWidget(m_anchorY);
    m_transformGrid->addWidget(m_anchorContainer, 2, 2);

    m_labelScaleContainer = transformContainer(transformControls, "labelScaleContainer", "verticalLayout_6", QBoxLayout::TopToBottom);
    m_labelScaleContainer->layout()->setSpacing(0);
    m_labelScale = makeRowLabel(m_labelScaleContainer, "labelScale", tr("Scale"), tr("The scale of the layer."),
                             "transform-controls__scale-label");
    static_cast<QBoxLayout *>(m_labelScaleContainer->layout())->addWidget(m_labelScale, 0, Qt::AlignLeft | Qt::AlignTop);
    m_transformGrid->addWidget(m_labelScaleContainer, 0, 0);

    m_positionContainer = transformContainer(transformControls, "positionContainer", "horizontalLayout", QBoxLayout::LeftToRight);
    m_translateContainer = transformContainer(m_positionContainer, "translateContainer", "horizontalLayout_7", QBoxLayout::LeftToRight);
    m_translateX = makeTransformSpinBox(m_translateContainer, "translateX", {-9999, 9999, 0, "x", "%", 10, 0.01, 10},
                               tr("The x position of the layer’s origin."), "transform-controls__x-position");
    m_translateY = makeTransformSpinBox(m_translateContainer, "translateY", {-9999, 9999, 0, "y", "%", 10, 0.01, 10},
                               tr("The y position of the layer’s origin."), "transform-controls__y-position");
    m_translateContainer->layout()->addWidget(m_translateX);
    m_translateContainer->layout()->addWidget(m_translateY);
    m_positionContainer->layout()->addWidget(m_translateContainer);
    m_transformGrid->addWidget(m_positionContainer, 1, 2);

    m_origin = new QPushButton(transformControls);
    m_origin->setObjectName(QStringLiteral("origin"));
    m_origin->setFocusPolicy(Qt::StrongFocus);
    m_origin->setIcon(stateIcon(QStringLiteral(":/images/icon/origin-middlecenter")));
    m_origin->setIconSize(QSize(16, 16));
    m_origin->setCheckable(false);
    m_origin->setAutoExclusive(false);
    m_origin->setToolTip(tr("Position from top left of canvas"));
    m_origin->setProperty("type", QStringLiteral("tlsquarebutton-origin"));
    m_origin->setProperty("qaid", QStringLiteral("transform-control__origin"));
    m_originGroup = new QButtonGroup(this);
    m_originGroup->setObjectName(QStringLiteral("originGroup"));
    m_originGroup->addButton(m_origin);
    m_transformGrid->addWidget(m_origin, 1, 3);

    m_labelAnchor = makeRowLabel(transformControls, "labelAnchor", tr("Anchor"), tr("The position of the layer’s anchor."),
                              "transform-controls__anchor-label");
    m_labelRotation = makeRowLabel(transformControls, "labelRotation", tr("Rotation"), tr("The rotation of the layer."),
                                "transform-control__rotation-label");
    m_labelFlip = makeRowLabel(transformControls, "labelFlip", tr("Flip"), tr("The mirror/flip of the layer."),
                            "transform-controls__flip-label");
    m_labelPosition = makeRowLabel(transformControls, "labelPosition", tr("Position"),
                                tr("The relative position of the layer’s origin."), "transform-controls__position-label");
    m_transformGrid->addWidget(m_labelAnchor, 2, 0);
    m_transformGrid->addWidget(m_labelRotation, 3, 0);
    m_transformGrid->addWidget(m_labelFlip, 4, 0);
    m_transformGrid->addWidget(m_labelPosition, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);

    // The keys are the integers that updateLayerProperties takes from the image layer's fill mode
    // and that fillModeChanged pushes back, so they have to match that enum. QMap sorts by key:
    // walking it gives 0, 1, 2, whatever the order of the inserts.
    QMap<QVariant, QString> fillModes;
    fillModes.insert(0, tr("Manual"));
    fillModes.insert(2, tr("Fit to canvas"));
    fillModes.insert(1, tr("Fill canvas"));
    m_fillMode->addOptions(fillModes);
    m_fillMode->setInitialValue(0);
    m_fillMode->setCurrentValue(0);
}

// Signals that also fire when code sets a value, such as valueChanged or toggled, need their
// sender in the block list of updateLayerProperties. The flip and rotate buttons use released,
// which setChecked does not emit, so they are not in that list. A new control has to follow one of
// these two patterns.
void TransformControls::connectControls()
{
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &TransformControls::updateLayout);
    connect(m_resetButton, &QPushButton::released, this, &TransformControls::resetAdjustments);
    connect(m_blendMode, &DropdownBox::valueChanged, this, [this](const QVariant &value) { blendModeChanged(value.toInt()); });
    // The lambda reads m_layer when it is called, not now, so a pick works on whichever layer is
    // selected at that moment.
    editPicks(m_color, "color", [this]() -> Project::Layer * { return m_layer; });
    // The opacity slider reports twice: valueChanging leads to a push with closing false, and
    // valueChanged to a push with closing true.
    connect(m_opacity, &IntSliderSpinBox::valueChanging, this, &TransformControls::opacityChanging);
    connect(m_opacity, &IntSliderSpinBox::valueChanged, this, &TransformControls::opacityChanged);
    connect(m_origin, &QPushButton::pressed, this, &TransformControls::originPressed);
    connect(m_origin, &QPushButton::released, this, &TransformControls::originReleased);
    connect(m_originPopup, &PositionOrigin::originChanged, this,
            [this](Project::Layer::OriginPoint origin) { originChanged(int(origin)); });
    connect(m_translateX, &DoubleSpinBox::valueChanged, this, &TransformControls::translateXChanged);
    connect(m_translateY, &DoubleSpinBox::valueChanged, this, &TransformControls::translateYChanged);
    connect(m_fillMode, &DropdownBox::valueChanged, this, [this](const QVariant &value) { fillModeChanged(value.toInt()); });
    connect(m_scaleX, &DoubleSpinBox::valueChanged, this, &TransformControls::scaleXChanged);
    connect(m_scaleY, &DoubleSpinBox::valueChanged, this, &TransformControls::scaleYChanged);
    connect(m_scaleLock, &QToolButton::toggled, this, &TransformControls::scaleLockToggled);
    connect(m_anchorX, &DoubleSpinBox::valueChanged, this, &TransformControls::anchorXChanged);
    connect(m_anchorY, &DoubleSpinBox::valueChanged, this, &TransformControls::anchorYChanged);
    connect(m_rotateClockwise, &QPushButton::released, this, &TransformControls::rotateClockwise);
    connect(m_rotateCounterClockwise, &QPushButton::released, this, &TransformControls::rotateCounterClockwise);
    connect(m_rotate, &DoubleSpinBox::valueChanged, this, &TransformControls::rotationChanged);
    connect(m_flipHorizontal, &QPushButton::released, this, &TransformControls::flipHToggled);
    connect(m_flipVertical, &QPushButton::released, this, &TransformControls::flipVToggled);
}

// Stores the pointer and refreshes nothing. While it is null, updateSelectedLayer stops before
// filling the panel, and the anchor, fill mode and reset code returns without an edit, so the
// project has to be set before the first layer is selected.
void TransformControls::setProject(Project::Project *project)
{
    LOG_INFO(transformControlsLog) << "TransformControls::setProject()";
    m_project = project;
}

// Single-property edits pass through here with the layer that is current at the time of the call.
// Callers give closing as false for values that can arrive in a run, such as typed or stepped
// numbers, and true for one-off choices, such as a blend mode, a flip or a reset.
void TransformControls::pushProperty(const char *property, const QVariant &value, bool closing)
{
    pushLayerProperty(m_layer, property, value, closing);
}

// Moves the panel from one layer to another: ends an open pick, drops the old connection, stores
// the new pointer, picks the rows for the layer's type, fills the widgets and connects. Selecting
// the current layer again does nothing, so no second connection is made. With null the panel lets
// go of the old layer and returns, leaving its rows and values as they were.
void TransformControls::updateSelectedLayer(Project::Layer *newLayer)
{
    if (newLayer == m_layer.data())
        return;
    LOG_INFO(transformControlsLog) << "TransformControls::updateSelectedLayer()"
                          << (newLayer ? newLayer->name() : QStringLiteral("(none)"));
    // A pick still open ends on the layer it began on.
    m_color->acceptPick();
    // Without this, a layer that is no longer selected would still trigger refreshes, and going
    // from A to B and back to A would leave A connected twice. The pointer is null if the old
    // layer has been destroyed, and Qt has then removed the connection itself.
    if (m_layer)
        disconnect(m_layer, &Project::Layer::stateChanged, this, &TransformControls::updateLayerProperties);
    m_layer = newLayer;
    if (!m_layer || !m_project)
        return;
    const Project::Layer::LayerType type = m_layer->type();
    setRowVisible(rowColor, type == Project::Layer::Solid);
    // An image layer gets rows 3 to 7, a text layer rows 4 to 7 because the scale row is for
    // images, and other types get none of them. The color row appears for solid layers alone.
    const bool transformable = type == Project::Layer::Image || type == Project::Layer::Text;
    for (int row = rowScale; row <= lastRow; ++row)
        setRowVisible(row, transformable && (row != rowScale || type == Project::Layer::Image));
    m_divider->setVisible(transformable);
    updateLayerProperties();
    connect(m_layer, &Project::Layer::stateChanged, this, &TransformControls::updateLayerProperties);
}

void TransformControls::setRowVisible(int rowIndex, bool visible)
{
    if (visible)
        showRow(rowIndex);
    else
        hideRow(rowIndex);
}

// Copies the layer's state into the widgets, on selection and again after each stateChanged
// signal. It must not cause edits: with signals live, undoing a rotation would set the rotation
// box, whose valueChanged would push a new command while the undo is still running. The guards
// last until the function returns.
void TransformControls::updateLayerProperties()
{
    if (!m_layer)
        return;
    LOG_INFO(transformControlsLog) << "TransformControls::updateLayerProperties()";
    Project::Layer *layer = m_layer;
    TransformSignalBlock blocks[] = {TransformSignalBlock(m_blendMode), TransformSignalBlock(m_color),      TransformSignalBlock(m_opacity),
                            TransformSignalBlock(m_translateX), TransformSignalBlock(m_translateY), TransformSignalBlock(m_fillMode),
                            TransformSignalBlock(m_scaleX),    TransformSignalBlock(m_scaleY),     TransformSignalBlock(m_scaleLock),
                            TransformSignalBlock(m_anchorX),   TransformSignalBlock(m_anchorY),    TransformSignalBlock(m_rotate)};
    Q_UNUSED(blocks)

    m_blendMode->setCurrentValue(int(layer->blendMode()));
    // The layer keeps opacity as a fraction and the slider shows whole percent, so 0.5 becomes 50.
    m_opacity->setValue(int(layer->opacity() * 100.0f));
    // The names follow the integer value of the origin point, row by row through a three by three
    // square. Value 5 is row 5 / 3 = 1 and column 5 % 3 = 2, "middleright". pushAnchor splits the
    // number in the same way, so the order here and there has to agree. A value outside 0 to 8
    // gives an empty icon.
    static const char *const originNames[] = {"topleft",    "topcenter",  "topright",     "middleleft",  "middlecenter",
                                              "middleright", "bottomleft", "bottomcenter", "bottomright"};
    const int origin = int(layer->originPoint());
    m_origin->setIcon(origin >= 0 && origin <= 8
                          ? QIcon(QStringLiteral(":/images/icon/origin-%1-normal.png").arg(QLatin1String(originNames[origin])))
                          : QIcon());
    // Position is stored as a fraction and shown in percent, so 0.25 appears as 25. The anchor
    // below is already stored in percent and goes in unscaled.
    m_translateX->setValue(layer->translate().x() * 100.0f);
    m_translateY->setValue(layer->translate().y() * 100.0f);
    m_originPopup->setOrigin(layer->originPoint());
    m_anchorX->setValue(layer->anchor().x());
    m_anchorY->setValue(layer->anchor().y());
    // Starts from the state for layers without a fill mode, Manual and disabled; the image branch
    // below then overrides both.
    m_fillMode->setCurrentValue(0);
    m_fillMode->setEnabled(false);
    m_scaleX->setValue(layer->scale().x() * 100.0);
    m_scaleY->setValue(layer->scale().y() * 100.0);
    m_scaleLock->setChecked(layer->scaleLocked());
    m_rotate->setValue(layer->rotation());
    m_flipHorizontal->setChecked(layer->flips().testFlag(Project::Layer::FlipMode_Horizontal));
    m_flipVertical->setChecked(layer->flips().testFlag(Project::Layer::FlipMode_Vertical));
    if (auto *image = qobject_cast<Project::ImageLayer *>(layer)) {
        m_fillMode->setCurrentValue(int(image->fillMode()));
        m_fillMode->setEnabled(true);
        // The width and height boxes are shown for Manual alone; in the other two modes they are
        // hidden.
        m_scaleXY->setVisible(image->fillMode() == Project::ImageLayer::Manual);
    } else if (m_scaleXY->isHidden()) {
        m_scaleXY->show();
    }
    if (auto *solid = qobject_cast<Project::SolidLayer *>(layer)) {
        // The well is set when the color differs, so a refresh caused by some other property
        // leaves it alone.
        if (m_color->color() != solid->color())
            m_color->setColor(solid->color());
    }
    // A locked or invisible layer disables the whole panel. The reset button below may still be
    // marked enabled, but Qt keeps a child inactive while its parent is disabled.
    setEnabled(!layer->locked() && layer->visible());
    m_resetButton->setEnabled(!isLayerClean());
}

// Tells whether a reset would change nothing. The values tested here have to stay in step with
// those pushed by resetAdjustments: a property that is reset but not tested could leave the reset
// button disabled although there is something to undo. Without a layer it returns false, so that
// answer alone does not mean that a layer exists.
bool TransformControls::isLayerClean()
{
    if (!m_layer)
        return false;
    Project::Layer *layer = m_layer;
    if (layer->blendMode() != Project::Layer::BlendMode_Normal || layer->opacity() != 1.0f
        || layer->originPoint() != Project::Layer::MiddleCenter || layer->translate() != QVector2D(0.0f, 0.0f)
        || layer->scale() != QVector2D(1.0f, 1.0f) || !layer->scaleLocked()
        || std::abs(layer->anchor().x()) > 1e-12 || std::abs(layer->anchor().y()) > 1e-12
        || layer->rotation() != 0.0f || layer->flips() != Project::Layer::FlipMode_None)
        return false;
    // Type-specific defaults come last: a solid layer must also have the default color and an
    // image the Manual fill mode. Other types, such as text, are clean once the common tests pass.
    if (auto *solid = qobject_cast<Project::SolidLayer *>(layer))
        return solid->color() == defaultSolidColor;
    if (auto *image = qobject_cast<Project::ImageLayer *>(layer))
        return image->fillMode() == Project::ImageLayer::Manual;
    return true;
}

// Maps the running row number to a grid: below 3 it is a blending row, otherwise a transform row,
// so 5 means row 2 of the transform grid, the anchor. Cells may be empty, as column 1 of the
// transform grid is, which is why the item is tested for null.
void TransformControls::showRow(int rowIndex)
{
    QGridLayout *grid = rowIndex < blendingRowCount ? m_blendingGrid : m_transformGrid;
    const int row = rowIndex < blendingRowCount ? rowIndex : rowIndex - blendingRowCount;
    for (int column = 0; column < grid->columnCount(); ++column) {
        if (QLayoutItem *item = grid->itemAtPosition(row, column)) {
            if (item->widget())
                item->widget()->show();
        }
    }
    // One shown widget in the transform grid is enough to bring back the gap between the sections.
    // isHidden is used instead of isVisible because isVisible is also false while the panel itself
    // is not on screen, for instance when it is folded.
    for (int i = 0; i < m_transformGrid->count(); ++i) {
        QWidget *widget = m_transformGrid->itemAt(i)->widget();
        if (widget && !widget->isHidden()) {
            m_innerLayout->setSpacing(panelSize(0.5));
            break;
        }
    }
}

// Finds the cells in the same way as showRow, then removes the gap between the sections once the
// transform grid has nothing left to show. For a solid layer that happens when the last of rows 3
// to 7 is hidden.
void TransformControls::hideRow(int rowIndex)
{
    QGridLayout *grid = rowIndex < blendingRowCount ? m_blendingGrid : m_transformGrid;
    const int row = rowIndex < blendingRowCount ? rowIndex : rowIndex - blendingRowCount;
    for (int column = 0; column < grid->columnCount(); ++column) {
        if (QLayoutItem *item = grid->itemAtPosition(row, column)) {
            if (QWidget *widget = item->widget()) {
                // Focus is dropped before hiding, so that a focused widget in the row does not
                // disappear while it still holds it.
                widget->clearFocus();
                widget->hide();
            }
        }
    }
    for (int i = 0; i < m_transformGrid->count(); ++i) {
        QWidget *widget = m_transformGrid->itemAt(i)->widget();
        // One widget still shown means that the transform section is in use, so the spacing stays
        // as it is.
        if (widget && !widget->isHidden())
            return;
    }
    m_innerLayout->setSpacing(0);
}

// Derives margins, gaps and the reset icon's size from panelSize. It runs once at construction and
// again on each style notification, so it sets absolute values and can be repeated without adding
// up.
void TransformControls::updateLayout()
{
    const int inner = panelSize(0.45);
    m_contentsLayout->setContentsMargins(inner, inner, inner, inner);
    m_innerLayout->setContentsMargins(0, panelSize(0.8), 0, panelSize(0.8));
    m_innerLayout->setSpacing(panelSize(0.625));
    for (QGridLayout *grid : {m_blendingGrid, m_transformGrid}) {
        grid->setContentsMargins(panelSize(0.8), panelSize(0.125), panelSize(0.8), panelSize(0.125));
        grid->setSpacing(panelSize(0.375));
    }
    // The scale containers are left out on purpose of layout: they keep the fixed spacings of 5
    // and 0 given in buildForm.
    for (QWidget *container : {m_positionContainer, m_translateContainer, m_anchorContainer, m_rotateContainer,
                               m_flipContainer})
        container->layout()->setSpacing(panelSize(0.375));
    m_resetButton->setIconSize(QSize(panelSize(0.75), panelSize(0.75)));
}

// Makes a press or a focus change activate the panel, and a double click on a row label reset that
// row. Returning true stops the event at this filter. Whatever is not handled here goes on to
// SidePanel::eventFilter.
bool TransformControls::eventFilter(QObject *watched, QEvent *event)
{
    const bool isLabel = watched == m_title || watched == m_labelBlend || watched == m_labelColor
                         || watched == m_labelOpacity || watched == m_labelPosition || watched == m_labelScale
                         || watched == m_labelAnchor || watched == m_labelRotation || watched == m_labelFlip;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        activate();
        // Focus on the bare panel is handed to the blend picker, its first control, and the event
        // ends here.
        if (watched == this) {
            m_blendMode->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Input widgets get their press and focus, so their menus open; labels and the panel do not.
        if (event->type() == QEvent::MouseButtonPress && watched == m_title)
            return SidePanel::eventFilter(watched, event);
        return isLabel;
    // The title is one of the labels but has no row to reset, so its double click goes on to the
    // base class. The other labels pass the event on as well, after their reset.
    case QEvent::MouseButtonDblClick:
        activate();
        if (isLabel && watched != m_title)
            resetRow(watched);
        break;
    default:
        break;
    }
    return SidePanel::eventFilter(watched, event);
}

// Edits.

void TransformControls::blendModeChanged(int newBlendMode)
{
    pushProperty("blendMode", newBlendMode, true);
}

void TransformControls::opacityChanging(int newOpacity)
{
    pushProperty("opacity", float(newOpacity / 100.0f), false);
}

void TransformControls::opacityChanged(int newOpacity)
{
    pushProperty("opacity", float(newOpacity / 100.0f), true);
}

void TransformControls::originChanged(int newOrigin)
{
    // Choosing the origin that the layer already has pushes nothing, which keeps empty steps out
    // of the undo history.
    if (!m_layer || int(m_layer->originPoint()) == newOrigin)
        return;
    pushProperty("originPoint", newOrigin, true);
}

void TransformControls::translateXChanged(double newPos)
{
    // The property holds both coordinates, so the one that did not change is read from the layer.
    // Entering 25 for x while y is 0.1 pushes (0.25, 0.1).
    if (m_layer)
        pushProperty("translate", QVector2D(float(newPos / 100.0), m_layer->translate().y()), false);
}

void TransformControls::translateYChanged(double newPos)
{
    if (m_layer)
        pushProperty("translate", QVector2D(m_layer->translate().x(), float(newPos / 100.0)), false);
}

void TransformControls::fillModeChanged(int newFillMode)
{
    if (!m_layer || !m_project)
        return;
    // The edit goes first, then the width and height boxes are shown for mode 0 and hidden
    // otherwise. Focus is returned to the dropdown, so the keyboard can go on changing the mode.
    pushProperty("fillMode", newFillMode, true);
    m_scaleXY->setVisible(newFillMode == 0);
    m_fillMode->setFocus(Qt::OtherFocusReason);
}

// Pushes a new scale for one axis and, when the lock is on, moves the other axis along. Input is
// in percent and the layer stores factors. With scale (2, 1) and the lock on, entering 300 for x
// gives c = 3, ratio = 2 and other = (3 - 2) / 2 + 1 = 1.5, so the result (3, 1.5) keeps the 2 to
// 1 shape. Without the lock the result would be (3, 1).
void TransformControls::pushScale(bool xAxis, double newScale)
{
    if (!m_layer)
        return;
    const float c = float(newScale / 100.0);
    const float sx = m_layer->scale().x();
    const float sy = m_layer->scale().y();
    if (!m_layer->scaleLocked()) {
        pushProperty("scale", xAxis ? QVector2D(c, sy) : QVector2D(sx, c), false);
        return;
    }
    float ratio = sx / sy;
    // A zero on either axis makes the ratio zero, infinite or not a number. With a ratio of 1 both
    // axes then move by the same amount: from (0, 0.5), setting x to 1 gives y = 1 + 0.5 = 1.5.
    if (!std::isfinite(ratio) || ratio == 0.0f)
        ratio = 1.0f;
    float other = xAxis ? (c - sx) / ratio + sy : (c - sy) * ratio + sx;
    // The derived axis stays within the 0 to 1000 percent of the spin boxes. At either limit the
    // two axes no longer keep their ratio, since the entered value is not adjusted in turn.
    if (other > 10.0f)
        other = 10.0f;
    // Written as a negated comparison so that a value that is not a number also ends as 0; other
    // <= 0 would let it through.
    if (!(other > 0.0f))
        other = 0.0f;
    pushProperty("scale", xAxis ? QVector2D(c, other) : QVector2D(other, c), false);
}

void TransformControls::scaleXChanged(double newScale)
{
    pushScale(true, newScale);
}

void TransformControls::scaleYChanged(double newScale)
{
    pushScale(false, newScale);
}

void TransformControls::scaleLockToggled(bool isNowToggled)
{
    pushProperty("scaleLocked", isNowToggled, true);
}

// Moves the anchor along one axis and shifts the position to go with it. The anchor change in
// percent is scaled, turned by the layer's rotation, weighted by the origin point and converted to
// a fraction of the canvas. For an unrotated, unscaled layer 500 wide on a canvas 1000 wide with a
// middle origin, moving anchor x from 0 to 10 gives d = 10, vx = 10 and k = 0.5, so translate x
// grows by 10 / 100 * 0.5 = 0.05, or 50 canvas units.
void TransformControls::pushAnchor(bool xAxis, double p)
{
    if (!m_layer || !m_project)
        return;
    activate();
    Project::Layer *layer = m_layer;
    // The factor turns degrees into radians, which std::sin and std::cos expect.
    const float theta = layer->rotation() * 0.017453292f;
    const double sine = std::sin(double(theta));
    const double cosine = std::cos(double(theta));
    const QPointF anchor = layer->anchor();
    const double sx = layer->scale().x();
    const double sy = layer->scale().y();
    const double canvasWidth = m_project->width();
    const double canvasHeight = m_project->height();
    double vx;
    double vy;
    if (xAxis) {
        // The change is measured along the layer's own x axis and then split over the canvas axes.
        // Since k below divides by the canvas width, the y part is multiplied by width over height
        // to end up relative to the height. Turned by 90 degrees on a 1000 by 500 canvas, d = 10
        // gives vy = 2 * 10 = 20; with k = 0.5 that is 0.1 of the height, again 50 units.
        const double d = (p - anchor.x()) * sx;
        vx = cosine * d;
        vy = (canvasWidth / canvasHeight) * sine * d;
    } else {
        const double d = (p - anchor.y()) * sy;
        // The same split for the layer's y axis. The sine term is negative because this axis is
        // perpendicular to the other, and the aspect factor is inverted because k divides by the
        // canvas height here.
        vx = -(canvasHeight / canvasWidth) * sine * d;
        vy = cosine * d;
    }
    // The remainder by 3 gives the column and the quotient the row. A left origin halves the x
    // shift, a right one halves and reverses it, and the middle column keeps it whole. Origin 2,
    // top right, turns vx = 10 into -5.
    const int origin = int(layer->originPoint());
    if (origin % 3 == 0)
        vx *= 0.5;
    else if (origin % 3 == 2)
        vx *= -0.5;
    // Top and bottom rows alike: the renderer counts y the same way from either edge.
    if (origin / 3 != 1)
        vy *= 0.5;
    // Size of the layer's content relative to the canvas, along the axis whose anchor is being
    // edited. It applies to both parts of the shift, because both come from that one distance.
    const double k = xAxis ? layer->contentWidth() / canvasWidth : layer->contentHeight() / canvasHeight;
    const QVector2D translate(float(layer->translate().x() + vx / 100.0 * k),
                              float(layer->translate().y() + vy / 100.0 * k));
    const QPointF newAnchor = xAxis ? QPointF(p, anchor.y()) : QPointF(anchor.x(), p);
    // Anchor and position travel in one command, so a single undo restores both. As two commands,
    // undoing once would leave the new anchor with the old position, or the reverse.
    QVariantMap values;
    values.insert(QStringLiteral("anchor"), newAnchor);
    values.insert(QStringLiteral("translate"), translate);
    pushEdit(new Project::Commands::LayerMultiPropertyChange(layer, values, tr("Set %1 properties: Anchor/Position"),
                                                            false));
}

void TransformControls::anchorXChanged(double newPercentage)
{
    pushAnchor(true, newPercentage);
}

void TransformControls::anchorYChanged(double newPercentage)
{
    pushAnchor(false, newPercentage);
}

void TransformControls::rotationChanged(double newRotation)
{
    pushProperty("rotation", newRotation, false);
}

void TransformControls::rotateClockwise()
{
    // Turns from the layer's stored rotation and not from the number shown in the box, so 30
    // becomes 120.
    if (m_layer)
        pushProperty("rotation", m_layer->rotation() + 90.0f, true);
}

void TransformControls::rotateCounterClockwise()
{
    if (m_layer)
        pushProperty("rotation", m_layer->rotation() - 90.0f, true);
}

void TransformControls::flipHToggled()
{
    // Toggles one bit and leaves the other alone: with a horizontal flip set, pressing vertical
    // gives both, and pressing horizontal gives none. The result comes from the layer's flags
    // rather than from the button's checked state, which updateLayerProperties sets from the
    // layer.
    if (m_layer)
        pushProperty("flips", int(m_layer->flips()) ^ int(Project::Layer::FlipMode_Horizontal), true);
}

void TransformControls::flipVToggled()
{
    if (m_layer)
        pushProperty("flips", int(m_layer->flips()) ^ int(Project::Layer::FlipMode_Vertical), true);
}

// Resets.

void TransformControls::resetRow(QObject *label)
{
    // Resets the properties behind one label, as called from the double click in eventFilter. A
    // label that matches no branch changes nothing. Rows with several properties open a macro, so
    // that one undo brings back the whole row.
    if (!m_layer || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    if (label == m_labelBlend) {
        pushProperty("blendMode", 0, true);
    } else if (label == m_labelColor) {
        pushProperty("color", defaultSolidColor, true);
    } else if (label == m_labelOpacity) {
        pushProperty("opacity", 1.0f, true);
    } else if (label == m_labelPosition) {
        stack->beginMacro(tr("Reset position"));
        pushProperty("originPoint", int(Project::Layer::MiddleCenter), true);
        pushProperty("translate", QVector2D(0.0f, 0.0f), true);
        stack->endMacro();
    } else if (label == m_labelScale) {
        stack->beginMacro(tr("Reset scale"));
        // Needs no test of the layer type, because the scale row and its label are shown for image
        // layers alone.
        pushProperty("fillMode", 0, true);
        pushProperty("scale", QVector2D(1.0f, 1.0f), true);
        pushProperty("scaleLocked", true, true);
        stack->endMacro();
    } else if (label == m_labelAnchor) {
        pushProperty("anchor", QPointF(0.0, 0.0), true);
    } else if (label == m_labelRotation) {
        pushProperty("rotation", 0.0f, true);
    } else if (label == m_labelFlip) {
        pushProperty("flips", 0, true);
    }
}

// Returns the selected layer to the state that isLayerClean accepts, as one undo step. A clean
// layer is left out early, which avoids an undo step that changes nothing. No code between
// beginMacro and endMacro may return, since an open macro would swallow the edits that follow.
void TransformControls::resetAdjustments()
{
    LOG_INFO(transformControlsLog) << "TransformControls::resetAdjustments()";
    if (!m_layer || !m_project || isLayerClean())
        return;
    activate();
    const Project::Layer::LayerType type = m_layer->type();
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(tr("Reset adjustments"));
    pushProperty("blendMode", 0, true);
    // Color and fill mode belong to one layer type each, so they are pushed for that type alone;
    // the other properties are reset for every type.
    if (type == Project::Layer::Solid)
        pushProperty("color", defaultSolidColor, true);
    pushProperty("opacity", 1.0f, true);
    pushProperty("originPoint", int(Project::Layer::MiddleCenter), true);
    pushProperty("translate", QVector2D(0.0f, 0.0f), true);
    if (type == Project::Layer::Image)
        pushProperty("fillMode", 0, true);
    pushProperty("scale", QVector2D(1.0f, 1.0f), true);
    pushProperty("scaleLocked", true, true);
    pushProperty("anchor", QPointF(0.0, 0.0), true);
    pushProperty("rotation", 0.0f, true);
    pushProperty("flips", 0, true);
    stack->endMacro();
}

// Notes on press whether the popup was open, because the press itself may already have closed it
// by the time this slot runs. A popup hidden 1 to 99 milliseconds ago therefore still counts as
// open; without that, the release would open it again at once and the button could not close it.
void TransformControls::originPressed()
{
    if (m_originPopup->isVisible()
        || (m_originPopup->msecsSinceHidden() > 0 && m_originPopup->msecsSinceHidden() < 100))
        m_popupWasOpen = true;
}

// Completes the toggle begun in originPressed: closes the popup if it was open at the press,
// otherwise places it and shows it.
void TransformControls::originReleased()
{
    if (m_popupWasOpen) {
        m_originPopup->hide();
    } else {
        // The popup has no parent widget, so it is placed in global coordinates: the button's
        // lower right corner as the anchor, along with the button's own rectangle.
        const QPoint corner = m_origin->mapToGlobal(QPoint(m_origin->width(), m_origin->height()));
        m_originPopup->moveToAnchor(corner, QRect(m_origin->mapToGlobal(QPoint(0, 0)), m_origin->size()));
        m_originPopup->show();
    }
    // Cleared after each release, so that the next press decides afresh.
    m_popupWasOpen = false;
}
