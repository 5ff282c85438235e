/*
 * Fills a form with a project's canvas settings, keeps its fields consistent while they are
 * edited, and writes them back as a single undo command on Apply. The constructor builds the
 * widgets, loads the values and connects the signals last, so loading does not set off the slots.
 * The slots share the two size boxes, the lock, the dpi, the orientation buttons and
 * m_aspectRatio, and one slot's change to a box could start another. They therefore block the size
 * boxes' signals wherever a change is not meant as typing. acceptSettings has the size checked
 * first, then pushes the command.
 */
#include "ui/dialogs/CanvasSettingsDialog.h"

#include "app/Log.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectTemplate.h"
#include "project/commands/CanvasSettingsChange.h"
#include "render/CanvasLimit.h"
#include "ui/dialogs/CanvasSizeFit.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUndoStack>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int customTemplateId = Project::ProjectTemplate::customId;
// The size boxes take sides up to this on any device, beyond what a small one draws: such a size is
// typed and answered by the canvas-size question.
constexpr int canvasSettingsTypedSide = 9000;

// The dropdown holds template ids and, for "Match <layer>", layer ids; a layer id is no template.
int canvasTemplateIdOf(const QVariant &value)
{
    // Tested before the number conversion, so an entry that stands for a layer gives 0 whatever
    // its id holds.
    if (value.userType() == QMetaType::QUuid)
        return 0;
    bool isNumber = false;
    // The flag tells a failed conversion from a real number. Text made of digits converts too, so
    // "2001" gives 2001, while an invalid variant fails and gives 0.
    const int id = value.toInt(&isNumber);
    return isNumber ? id : 0;
}

// Rounds to the nearest whole pixel with halves going up: 562.5 gives 563 and 56.25 gives 56. A
// value under 0.5 gives 0, so it is left to the size boxes' minimum of 1 to keep a side from
// vanishing.
int roundHalfUp(float value)
{
    return int(std::floor(value + 0.5f));
}

// The type string becomes a dynamic property, which style sheets can select on, so its spelling
// decides how the label looks.
QLabel *canvasSettingsLabel(const QString &text, const char *type, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("type", QString::fromLatin1(type));
    return label;
}

// The order in which the dropdown lists the templates, not a numeric one: 4001 stands before 4000.
// A template id missing here gets no entry, and a project that uses it opens as Custom.
const int canvasSettingsTemplateOrder[] = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 3000, 3001, 3002,
                                           3003, 4001, 4000, 5000, 5001, 5002, 5003, 5004, 6000, 6001};

} // namespace

// The project may be null: the form then shows 1 x 1 pixels, 300 dpi, a transparent background and
// sRGB, and Apply only rejects. Because m_project is a QPointer, it also turns null when the
// project is destroyed while the dialog is open.
CanvasSettingsDialog::CanvasSettingsDialog(Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
{
    LOG_INFO("ui_canvas-settings") << QStringLiteral("CanvasSettingsDialog()");
    // Comes first because everything below uses the widgets it creates.
    buildForm();

    m_templateId->addOption(customTemplateId, Project::ProjectTemplate::labelForId(customTemplateId));
    m_templateId->addSeparator();
    bool hasImageLayers = false;
    if (m_project) {
        for (Project::Layer *layer : m_project->layers()) {
            // Layers of other types are passed over, since the size is later read through a cast
            // to ImageLayer.
            if (layer->type() != Project::Layer::Image)
                continue;
            // The entry's value is the layer's QUuid, where a template's is an int. The type of
            // the value is how the slots tell the two apart.
            m_templateId->addOption(layer->id(), tr("Match %1").arg(layer->name()));
            hasImageLayers = true;
        }
    }
    // Without this test a project that has no image layers would show two separators in a row.
    if (hasImageLayers)
        m_templateId->addSeparator();
    for (int id : canvasSettingsTemplateOrder)
        m_templateId->addOption(id, Project::ProjectTemplate::labelForId(id));

    const int projectTemplate = m_project ? m_project->templateId() : customTemplateId;
    // A std::runtime_error is taken to mean that the dropdown has no entry for this id. The choice
    // then falls back to Custom, while the size loaded below is still the project's own.
    try {
        m_templateId->setCurrentValue(projectTemplate);
    } catch (const std::runtime_error &) {
        m_templateId->setCurrentValue(customTemplateId);
    }

    // Every size the device draws a canvas of, and the project's own canvas whatever it is; a size past
    // the device is answered by the canvas-size question on Apply.
    const QSize projectSize = m_project ? QSize(m_project->width(), m_project->height()) : QSize(1, 1);
    const QSize deviceSides = CanvasLimit::ofDevice().longestSides();
    // With a device limit of 8192 and a project 12000 wide, the maximum becomes 12000, the largest
    // of the three. The limits are set before the values, so that the project's size is not
    // measured against the box's initial range.
    m_sizeWidth->setMaximum(std::max({canvasSettingsTypedSide, deviceSides.width(), projectSize.width()}));
    m_sizeHeight->setMaximum(std::max({canvasSettingsTypedSide, deviceSides.height(), projectSize.height()}));
    for (SpinBox *box : {m_sizeWidth, m_sizeHeight}) {
        // With no side below 1, the ratio computations here and in the slots do not divide by
        // zero.
        box->setMinimum(1);
        box->setSuffix(QStringLiteral("px"));
    }
    m_sizeWidth->setPrefix(QStringLiteral("w"));
    m_sizeHeight->setPrefix(QStringLiteral("h"));
    m_sizeWidth->setValue(projectSize.width());
    m_sizeHeight->setValue(projectSize.height());
    // Height over width, so 1920 x 1080 gives 0.5625. A new height is a width times this, a new
    // width is a height divided by it.
    m_aspectRatio = float(m_sizeHeight->value()) / float(m_sizeWidth->value());

    m_dpiInput->setMinimum(36);
    m_dpiInput->setMaximum(1500);
    m_dpiInput->setSuffix(QStringLiteral("dpi"));
    m_dpiInput->setValue(m_project ? m_project->dpi() : 300);

    m_orientationButtons->hide();
    // An orientable template takes its size from the template and the dpi, so the size row is
    // disabled and the buttons are shown instead. buildForm left Landscape checked, so only a
    // canvas taller than wide needs a change, and a square one stays Landscape.
    if (Project::ProjectTemplate::forId(projectTemplate)->orientable()) {
        if (m_sizeWidth->value() < m_sizeHeight->value())
            m_portraitButton->setChecked(true);
        m_orientationButtons->show();
        m_sizeManualControls->setEnabled(false);
    }

    m_colorPicker->setLivePreviewSupported(false);
    m_colorPicker->setColor(m_project ? m_project->background() : QColor(Qt::transparent));

    // The enum values are stored as ints, and acceptSettings casts them back to the same enums.
    m_workspaceProfile->addOption(int(ColorManagement::SRGB), tr("sRGB (linear)"));
    m_workspaceProfile->addOption(int(ColorManagement::PROPHOTO), tr("ROMM RGB (linear)"));
    m_renderingIntent->addOption(int(ColorManagement::PERCEPTUAL), tr("Perceptual"));
    m_renderingIntent->addOption(int(ColorManagement::ABSOLUTE), tr("Absolute"));
    m_workspaceProfile->setCurrentValue(int(m_project ? m_project->workspaceProfile() : ColorManagement::SRGB));
    m_renderingIntent->setCurrentValue(int(m_project ? m_project->renderingIntent() : ColorManagement::PERCEPTUAL));

    // focusNextPrevChild steps through this list, so its order decides where Tab goes: the two
    // color management dropdowns come after Apply. A control that is not added here is not reached
    // by Tab.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_templateId, m_sizeWidth, m_sizeLock, m_sizeHeight, m_dpiInput,
                                                           m_landscapeButton, m_portraitButton, m_colorPicker, m_cancelButton,
                                                           m_applyButton, m_workspaceProfile, m_renderingIntent})
        m_focusChain.append(widget);

    // Connected only after the values are in. Earlier, selecting the project's template would have
    // run templateChanged and loaded the template's size and dpi over those of the project.
    connect(m_templateId, &DropdownBox::valueChanged, this, &CanvasSettingsDialog::templateChanged);
    connect(m_sizeWidth, &SpinBox::valueChanged, this, &CanvasSettingsDialog::sizeWidthChanged);
    connect(m_sizeHeight, &SpinBox::valueChanged, this, &CanvasSettingsDialog::sizeHeightChanged);
    connect(m_dpiInput, &SpinBox::valueChanged, this, &CanvasSettingsDialog::dpiChanged);
    // buttonReleased comes from the user's release of a button and not from setChecked, so the
    // slots can set the orientation without turning the size.
    connect(m_printOrientation, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonReleased), this,
            &CanvasSettingsDialog::orientationChanged);
    connect(m_cancelButton, &QPushButton::released, this, &QDialog::close);
    connect(m_applyButton, &QPushButton::released, this, &CanvasSettingsDialog::acceptSettings);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &CanvasSettingsDialog::updateLayout);
}

// Defined here and not in the header, which only forward-declares DialogFrame: the unique_ptr
// needs the complete type to delete it.
CanvasSettingsDialog::~CanvasSettingsDialog()
{
    LOG_INFO("ui_canvas-settings") << QStringLiteral("~CanvasSettingsDialog()");
}

// Only creates, names and arranges the widgets. Ranges, values and connections are the
// constructor's work. The widgets belong to their Qt parents, while the frame is owned by m_frame.
void CanvasSettingsDialog::buildForm()
{
    setProperty("qaid", QStringLiteral("canvas-settings"));
    resize(353, 261);
    // Comes before the icon files are named below, because a ":/" path finds nothing until its
    // resource is registered.
    registerDialogResources();
    auto *column = new QVBoxLayout;
    m_frame = std::make_unique<DialogFrame>(this, tr("Canvas settings"), column);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    column->addLayout(grid);
    m_frame->closeButton->setProperty("qaid", QStringLiteral("canvas-settings__close"));
    QWidget *contents = m_frame->contents;

    auto *dimensionsLabel = canvasSettingsLabel(tr("Dimensions"), "tlpropertylabel", contents);
    dimensionsLabel->setToolTip(tr("The size of the canvas."));
    grid->addWidget(dimensionsLabel, 0, 0, Qt::AlignTop);

    auto *dimensions = new QVBoxLayout;
    m_templateId = new DropdownBox(contents);
    m_templateId->setObjectName(QStringLiteral("templateId"));
    m_templateId->setProperty("qaid", QStringLiteral("canvas-settings__template"));
    dimensions->addWidget(m_templateId);

    m_sizeManualControls = new QWidget(contents);
    m_sizeManualControls->setObjectName(QStringLiteral("sizeManualControls"));
    auto *sizeRow = new QHBoxLayout(m_sizeManualControls);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_sizeWidth = new SpinBox(m_sizeManualControls);
    m_sizeWidth->setObjectName(QStringLiteral("sizeWidth"));
    m_sizeWidth->setMinimumWidth(60);
    m_sizeWidth->setToolTip(tr("The width of the canvas."));
    m_sizeWidth->setProperty("qaid", QStringLiteral("canvas-settings__width"));
    m_sizeLock = new QToolButton(m_sizeManualControls);
    m_sizeLock->setObjectName(QStringLiteral("sizeLock"));
    m_sizeLock->setCheckable(true);
    // Starts locked, so the first edit of one side carries the other side along in the project's
    // ratio.
    m_sizeLock->setChecked(true);
    m_sizeLock->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    m_sizeLock->setProperty("qaid", QStringLiteral("canvas-settings__aspect-ratio-lock"));
    m_sizeLock->setStyleSheet(QStringLiteral("padding-left:0; padding-right:0"));
    QIcon lockIcon;
    lockIcon.addFile(QStringLiteral(":/images/icon/linked-normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    lockIcon.addFile(QStringLiteral(":/images/icon/linked-active.png"), QSize(), QIcon::Normal, QIcon::On);
    // Off and On share one picture when disabled, so the lock does not show its state while a
    // template holds the size row.
    lockIcon.addFile(QStringLiteral(":/images/icon/linked-disabled.png"), QSize(), QIcon::Disabled, QIcon::Off);
    lockIcon.addFile(QStringLiteral(":/images/icon/linked-disabled.png"), QSize(), QIcon::Disabled, QIcon::On);
    m_sizeLock->setIcon(lockIcon);
    m_sizeHeight = new SpinBox(m_sizeManualControls);
    m_sizeHeight->setObjectName(QStringLiteral("sizeHeight"));
    m_sizeHeight->setMinimumWidth(60);
    m_sizeHeight->setToolTip(tr("The height of the canvas."));
    m_sizeHeight->setProperty("qaid", QStringLiteral("canvas-settings__height"));
    sizeRow->addWidget(m_sizeWidth);
    sizeRow->addWidget(m_sizeLock);
    sizeRow->addWidget(m_sizeHeight);
    dimensions->addWidget(m_sizeManualControls);
    grid->addLayout(dimensions, 0, 1);

    m_printOptions = new QWidget(contents);
    m_printOptions->setObjectName(QStringLiteral("printOptions"));
    auto *printRow = new QHBoxLayout(m_printOptions);
    printRow->setContentsMargins(0, 0, 0, 0);
    m_dpiInput = new SpinBox(m_printOptions);
    m_dpiInput->setObjectName(QStringLiteral("dpiInput"));
    m_dpiInput->setMinimumWidth(60);
    m_dpiInput->setProperty("qaid", QStringLiteral("canvas-settings__dpi"));
    m_orientationButtons = new QWidget(m_printOptions);
    m_orientationButtons->setObjectName(QStringLiteral("orientationButtons"));
    auto *orientationRow = new QHBoxLayout(m_orientationButtons);
    orientationRow->setContentsMargins(0, 0, 0, 0);
    auto orientationButton = [this](const char *name, const char *qaid, const QString &icon) {
        auto *button = new QPushButton(m_orientationButtons);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("qaid", QString::fromLatin1(qaid));
        button->setFlat(true);
        button->setCheckable(true);
        button->setMaximumSize(28, 28);
        QIcon buttonIcon;
        buttonIcon.addFile(QStringLiteral(":/images/icon/%1-normal.png").arg(icon), QSize(), QIcon::Normal, QIcon::Off);
        buttonIcon.addFile(QStringLiteral(":/images/icon/%1-active.png").arg(icon), QSize(), QIcon::Normal, QIcon::On);
        button->setIcon(buttonIcon);
        return button;
    };
    m_landscapeButton = orientationButton("landscapeButton", "canvas-settings__landscape", QStringLiteral("landscape"));
    m_portraitButton = orientationButton("portraitButton", "canvas-settings__portrait", QStringLiteral("portrait"));
    m_landscapeButton->setToolTip(tr("Landscape"));
    m_portraitButton->setToolTip(tr("Portrait"));
    m_printOrientation = new QButtonGroup(this);
    // Being exclusive, the group unchecks one button when the other is checked. The slots rely on
    // that: they only ever call setChecked(true), and dpiChanged looks at the Landscape button
    // alone.
    m_printOrientation->setExclusive(true);
    m_printOrientation->addButton(m_landscapeButton);
    m_printOrientation->addButton(m_portraitButton);
    // The constructor counts on this default and changes it only for a portrait canvas.
    m_landscapeButton->setChecked(true);
    VisualTabOrder::makeOneStop(m_printOrientation);
    orientationRow->addWidget(m_landscapeButton);
    orientationRow->addWidget(m_portraitButton);
    printRow->addWidget(m_dpiInput);
    printRow->addWidget(m_orientationButtons);
    printRow->addStretch(1);
    grid->addWidget(m_printOptions, 1, 1);

    auto *backgroundLabel = canvasSettingsLabel(tr("Background color"), "tlpropertylabel", contents);
    backgroundLabel->setToolTip(tr("The background color of the canvas."));
    m_colorPicker = new ColorPickerWell(contents);
    m_colorPicker->setObjectName(QStringLiteral("colorPicker"));
    m_colorPicker->setFixedWidth(30);
    m_colorPicker->setToolTip(backgroundLabel->toolTip());
    grid->addWidget(backgroundLabel, 2, 0);
    grid->addWidget(m_colorPicker, 2, 1, Qt::AlignLeft);

    grid->addWidget(canvasSettingsLabel(tr("Color management"), "tlheadinglabel", contents), 3, 0, 1, 2);
    auto *profileLabel = canvasSettingsLabel(tr("Workspace profile"), "tlpropertylabel", contents);
    profileLabel->setToolTip(tr("The color space that is used for color transforms within the workspace."));
    m_workspaceProfile = new DropdownBox(contents);
    m_workspaceProfile->setObjectName(QStringLiteral("workspaceProfile"));
    m_workspaceProfile->setProperty("qaid", QStringLiteral("canvas-settings__workspace-profile"));
    m_workspaceProfile->setToolTip(profileLabel->toolTip());
    grid->addWidget(profileLabel, 4, 0);
    grid->addWidget(m_workspaceProfile, 4, 1);
    auto *intentLabel = canvasSettingsLabel(tr("Rendering intent"), "tlpropertylabel", contents);
    intentLabel->setToolTip(tr("The intent used when performing color transforms."));
    m_renderingIntent = new DropdownBox(contents);
    m_renderingIntent->setObjectName(QStringLiteral("renderingIntent"));
    m_renderingIntent->setProperty("qaid", QStringLiteral("canvas-settings__rendering-intent"));
    m_renderingIntent->setToolTip(intentLabel->toolTip());
    grid->addWidget(intentLabel, 5, 0);
    grid->addWidget(m_renderingIntent, 5, 1);
    grid->setRowStretch(6, 1);

    m_cancelButton = m_frame->addFooterButton(QStringLiteral("cancelButton"), tr("Cancel"));
    m_cancelButton->setProperty("qaid", QStringLiteral("canvas-settings__cancel"));
    m_applyButton = m_frame->addFooterButton(QStringLiteral("applyButton"), tr("Apply"), true);
    m_applyButton->setProperty("qaid", QStringLiteral("canvas-settings__apply"));

    // Tab presses go through focusNextPrevChild and m_focusChain, so a new control has to be
    // entered in that list as well.
    setTabOrder(m_templateId, m_sizeWidth);
    setTabOrder(m_sizeWidth, m_sizeLock);
    setTabOrder(m_sizeLock, m_sizeHeight);
    setTabOrder(m_sizeHeight, m_dpiInput);
    setTabOrder(m_dpiInput, m_landscapeButton);
    setTabOrder(m_landscapeButton, m_portraitButton);
    setTabOrder(m_portraitButton, m_colorPicker);
    setTabOrder(m_colorPicker, m_cancelButton);
    setTabOrder(m_cancelButton, m_applyButton);
}

// Handles three kinds of choice. A layer gives its content size and leaves the size row editable,
// Custom keeps the present size and hides the orientation buttons, and a template sets size,
// orientation and dpi and disables the size row.
void CanvasSettingsDialog::templateChanged(const QVariant &templateId)
{
    LOG_INFO("ui_canvas-settings") << QStringLiteral("CanvasSettingsDialog::templateChanged()") << templateId;
    {
        // If the boxes signalled here, sizeWidthChanged would see a locked edit, recompute the
        // height from the old ratio and switch the dropdown to Custom, undoing the choice just
        // made.
        const QSignalBlocker blockWidth(m_sizeWidth);
        const QSignalBlocker blockHeight(m_sizeHeight);
        if (templateId.userType() == QMetaType::QUuid) {
            // The layer may no longer be found in the project. The sizes then stay as they are,
            // and the row is still enabled for typing.
            Project::Layer *layer = m_project ? m_project->layerById(templateId.toUuid()) : nullptr;
            if (layer && layer->type() == Project::Layer::Image) {
                auto *imageLayer = static_cast<Project::ImageLayer *>(layer);
                m_sizeWidth->setValue(imageLayer->contentWidth());
                m_sizeHeight->setValue(imageLayer->contentHeight());
                // The orientation buttons, shown still when a print template was chosen before, tell
                // the layer's orientation.
                if (imageLayer->contentWidth() < imageLayer->contentHeight())
                    m_portraitButton->setChecked(true);
                else
                    m_landscapeButton->setChecked(true);
            }
            m_sizeManualControls->setEnabled(true);
        } else if (canvasTemplateIdOf(templateId) == customTemplateId) {
            m_sizeManualControls->setEnabled(true);
            m_orientationButtons->hide();
        } else {
            const auto canvasTemplate = Project::ProjectTemplate::forId(canvasTemplateIdOf(templateId));
            m_sizeWidth->setValue(canvasTemplate->width(canvasTemplate->dpi()));
            m_sizeHeight->setValue(canvasTemplate->height(canvasTemplate->dpi()));
            // A later change to Custom thus starts with the template's ratio locked.
            m_sizeLock->setChecked(true);
            m_sizeManualControls->setEnabled(false);
            // The template comes in its own orientation; the buttons say so before the dpi below rescales
            // the size in the orientation they show.
            if (canvasTemplate->width() < canvasTemplate->height())
                m_portraitButton->setChecked(true);
            else
                m_landscapeButton->setChecked(true);
            m_orientationButtons->setVisible(canvasTemplate->orientable());
            // Not blocked: a changed dpi rescales the template through dpiChanged.
            m_dpiInput->setValue(canvasTemplate->dpi());
        }
    }
    // Taken once at the end, after the dpi change may have rescaled the size. The blocked boxes
    // ran no slot that would have updated it.
    m_aspectRatio = float(m_sizeHeight->value()) / float(m_sizeWidth->value());
}

// With the lock off, an edit only records the new ratio, ready for when the lock is turned on.
// With it on, the ratio stands and the height follows: at 1920 x 1080, typing 1000 gives 562.5,
// rounded to 563.
void CanvasSettingsDialog::sizeWidthChanged()
{
    if (!m_sizeLock->isChecked()) {
        m_aspectRatio = float(m_sizeHeight->value()) / float(m_sizeWidth->value());
        return;
    }
    {
        // Unblocked, the new height would run sizeHeightChanged, which works the width out again:
        // 563 / 0.5625 is about 1000.9, so the typed 1000 would turn into 1001.
        const QSignalBlocker blockHeight(m_sizeHeight);
        m_sizeHeight->setValue(roundHalfUp(float(m_sizeWidth->value()) * m_aspectRatio));
    }
    switchToCustomWhenLocked();
}

// Mirrors sizeWidthChanged with a division: at a ratio of 0.5625, a height of 540 gives a width of
// 960.
void CanvasSettingsDialog::sizeHeightChanged()
{
    if (!m_sizeLock->isChecked()) {
        m_aspectRatio = float(m_sizeHeight->value()) / float(m_sizeWidth->value());
        return;
    }
    {
        const QSignalBlocker blockWidth(m_sizeWidth);
        m_sizeWidth->setValue(roundHalfUp(float(m_sizeHeight->value()) / m_aspectRatio));
    }
    switchToCustomWhenLocked();
}

// Called after a locked edit, when the size no longer comes from the chosen template or layer.
// Selecting Custom sets off templateChanged, which leaves the sizes alone but recomputes
// m_aspectRatio from them, hence the saving and restoring around it.
void CanvasSettingsDialog::switchToCustomWhenLocked()
{
    if (canvasTemplateIdOf(m_templateId->currentValue()) == customTemplateId)
        return;
    // The lock keeps its ratio: taken anew from the sizes just rounded (the first digit typed of a
    // new width, say) it would drift.
    const float lockedRatio = m_aspectRatio;
    m_templateId->setCurrentValue(customTemplateId);
    // At 1920 x 1080, a typed "1" makes the size 1 x 1, whose ratio is 1. Going on to "100" would
    // then give a height of 100, where the kept 0.5625 gives 56.
    m_aspectRatio = lockedRatio;
}

// Rescales the size of a template defined in physical units. It runs when the user edits the dpi
// and also from within templateChanged, when a template brings another dpi.
void CanvasSettingsDialog::dpiChanged(int dpi)
{
    // A layer entry arrives here as id 0, and the result is used without a null check, so forId
    // has to return an object for that id too.
    const auto canvasTemplate = Project::ProjectTemplate::forId(canvasTemplateIdOf(m_templateId->currentValue()));
    if (!canvasTemplate->scalesWithDpi())
        return;
    // The template's size at the dpi, in its own orientation, turned when the user turned it.
    int width = canvasTemplate->width(dpi);
    int height = canvasTemplate->height(dpi);
    // With Landscape checked, a template of 2480 x 3508 is narrower than high, so it is swapped to
    // 3508 x 2480. A square template meets neither condition and stays as it is.
    const bool turned = m_landscapeButton->isChecked() ? width < height : width > height;
    if (turned)
        std::swap(width, height);
    // A rescaled template is still that template. Signals from the boxes would count as typing and
    // switch the dropdown to Custom.
    const QSignalBlocker blockWidth(m_sizeWidth);
    const QSignalBlocker blockHeight(m_sizeHeight);
    m_sizeWidth->setValue(width);
    m_sizeHeight->setValue(height);
}

// Turns the canvas by swapping its sides, so 3508 x 2480 becomes 2480 x 3508 on Portrait. The
// sizes are compared, not the checked states, because the group has already moved the check by the
// time of the release.
void CanvasSettingsDialog::orientationChanged(QAbstractButton *button)
{
    // Both sides are read before either is written, otherwise the second box would get its own
    // value back.
    const int width = m_sizeWidth->value();
    const int height = m_sizeHeight->value();
    // Releasing the button of the orientation the canvas already has changes nothing.
    const bool toLandscape = button == m_landscapeButton;
    // A square canvas returns here for both buttons.
    if ((toLandscape && width >= height) || (!toLandscape && width <= height))
        return;
    // Keeps the swap from being handled as a typed size, so the template stays selected.
    const QSignalBlocker blockWidth(m_sizeWidth);
    const QSignalBlocker blockHeight(m_sizeHeight);
    m_sizeWidth->setValue(height);
    m_sizeHeight->setValue(width);
}

// Runs in a fixed order: check the size, take over an accepted proposal, settle the template id,
// push the command, close. Everything up to the push can still end without a change to the
// project.
void CanvasSettingsDialog::acceptSettings()
{
    LOG_INFO("ui_canvas-settings") << QStringLiteral("CanvasSettingsDialog::acceptSettings()");
    if (!m_project) {
        reject();
        return;
    }

    // The project's canvas is the project's: a size the user did not change is kept without a question,
    // whatever the device.
    const QSize size(m_sizeWidth->value(), m_sizeHeight->value());
    const bool sizeKept = size == QSize(m_project->width(), m_project->height());
    // Until setAvailableGpuMemory is called the budget is 100000000 bytes. At 16 bytes a pixel,
    // that is exactly 2500 x 2500.
    const CanvasSizeFit fit = sizeKept ? CanvasSizeFit{CanvasSizeFit::Fits, size.width(), size.height()}
                                       : fitCanvasSizeToGpuMemory(this, size.width(), size.height(), m_availableGpuMemory);
    // The dialog stays open with the typed size, so the user can change it or cancel.
    if (fit.outcome == CanvasSizeFit::Declined)
        return;
    if (fit.outcome == CanvasSizeFit::Accepted) {
        // Each call may run a size slot, and with the lock on, that slot can round the other side
        // by a pixel. The command below therefore takes its size from fit and not from the boxes.
        m_sizeWidth->setValue(fit.width);
        m_sizeHeight->setValue(fit.height);
    }

    // Read after the proposal was taken: with the lock on it switched the template to Custom, and
    // a template id must never be stored with a size that is not the template's.
    const QVariant templateValue = m_templateId->currentValue();
    // A size matched to a layer is stored as Custom: the project keeps the numbers but no link to
    // the layer.
    int templateId = templateValue.userType() == QMetaType::QUuid ? customTemplateId : canvasTemplateIdOf(templateValue);
    // With the lock off, the proposal leaves the template selected, so its size is compared here
    // at the current dpi. The transposed size counts as well, since a turned template is still the
    // template: for 2480 x 3508, a proposal of 2000 x 2829 becomes Custom.
    if (fit.outcome == CanvasSizeFit::Accepted && templateId != customTemplateId) {
        const auto canvasTemplate = Project::ProjectTemplate::forId(templateId);
        const QSize templateSize(canvasTemplate->width(m_dpiInput->value()), canvasTemplate->height(m_dpiInput->value()));
        if (templateSize != QSize(fit.width, fit.height) && templateSize.transposed() != QSize(fit.width, fit.height))
            templateId = customTemplateId;
    }

    // QUndoStack::push takes ownership of the command and runs its redo at once, so this is where
    // the project changes. All the settings go into one command and are undone together.
    m_project->undoStack()->push(new Project::Commands::CanvasSettingsChange(
        m_project, templateId, QSize(fit.width, fit.height), m_dpiInput->value(), m_colorPicker->color(),
        ColorManagement::ColorProfile(m_workspaceProfile->currentValue().toInt()),
        ColorManagement::RenderingIntent(m_renderingIntent->currentValue().toInt())));
    accept();
}

void CanvasSettingsDialog::updateLayout()
{
    m_frame->updateLayout();
}

// Replaces Qt's own tab order with the chain filled in the constructor. The result tells Qt
// whether the focus was moved.
bool CanvasSettingsDialog::focusNextPrevChild(bool next)
{
    return m_focusChain.step(next);
}
