/*
 * Lets the user choose printer, paper, orientation, scale, position and margins for one canvas,
 * previews the page and prints it. Input handlers turn field values into a small shared state
 * (scale as a factor, position and margins in millimetres) and then refresh the dependent fields,
 * the preview and the warning. A single placement rectangle in printer pixels is worked out from
 * that state and serves preview, print and clipping check alike. The order within a refresh
 * matters: paper and margins decide the fitted scale, and the scale decides the centred position.
 * On closing, the state is compared with the one the dialog opened with, and only a difference is
 * set on the project as new print settings.
 */
#include "ui/export/PrintSettingsDialog.h"

#include "app/Log.h"
#include "app/LoggerThread.h"
#include "project/export/PrintSystem.h"
#include "project/export/PrintUnits.h"
#include "ui/export/PrintPreviewWidget.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/VisualTabOrder.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using Project::Export::DestinationPrint;
using Project::Export::convertUnit;
using Project::Export::millimetresToPixels;
using Project::Export::pixelsToMillimetres;

namespace {

// The log lines here share this category, and print() asks the logger about it before it builds
// its long message.
const char *const printingCategory = "export_printing";

// Gives the suffix for the length fields. Millimetres, and a unit not listed, come out as "mm".
QString unitText(QPageSize::Unit unit)
{
    switch (unit) {
    case QPageSize::Point:
        return QStringLiteral("pt");
    case QPageSize::Inch:
        return QStringLiteral("in");
    case QPageSize::Pica:
        return QStringLiteral("pica");
    case QPageSize::Didot:
        return QStringLiteral("didot");
    case QPageSize::Cicero:
        return QStringLiteral("cicero");
    default:
        return QStringLiteral("mm");
    }
}

// The steps differ so that one click moves a similar distance on paper in each unit: 4 pt is about
// 1.4 mm, 0.1 in is 2.54 mm, half a pica is about 2.1 mm, and the default is 2 mm.
double unitStep(QPageSize::Unit unit)
{
    switch (unit) {
    case QPageSize::Point:
    case QPageSize::Didot:
        return 4;
    case QPageSize::Inch:
        return 0.1;
    case QPageSize::Pica:
    case QPageSize::Cicero:
        return 0.5;
    default:
        return 2;
    }
}

// Holds two pictures in one icon. Qt picks the On picture while a checkable button is checked, so
// the orientation buttons need no code of their own to swap pictures.
QIcon orientationIcon(const QString &name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon/%1-normal.png").arg(name), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/images/icon/%1-active.png").arg(name), QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

// Builds a length field in its starting state. The suffix is provisional: pageSizeChanged() sets
// suffix and step again for the unit the chosen paper is defined in. With a null parent, the
// caller has to place the field in a widget that will own it.
DoubleSpinBox *lengthInput(const QString &name, const QString &tip, double minimum, double maximum, QWidget *parent)
{
    auto *box = new DoubleSpinBox(parent);
    box->setObjectName(name);
    box->setToolTip(tip);
    box->setSuffix(QStringLiteral("mm"));
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setSmallStep(0.01);
    box->setBigStep(10);
    return box;
}

} // namespace

// Works in a fixed order: form, printer object, dropdown options, then either the project's stored
// settings or the defaults, and signal connections last. As no signal is connected while values
// are loaded, the handlers are called by hand where their effect is needed.
PrintSettingsDialog::PrintSettingsDialog(const QPixmap &canvas, Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
    , m_canvas(canvas)
{
    LOG_INFO(printingCategory) << "PrintSettingsDialog()" << canvas.size();
    buildForm();
    // High resolution mode takes the device's own resolution, and that resolution is the pixel
    // scale for all placement below.
    m_printer.reset(new QPrinter(QPrinter::HighResolution));

    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    QString initialPrinter;
    for (const QPrinterInfo &info : printers) {
        m_inputPrinter->addOption(info.printerName(), info.description().isEmpty() ? info.printerName() : info.description());
        if (info.isDefault())
            initialPrinter = info.printerName();
    }
    // Without a default printer the first one listed is taken. With no printers at all the name
    // stays empty, and the branch for defaults below turns printing off.
    if (initialPrinter.isEmpty() && !printers.isEmpty())
        initialPrinter = printers.first().printerName();
    if (!initialPrinter.isEmpty())
        m_inputPrinter->setInitialValue(initialPrinter);

    clearWarning();
    m_inputMarginMode->addOption(int(DestinationPrint::Default), tr("Default"));
    m_inputMarginMode->addOption(int(DestinationPrint::None), tr("None"));
    m_inputMarginMode->addOption(int(DestinationPrint::Custom), tr("Custom"));
    m_inputMarginMode->setInitialValue(int(DestinationPrint::Default));
    m_inputScaleToFit->setChecked(true);

    // Loading the settings passes through many handlers that ask for a preview. With previews off
    // those requests do nothing, and one preview is drawn at the end.
    m_previewsEnabled = false;
    // Gives the print button its first text, because the copies field is not connected yet.
    numCopiesChanged(1);

    DestinationPrint *stored = project ? project->printSettings() : nullptr;
    // Stored settings that fail validation are treated as if there were none. done() reads this
    // flag again to decide whether the stored settings may be updated in place.
    m_openedFromStored = stored && stored->validate();
    if (m_openedFromStored) {
        m_inputPrinter->setInitialValue(stored->printer());
        // Has to come before the stored orientation and paper: printerChanged() picks an
        // orientation from the canvas and the printer's default paper, which would otherwise
        // overwrite them.
        printerChanged(QPrinterInfo::printerInfo(stored->printer()));
        const bool landscape = stored->orientation() == 1;
        (landscape ? m_btnLandscape : m_btnPortrait)->setChecked(true);
        // Set before pageSizeChanged() below, which reads the orientation from the printer's
        // layout to decide whether to swap the paper's sides.
        m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (m_inputPageSize->hasOption(stored->pageSize()))
            m_inputPageSize->setInitialValue(stored->pageSize());
        pageSizeChanged(stored->pageSize());
        if (stored->scaleAuto()) {
            m_inputScaleToFit->setChecked(true);
            scaleToFitChanged(true);
        } else {
            m_inputScaleToFit->setChecked(false);
            m_scaleToFit = false;
            for (DoubleSpinBox *box : {m_inputScalePercent, m_inputScaleWidth, m_inputScaleHeight})
                box->setEnabled(true);
            // The scale in force is one the user could have set here.
            m_scale = qBound(0.0, stored->scalePercent(), m_scaleLimit);
            // The limit is at least 10, so a stored factor of 12 comes in as 10 and shows as 1000
            // %, unless fitting the canvas to the paper needs more than that.
            m_inputScalePercent->setValue(m_scale * 100);
            updateScaleInputs();
            updatePosInputs();
            updateClippingWarning(true);
        }
        if (stored->positionAuto()) {
            m_inputPosAuto->setChecked(true);
            m_positionAuto = true;
            m_inputPosX->setEnabled(false);
            m_inputPosY->setEnabled(false);
            updatePosInputs();
        } else {
            m_inputPosAuto->setChecked(false);
            m_positionAuto = false;
            m_inputPosX->setEnabled(true);
            m_inputPosY->setEnabled(true);
            updatePosInputs();
            updateClippingWarning(true);
            // The position goes through the fields and back, so that the value in force is the one
            // the fields can show, within their range and decimals.
            m_inputPosX->setValue(toUnit(stored->position().x()));
            m_inputPosY->setValue(toUnit(stored->position().y()));
            m_position = QPointF(fromUnit(m_inputPosX->value()), fromUnit(m_inputPosY->value()));
        }
        updateClippingWarning(true);
        // The mode comes before the margins themselves, because marginModeChanged() overwrites all
        // four with the printer's margins or with zero.
        m_inputMarginMode->setCurrentValue(stored->marginMode());
        marginModeChanged(stored->marginMode());
        if (stored->marginMode() == DestinationPrint::Custom) {
            const QMarginsF margins = stored->margins();
            // Each handler is called after its field is set, as nothing is connected yet. It takes
            // the margin over in millimetres and limits the opposite field.
            m_inputMarginLeft->setValue(toUnit(margins.left()));
            marginLeftChanged(m_inputMarginLeft->value());
            m_inputMarginTop->setValue(toUnit(margins.top()));
            marginTopChanged(m_inputMarginTop->value());
            m_inputMarginRight->setValue(toUnit(margins.right()));
            marginRightChanged(m_inputMarginRight->value());
            m_inputMarginBottom->setValue(toUnit(margins.bottom()));
            marginBottomChanged(m_inputMarginBottom->value());
        }
    } else {
        if (!initialPrinter.isEmpty())
            printerChanged(QPrinterInfo::printerInfo(initialPrinter));
        else
            setPrintEnabled(false, tr("No printer is installed."));
        // Scale first, then position: centring needs the final size of the canvas on the paper.
        scaleToFitChanged(m_inputScaleToFit->isChecked());
        m_positionAuto = m_inputPosAuto->isChecked();
        m_inputPosX->setEnabled(false);
        m_inputPosY->setEnabled(false);
        updatePosInputs();
        updateClippingWarning(true);
        marginModeChanged(m_inputMarginMode->currentValue());
    }

    m_previewsEnabled = true;
    requestPreview();
    updateClippingWarning(true);
    // Taken after loading, so it includes whatever the fields rounded or limited. done() compares
    // against this and not against the stored values, which keeps such rounding from counting as a
    // change by the user.
    if (m_printer->isValid())
        m_settingsOpenedWith = settingsInForce()->toJson();

    // A double click on one of these labels resets its setting; see eventFilter().
    for (QLabel *label : qAsConst(m_resetLabels))
        label->installEventFilter(this);
    // The order of this list is the order in which Tab moves through the dialog, so a new input
    // belongs here at the place where it is seen.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_inputPrinter, m_btnPrinterSettings, m_inputPageSize, m_btnPortrait, m_btnLandscape, m_inputCopies,
             m_inputScaleToFit, m_inputScalePercent, m_inputScaleWidth, m_inputScaleHeight, m_inputPosAuto, m_inputPosX,
             m_inputPosY, m_inputMarginMode, m_inputMarginTop, m_inputMarginBottom, m_inputMarginLeft,
             m_inputMarginRight, m_inputShowMargins, m_btnClose2, m_btnPrint})
        m_tabChain.append(widget);

    // Connected only now, so that filling the fields above could not run handlers out of order or
    // more than once.
    connect(m_inputPrinter, &DropdownBox::valueChanged, this, &PrintSettingsDialog::printerNameChanged);
    connect(m_printOrientation, &QButtonGroup::idReleased, this,
            &PrintSettingsDialog::orientationChanged);
    connect(m_inputPageSize, &DropdownBox::valueChanged, this, &PrintSettingsDialog::pageSizeChanged);
    connect(m_inputCopies, &SpinBox::valueChanged, this, &PrintSettingsDialog::numCopiesChanged);
    connect(m_inputPosAuto, &CheckBox::toggled, this, &PrintSettingsDialog::positionAutoChanged);
    connect(m_inputPosX, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::positionXChanged);
    connect(m_inputPosY, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::positionYChanged);
    connect(m_inputScaleToFit, &CheckBox::toggled, this, &PrintSettingsDialog::scaleToFitChanged);
    connect(m_inputScalePercent, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::scalePercentChanged);
    connect(m_inputScaleWidth, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::scaleWidthChanged);
    connect(m_inputScaleHeight, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::scaleHeightChanged);
    connect(m_inputMarginMode, &DropdownBox::valueChanged, this, &PrintSettingsDialog::marginModeChanged);
    connect(m_inputMarginTop, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::marginTopChanged);
    connect(m_inputMarginBottom, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::marginBottomChanged);
    connect(m_inputMarginLeft, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::marginLeftChanged);
    connect(m_inputMarginRight, &DoubleSpinBox::valueChanged, this, &PrintSettingsDialog::marginRightChanged);
    connect(m_inputShowMargins, &CheckBox::toggled, this, &PrintSettingsDialog::showMarginsChanged);
    connect(m_btnPrinterSettings, &QPushButton::released, this, &PrintSettingsDialog::showOSPrinterSettingsDialog);
    connect(m_btnPrint, &QPushButton::released, this, &PrintSettingsDialog::print);
    // Closing a visible dialog goes through reject() to done(), so this button keeps changed
    // settings just as printing does.
    connect(m_btnClose2, &QPushButton::released, this, &QDialog::close);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &PrintSettingsDialog::updateLayout);
}

// The printer belongs to a smart pointer member and is released after this body, so the order is
// preview, form, printer.
PrintSettingsDialog::~PrintSettingsDialog()
{
    // The preview paints into the printer: it goes first.
    delete m_preview;
    m_preview = nullptr;
    delete m_frame;
}

// Creates the widgets and their starting values but connects no signals. It runs before the
// printer object exists and must not touch it. The object names are more than labels for tests or
// styles: eventFilter() tells the property labels apart by them.
void PrintSettingsDialog::buildForm()
{
    setObjectName(QStringLiteral("PrintSettingsDialog"));
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    // Converts style units to pixels and cuts off the fraction.
    const auto size = [style](double units) { return int(style->size(units)); };
    resize(size(68.75), size(41.875));
    auto *contents = new QHBoxLayout;
    m_frame = new DialogFrame(this, tr("Print canvas"), contents);
    contents->setContentsMargins(size(0.625), size(0.625), size(0.625), size(0.625));
    contents->setSpacing(size(1.25));

    auto *left = new QVBoxLayout;
    m_previewContainer = new QWidget(m_frame->contents);
    m_previewContainer->setObjectName(QStringLiteral("widget_printPreviewContainer"));
    m_previewLayout = new QVBoxLayout(m_previewContainer);
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewLayout->setSpacing(size(0.3125));
    left->addWidget(m_previewContainer, 1);
    m_labelPageFormatSummary = new QLabel(QStringLiteral("<paper size/description>"), m_frame->contents);
    m_labelPageFormatSummary->setObjectName(QStringLiteral("label_pageFormatSummary"));
    m_labelPageFormatSummary->setAlignment(Qt::AlignCenter);
    left->addWidget(m_labelPageFormatSummary);
    contents->addLayout(left, 1);

    auto *settings = new QWidget(m_frame->contents);
    settings->setObjectName(QStringLiteral("widget_settings"));
    // At least 300 pixels, and as wide as its rows need: squeezed below that, the number fields would
    // cut off their values.
    settings->setMinimumWidth(300);
    // The fixed policy keeps the column at the width its rows ask for, so that extra dialog width
    // goes to the preview, which has the stretch.
    settings->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(settings);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(size(0.625));
    const auto heading = [settings](const QString &name, const QString &text) {
        auto *label = new QLabel(text, settings);
        label->setObjectName(name);
        label->setProperty("type", QStringLiteral("tlheadinglabel"));
        return label;
    };
    const auto divider = [settings](const QString &name) {
        auto *line = new QFrame(settings);
        line->setObjectName(name);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(2);
        line->setProperty("type", QStringLiteral("tltoolwidget-divider"));
        return line;
    };
    column->addWidget(heading(QStringLiteral("label_printerSettings"), tr("Printer")));
    m_inputPrinter = new DropdownBox(settings);
    m_inputPrinter->setObjectName(QStringLiteral("input_printer"));
    m_inputPrinter->setToolTip(tr("Select printer"));
    m_inputPrinter->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(m_inputPrinter);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(size(0.3125));
    m_labelPrinterStatus = new QLabel(QStringLiteral("<status>"), settings);
    m_labelPrinterStatus->setObjectName(QStringLiteral("label_printerStatus"));
    statusRow->addWidget(m_labelPrinterStatus, 1);
    m_btnPrinterSettings = new QPushButton(tr("Advanced settings"), settings);
    m_btnPrinterSettings->setObjectName(QStringLiteral("btn_printerSettings"));
    m_btnPrinterSettings->setToolTip(tr("Show advanced printer settings"));
    statusRow->addWidget(m_btnPrinterSettings);
    column->addLayout(statusRow);
    column->addWidget(divider(QStringLiteral("divider")));

    auto *layoutSection = new QWidget(settings);
    layoutSection->setProperty("type", QStringLiteral("tltoolwidget"));
    auto *sectionLayout = new QVBoxLayout(layoutSection);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(size(0.3125));
    sectionLayout->addWidget(heading(QStringLiteral("label_pageSettings"), tr("Layout")));
    auto *grid = new QGridLayout;
    grid->setSpacing(size(0.3125));
    grid->setColumnMinimumWidth(0, 100);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    sectionLayout->addLayout(grid);
    // Registers each label it makes for the double-click reset, so the name given here has to
    // match the one tested in eventFilter().
    const auto property = [this, layoutSection](const QString &name, const QString &text) {
        auto *label = new QLabel(text, layoutSection);
        label->setObjectName(name);
        label->setProperty("type", QStringLiteral("tlpropertylabel"));
        m_resetLabels.append(label);
        return label;
    };
    // Puts several inputs into one grid cell. The inputs created without a parent get their owner
    // here, and the stretch at the end keeps them together on the left.
    const auto row = [layoutSection](std::initializer_list<QWidget *> widgets) {
        auto *holder = new QWidget(layoutSection);
        auto *rowLayout = new QHBoxLayout(holder);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(int(StyleHelper::shared()->size(0.3125)));
        for (QWidget *widget : widgets) {
            widget->setParent(holder);
            rowLayout->addWidget(widget);
        }
        rowLayout->addStretch();
        return holder;
    };

    grid->addWidget(property(QStringLiteral("label_pageSize"), tr("Paper size")), 0, 0);
    m_inputPageSize = new DropdownBox(layoutSection);
    m_inputPageSize->setObjectName(QStringLiteral("input_pageSize"));
    m_inputPageSize->setToolTip(tr("Select paper size/format"));
    m_inputPageSize->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(m_inputPageSize, 0, 1);

    grid->addWidget(property(QStringLiteral("label_orientation"), tr("Orientation")), 1, 0);
    m_btnPortrait = new QPushButton;
    m_btnPortrait->setObjectName(QStringLiteral("btn_portrait"));
    m_btnPortrait->setToolTip(tr("Portrait mode"));
    m_btnPortrait->setIcon(orientationIcon(QStringLiteral("portrait")));
    m_btnLandscape = new QPushButton;
    m_btnLandscape->setObjectName(QStringLiteral("btn_landscape"));
    m_btnLandscape->setToolTip(tr("Landscape mode"));
    m_btnLandscape->setIcon(orientationIcon(QStringLiteral("landscape")));
    m_printOrientation = new QButtonGroup(this);
    m_printOrientation->setExclusive(true);
    for (QPushButton *button : {m_btnPortrait, m_btnLandscape}) {
        button->setFlat(true);
        button->setCheckable(true);
        button->setMaximumSize(28, 28);
        // No id is given, so Qt assigns negative ones. orientationChanged() therefore looks the
        // button up by its id and attaches no meaning to the number.
        m_printOrientation->addButton(button);
    }
    m_btnPortrait->setChecked(true);
    VisualTabOrder::makeOneStop(m_printOrientation);
    grid->addWidget(row({m_btnPortrait, m_btnLandscape}), 1, 1);

    grid->addWidget(property(QStringLiteral("label_copies"), tr("Copies")), 2, 0);
    m_inputCopies = new SpinBox;
    m_inputCopies->setObjectName(QStringLiteral("input_copies"));
    m_inputCopies->setToolTip(tr("Number of copies"));
    m_inputCopies->setMinimum(1);
    m_inputCopies->setMaximum(99);
    m_inputCopies->setValue(1);
    m_inputCopies->setMinimumWidth(50);
    grid->addWidget(row({m_inputCopies}), 2, 1);

    grid->addWidget(property(QStringLiteral("label_scale"), tr("Scale")), 3, 0);
    m_inputScaleToFit = new CheckBox;
    m_inputScaleToFit->setObjectName(QStringLiteral("input_scaleToFit"));
    m_inputScaleToFit->setToolTip(tr("Scale canvas to fit media"));
    m_inputScaleToFit->setChecked(true);
    auto *fitLabel = new QLabel(tr("Fit"));
    m_inputScalePercent = new DoubleSpinBox;
    m_inputScalePercent->setObjectName(QStringLiteral("input_scalePercent"));
    m_inputScalePercent->setToolTip(tr("Manual scale percentage"));
    m_inputScalePercent->setSuffix(QStringLiteral("%"));
    m_inputScalePercent->setMinimum(0);
    // A starting value only: updateScaleLimit() sets the maximum of this field and of the two
    // printed sides for the paper and canvas in use.
    m_inputScalePercent->setMaximum(1000);
    m_inputScalePercent->setSmallStep(0.01);
    m_inputScalePercent->setBigStep(10);
    m_inputScalePercent->setMinimumWidth(80);
    grid->addWidget(row({m_inputScaleToFit, fitLabel, m_inputScalePercent}), 3, 1);
    m_inputScaleWidth = lengthInput(QStringLiteral("input_scaleWidth"), tr("Width of scaled canvas"), 0, 5000, nullptr);
    m_inputScaleHeight = lengthInput(QStringLiteral("input_scaleHeight"), tr("Height of scaled canvas"), 0, 5000, nullptr);
    grid->addWidget(row({m_inputScaleWidth, m_inputScaleHeight}), 4, 1);

    grid->addWidget(property(QStringLiteral("label_position"), tr("Position")), 5, 0);
    m_inputPosAuto = new CheckBox;
    m_inputPosAuto->setObjectName(QStringLiteral("input_posAuto"));
    m_inputPosAuto->setToolTip(tr("Automatically center canvas on page"));
    m_inputPosAuto->setChecked(true);
    grid->addWidget(row({m_inputPosAuto, new QLabel(tr("Center"))}), 5, 1);
    // Negative offsets are allowed and let the canvas begin beyond the left or top edge of the
    // paper.
    m_inputPosX = lengthInput(QStringLiteral("input_posX"), tr("Offset from left edge"), -5000, 5000, nullptr);
    m_inputPosX->setPrefix(QStringLiteral("x"));
    m_inputPosY = lengthInput(QStringLiteral("input_posY"), tr("Offset from top edge"), -5000, 5000, nullptr);
    m_inputPosY->setPrefix(QStringLiteral("y"));
    grid->addWidget(row({m_inputPosX, m_inputPosY}), 6, 1);

    grid->addWidget(property(QStringLiteral("label_margins"), tr("Margins")), 7, 0);
    m_inputMarginMode = new DropdownBox(layoutSection);
    m_inputMarginMode->setObjectName(QStringLiteral("input_marginMode"));
    m_inputMarginMode->setToolTip(tr("Margin mode"));
    grid->addWidget(m_inputMarginMode, 7, 1);
    // marginModeChanged() shows this block in custom mode and hides it in the other modes.
    m_widgetCustomMargins = new QWidget(layoutSection);
    m_widgetCustomMargins->setObjectName(QStringLiteral("widget_customMargins"));
    auto *marginGrid = new QGridLayout(m_widgetCustomMargins);
    marginGrid->setContentsMargins(0, 0, 0, 0);
    const auto margin = [this](const QString &name, const QString &tip, const QString &icon) {
        // The maximum of 99 lasts until a paper is chosen; from then on it depends on the page's
        // side and the opposite margin.
        DoubleSpinBox *box = lengthInput(name, tip, 0, 99, m_widgetCustomMargins);
        box->setMaximumHeight(30);
        box->setPrefixIcon(QIcon(icon));
        return box;
    };
    m_inputMarginTop = margin(QStringLiteral("input_marginTop"), tr("Top margin"), QStringLiteral(":/images/icon/margin-top.png"));
    m_inputMarginBottom =
        margin(QStringLiteral("input_marginBottom"), tr("Bottom margin"), QStringLiteral(":/images/icon/margin-bottom.png"));
    m_inputMarginLeft = margin(QStringLiteral("input_marginLeft"), tr("Left margin"), QStringLiteral(":/images/icon/margin-left.png"));
    m_inputMarginRight =
        margin(QStringLiteral("input_marginRight"), tr("Right margin"), QStringLiteral(":/images/icon/margin-right.png"));
    marginGrid->addWidget(m_inputMarginTop, 0, 0);
    marginGrid->addWidget(m_inputMarginBottom, 0, 1);
    marginGrid->addWidget(m_inputMarginLeft, 1, 0);
    marginGrid->addWidget(m_inputMarginRight, 1, 1);
    grid->addWidget(m_widgetCustomMargins, 8, 1);
    column->addWidget(layoutSection);

    column->addWidget(divider(QStringLiteral("divider_2")));
    column->addWidget(heading(QStringLiteral("label_previewSettings"), tr("Preview")));
    auto *previewGrid = new QGridLayout;
    previewGrid->setColumnMinimumWidth(0, 100);
    auto *showMarginsLabel = new QLabel(tr("Show margins"), settings);
    showMarginsLabel->setObjectName(QStringLiteral("label_showMargins"));
    showMarginsLabel->setProperty("type", QStringLiteral("tlpropertylabel"));
    m_resetLabels.append(showMarginsLabel);
    previewGrid->addWidget(showMarginsLabel, 0, 0);
    m_inputShowMargins = new CheckBox(settings);
    m_inputShowMargins->setObjectName(QStringLiteral("input_showMargins"));
    m_inputShowMargins->setToolTip(tr("Toggle margins on preview"));
    m_inputShowMargins->setChecked(true);
    previewGrid->addWidget(m_inputShowMargins, 0, 1);
    column->addLayout(previewGrid);
    column->addStretch();
    contents->addWidget(settings);

    // The placeholder text never stays: the constructor clears and hides the label right after the
    // printers are listed.
    m_messagePageSettings = new QLabel(QStringLiteral("<warnings or errors>"), m_frame->footer);
    m_messagePageSettings->setObjectName(QStringLiteral("message_pageSettings"));
    m_messagePageSettings->setProperty("type", QStringLiteral("tllabel-warning-no-margin"));
    m_messagePageSettings->setWordWrap(false);
    m_frame->footerLayout->addWidget(m_messagePageSettings);
    m_btnClose2 = m_frame->addFooterButton(QStringLiteral("btn_close2"), tr("Close"));
    m_btnClose2->setToolTip(tr("Close printer dialog"));
    m_btnPrint = m_frame->addFooterButton(QStringLiteral("btn_print"), tr("Print"), true);
    m_btnPrint->setToolTip(tr("Print with current options"));
}

// Maps an edge to its field. The right edge leaves the switch and is answered by the last line,
// which also gives the function a result for any other value.
DoubleSpinBox *PrintSettingsDialog::marginInput(Qt::Edge edge) const
{
    switch (edge) {
    case Qt::TopEdge:
        return m_inputMarginTop;
    case Qt::BottomEdge:
        return m_inputMarginBottom;
    case Qt::LeftEdge:
        return m_inputMarginLeft;
    case Qt::RightEdge:
        break;
    }
    return m_inputMarginRight;
}

// Searches the labels that can be reset and returns null when none has the name.
QLabel *PrintSettingsDialog::propertyLabel(const QString &objectName) const
{
    for (QLabel *label : m_resetLabels) {
        if (label->objectName() == objectName)
            return label;
    }
    return nullptr;
}

// Pixels here are the printer's: at 600 dpi, 600 pixels are 25.4 mm on paper. The value can change
// with the printer, so it is read at each use.
double PrintSettingsDialog::dpi() const
{
    return m_printer->resolution();
}

// Position, margins and paper size are held in millimetres, while the fields show the paper's own
// unit. This converts for display and fromUnit() converts back: 25.4 mm shows as 1 on a paper
// defined in inches.
double PrintSettingsDialog::toUnit(double millimetres) const
{
    return convertUnit(millimetres, QPageSize::Millimeter, m_unit);
}

double PrintSettingsDialog::fromUnit(double value) const
{
    return convertUnit(value, m_unit, QPageSize::Millimeter);
}

// updatePreview() makes Qt emit paintRequested, which leads to previewRequested() and on to
// paintToPrinter(). The request is dropped, not kept for later, while previews are paused or no
// printer has been chosen.
void PrintSettingsDialog::requestPreview()
{
    if (m_previewsEnabled && m_preview)
        m_preview->updatePreview();
}

// The reason is used only when printing is turned off. Turning it on leaves the present message as
// it is.
void PrintSettingsDialog::setPrintEnabled(bool enabled, const QString &reason)
{
    m_btnPrint->setEnabled(enabled);
    if (!enabled)
        showWarning(reason);
}

// A name the system no longer knows gives a null info, and the dialog then stays with the printer
// it has.
void PrintSettingsDialog::printerNameChanged(const QVariant &printerName)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName.toString());
    if (info.isNull())
        return;
    printerChanged(info);
}

// Moves the dialog to another printer: rebuilds the preview, refills the paper list, picks a paper
// and recomputes everything that depends on it. The orientation is chosen anew from the canvas and
// the margins are read from the new device, so choices to be kept have to be applied after this
// call, as the constructor does.
void PrintSettingsDialog::printerChanged(const QPrinterInfo &printerInfo)
{
    // The preview works on m_printer, so it is removed before the printer changes and is made
    // again afterwards.
    if (m_preview) {
        m_previewLayout->removeWidget(m_preview);
        delete m_preview;
        m_preview = nullptr;
    }
    m_printer->setPrinterName(printerInfo.printerName());
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setFullPage(false);
    // A canvas wider than it is high gets landscape; a square one gets portrait.
    const bool landscape = m_canvas.width() > m_canvas.height();
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    (landscape ? m_btnLandscape : m_btnPortrait)->setChecked(true);

    m_preview = new PrintPreviewWidget(m_printer.get(), this);
    m_previewLayout->addWidget(m_preview);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &PrintSettingsDialog::previewRequested);

    updatePrinterState();
    // The timer is made once and outlives changes of printer, since it reads the state of
    // whichever device m_printer stands for. Twice a second it refreshes the status text.
    if (!m_statusTimer) {
        m_statusTimer = new QTimer(this);
        connect(m_statusTimer, &QTimer::timeout, this, &PrintSettingsDialog::updatePrinterState);
        m_statusTimer->start(500);
    }

    m_pageSizes.clear();
    {
        // Without the blocker, emptying and filling the list could run pageSizeChanged() on a
        // half-filled table.
        const QSignalBlocker blocker(m_inputPageSize);
        m_inputPageSize->clear();
        for (const QPageSize &size : printerInfo.supportedPageSizes()) {
            // Papers without a usable size are left out, and so is a second paper with a key
            // already listed, because the key is what identifies a paper in both the list and the
            // table.
            if (!size.isValid() || !size.definitionSize().isValid() || m_inputPageSize->hasOption(size.key()))
                continue;
            m_pageSizes.insert(size.key(), size);
            m_inputPageSize->addOption(size.key(), size.name());
        }
    }
    m_defaultPageKey = printerInfo.defaultPageSize().key();
    // A default paper the list does not hold selects the first listed paper; a printer without any
    // usable paper cannot print from here.
    m_noUsablePaper = m_pageSizes.isEmpty();
    QString chosen = m_defaultPageKey;
    if (!m_pageSizes.contains(chosen) && !m_pageSizes.isEmpty()) {
        const QSignalBlocker blocker(m_inputPageSize);
        m_inputPageSize->selectFirstValue();
        chosen = m_inputPageSize->currentValue().toString();
    }
    if (m_pageSizes.contains(chosen))
        m_inputPageSize->setInitialValue(chosen);
    m_btnPrint->setEnabled(!m_noUsablePaper);
    // Called directly, so that unit, limits and margins are recomputed even when the new printer's
    // paper has the same key as the old one's.
    pageSizeChanged(chosen);
    // Follows the paper, because the margins are read from the layout that the paper has just been
    // set on. In custom mode, too, the fields start again from this printer's margins.
    marginModeChanged(m_marginMode);
    requestPreview();
    updateClippingWarning(true);
    // Comes last, so that no other message replaces it.
    if (m_noUsablePaper)
        showWarning(tr("The printer offers no paper size that can be used."));
}

// Puts a paper in force: sets it on the printer, changes the fields to the unit the paper is
// defined in, and then recomputes limits, scale and centred position. orientationChanged() also
// comes through here with the same key, since turning the paper swaps the sides that all of this
// rests on.
void PrintSettingsDialog::pageSizeChanged(const QVariant &value)
{
    const QString key = value.toString();
    // A key missing from the table gives an invalid size, which the lines below treat as 0 x 0 mm.
    const QPageSize size = m_pageSizes.value(key);
    m_pageKey = key;
    m_printer->setPageSize(size);

    // Kept because the fields still hold numbers in the old unit, and these have to be converted.
    const QPageSize::Unit previousUnit = m_unit;
    m_unit = size.isValid() ? size.definitionUnits() : QPageSize::Millimeter;
    const bool landscape = m_printer->pageLayout().orientation() == QPageLayout::Landscape;
    const QSizeF definition = size.isValid() ? size.definitionSize() : QSizeF(0, 0);
    // The definition is the paper standing upright, so landscape swaps its sides: 210 x 297
    // becomes 297 x 210.
    const QSizeF oriented = landscape ? definition.transposed() : definition;
    const QList<DoubleSpinBox *> margins{m_inputMarginTop, m_inputMarginBottom, m_inputMarginLeft, m_inputMarginRight};
    // Read before the limits change, because a lower maximum cuts a value down. Going from
    // millimetres to a paper 11 in high, a top margin of 20 would be cut to 11 or less, while the
    // saved 20 converts correctly to about 0.79 in.
    QList<double> marginValues;
    for (DoubleSpinBox *box : margins)
        marginValues.append(box->value());
    updateMarginValidation(float(oriented.width()), float(oriented.height()), previousUnit, m_unit);

    const QString suffix = unitText(m_unit);
    const double step = unitStep(m_unit);
    // Only the display changes here, as m_position stays in millimetres. The blockers keep a
    // converted, rounded number from coming back through the handlers as if the user had typed it.
    for (DoubleSpinBox *box : {m_inputPosX, m_inputPosY}) {
        const QSignalBlocker blocker(box);
        const double converted = convertUnit(box->value(), previousUnit, m_unit);
        box->setSingleStep(step);
        box->setSuffix(suffix);
        box->setValue(converted);
    }
    for (int i = 0; i < margins.size(); ++i) {
        const QSignalBlocker blocker(margins.at(i));
        margins.at(i)->setSingleStep(step);
        margins.at(i)->setSuffix(suffix);
        margins.at(i)->setValue(convertUnit(marginValues.at(i), previousUnit, m_unit));
    }
    // These numbers are provisional, since the fields' maxima still belong to the old unit.
    // updateScaleInputs() writes them again from m_scale once the limits have been renewed.
    for (DoubleSpinBox *box : {m_inputScaleHeight, m_inputScaleWidth}) {
        const QSignalBlocker blocker(box);
        const double converted = convertUnit(box->value(), previousUnit, m_unit);
        box->setSingleStep(step);
        box->setSuffix(suffix);
        box->setValue(converted);
    }
    // Taken back from the fields, so that the margins in force include any limit the new paper has
    // put on them.
    m_margins = QMarginsF(fromUnit(m_inputMarginLeft->value()), fromUnit(m_inputMarginTop->value()),
                          fromUnit(m_inputMarginRight->value()), fromUnit(m_inputMarginBottom->value()));
    const QString width = QString::number(definition.width(), 'g', QLocale::FloatingPointShortest);
    const QString height = QString::number(definition.height(), 'g', QLocale::FloatingPointShortest);
    // All four values are filled in by one call, so a percent sign in the paper's name is not
    // taken for a placeholder. Landscape uses the same values with the sides swapped.
    m_labelPageFormatSummary->setText(landscape ? tr("Paper size %1 (%4%3 x %2%3)").arg(size.name(), width, suffix, height)
                                                : tr("Paper size %1 (%2%3 x %4%3)").arg(size.name(), width, suffix, height));
    const QSizeF millimetres = size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF(0, 0);
    // The oriented paper size in millimetres is what the margin handlers use to limit opposite
    // margins.
    m_pageSizeMm = landscape ? millimetres.transposed() : millimetres;

    requestPreview();
    // The order counts: limits and fitted scale first, then the fields that show the scale, and
    // then the centre, which depends on the resulting size.
    updateScalePercentToFit();
    updateScaleInputs();
    updatePosInputs();
    // For the printer's default paper, false forces the message to be set anew, which removes an
    // earlier reminder. For another paper the reminder stays up through a later check with true,
    // as long as the clipping state is unchanged.
    if (key == m_defaultPageKey)
        updateClippingWarning(false);
    else
        showWarning(tr("Remember to check the correct paper is loaded in the printer."));
}

// Runs the whole paper change again with the same key. The unit stays the same, so the field
// values convert to themselves, but margin limits, fitted scale and centre follow the turned
// paper.
void PrintSettingsDialog::orientationChanged(int buttonId)
{
    QAbstractButton *button = m_printOrientation->button(buttonId);
    m_printer->setPageOrientation(button == m_btnPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    pageSizeChanged(m_pageKey);
    updateClippingWarning(true);
}

// Changes only the button's text. The count itself reaches the printer in print().
void PrintSettingsDialog::numCopiesChanged(int value)
{
    if (value >= 1)
        m_btnPrint->setText(tr("Print %1 page%2").arg(value).arg(value == 1 ? QString() : QStringLiteral("s")));
}

// When centring is turned off, the position and its fields keep the last centred values, so the
// canvas stays in place until the user moves it.
void PrintSettingsDialog::positionAutoChanged(bool enabled)
{
    m_positionAuto = enabled;
    m_inputPosX->setEnabled(!enabled);
    m_inputPosY->setEnabled(!enabled);
    updatePosInputs();
    requestPreview();
    updateClippingWarning(true);
}

// The field's value is in the paper's unit and is stored in millimetres. A position set by hand
// counts from the paper's edge, not from the margin.
void PrintSettingsDialog::positionXChanged(double value)
{
    m_position.setX(fromUnit(value));
    requestPreview();
    updateClippingWarning(true);
}

void PrintSettingsDialog::positionYChanged(double value)
{
    m_position.setY(fromUnit(value));
    requestPreview();
    updateClippingWarning(true);
}

// In automatic mode this derives the position from the placement: a left edge at 300 pixels and
// 600 dpi becomes 12.7 mm. A position set by hand is left alone. The blockers keep the written
// values from returning through the position handlers.
void PrintSettingsDialog::updatePosInputs()
{
    if (!m_positionAuto)
        return;
    const QRect rect = placementRect();
    m_position = QPointF(pixelsToMillimetres(rect.x(), dpi()), pixelsToMillimetres(rect.y(), dpi()));
    const QSignalBlocker xBlocker(m_inputPosX);
    const QSignalBlocker yBlocker(m_inputPosY);
    m_inputPosX->setValue(toUnit(m_position.x()));
    m_inputPosY->setValue(toUnit(m_position.y()));
}

// Turning the fit on recomputes scale, fields and centre. Turning it off only opens the fields and
// keeps the last fitted scale, so the canvas does not jump in size.
void PrintSettingsDialog::scaleToFitChanged(bool enabled)
{
    m_scaleToFit = enabled;
    for (DoubleSpinBox *box : {m_inputScalePercent, m_inputScaleWidth, m_inputScaleHeight})
        box->setEnabled(!enabled);
    if (enabled) {
        updateScalePercentToFit();
        updateScaleInputs();
        updatePosInputs();
        updateClippingWarning(true);
    }
    requestPreview();
}

// The field holds a percentage and m_scale a factor, so 150 becomes 1.5.
void PrintSettingsDialog::scalePercentChanged(double value)
{
    m_scale = value / 100;
    afterScaleChange(m_inputScalePercent);
}

void PrintSettingsDialog::scaleWidthChanged(double value)
{
    setScaleFromPrintedSide(value, m_canvas.width(), m_inputScaleWidth);
}

void PrintSettingsDialog::scaleHeightChanged(double value)
{
    setScaleFromPrintedSide(value, m_canvas.height(), m_inputScaleHeight);
}

// Finds the one scale that makes a side as long as typed, so the other side follows in proportion.
// A canvas of 3000 pixels at 600 dpi is 127 mm wide; typing 254 mm gives a scale of 2. A canvas
// side of zero length leaves the scale unchanged, which avoids a division by zero.
void PrintSettingsDialog::setScaleFromPrintedSide(double value, int canvasPixels, const DoubleSpinBox *sideInput)
{
    const double canvasMm = pixelsToMillimetres(canvasPixels, dpi());
    if (canvasMm > 0)
        m_scale = fromUnit(value) / canvasMm;
    afterScaleChange(sideInput);
}

// The common end of the three scale handlers. The field being typed in is passed along so that
// showScale() leaves it alone; the centre and the warning then follow the new size.
void PrintSettingsDialog::afterScaleChange(const DoubleSpinBox *changedInput)
{
    requestPreview();
    showScale(changedInput);
    updatePosInputs();
    updateClippingWarning(true);
}

void PrintSettingsDialog::updateScalePercentToFit()
{
    // Every change of the paper, its orientation or the margins comes here: the fitted scale, and with it
    // the largest scale the fields offer, follows them.
    updateScaleLimit();
    // With a scale set by hand, only the limits above needed renewing.
    if (!m_scaleToFit || m_canvas.width() <= 0)
        return;
    // The fitted size keeps the canvas's proportions, so the width alone gives the scale: 3000
    // pixels fitted to 4500 give 1.5, shown as 150 %.
    m_scale = double(placementRect().width()) / double(m_canvas.width());
    // Without the blocker the rounded percentage would come back through scalePercentChanged() and
    // replace the exact scale.
    const QSignalBlocker blocker(m_inputScalePercent);
    m_inputScalePercent->setValue(m_scale * 100);
}

// Null spares no field, so all three are written. This is for changes that do not come from typing
// in one of them.
void PrintSettingsDialog::updateScaleInputs()
{
    showScale(nullptr);
}

// The fields offer scales up to ten times the canvas, or up to the canvas fitted to the paper when that
// is larger (a small canvas fills a page), and never less than a scale set by hand that stays in force on
// a smaller paper: a field held below the placement would misstate what prints.
void PrintSettingsDialog::updateScaleLimit()
{
    m_scaleLimit = 10;
    // A canvas 100 pixels wide that fits the paper at 4500 pixels raises the limit to 45, which is
    // 4500 %.
    if (m_canvas.width() > 0)
        m_scaleLimit = qMax(m_scaleLimit, double(fittedSize().width()) / double(m_canvas.width()));
    if (!m_scaleToFit)
        m_scaleLimit = qMax(m_scaleLimit, m_scale);
    // The same limit is given to the length fields as a printed size, so all three fields stop at
    // the same scale.
    const QSizeF printed = printedSize(m_scaleLimit);
    const std::pair<DoubleSpinBox *, double> limits[] = {{m_inputScalePercent, m_scaleLimit * 100},
                                                         {m_inputScaleWidth, printed.width()},
                                                         {m_inputScaleHeight, printed.height()}};
    for (const auto &[input, limit] : limits) {
        // Lowering a maximum can change a field's value, and unblocked that would be taken as a
        // new scale from the user.
        const QSignalBlocker blocker(input);
        input->setMaximum(limit);
    }
}

// Converts the canvas's pixels to paper length at the printer's resolution, then applies the scale
// and the unit shown. At 600 dpi, 3000 pixels at a scale of 0.5 are 63.5 mm.
QSizeF PrintSettingsDialog::printedSize(double scale) const
{
    return QSizeF(toUnit(pixelsToMillimetres(m_canvas.width(), dpi()) * scale),
                  toUnit(pixelsToMillimetres(m_canvas.height(), dpi()) * scale));
}

// The printed sides come from the scale itself, not from the placement's whole printer pixels, so a
// side typed reads back as typed. The input the scale came from keeps its text: written back at each
// key, it would replace what the user is typing.
void PrintSettingsDialog::showScale(const DoubleSpinBox *changedInput)
{
    const QSizeF printed = printedSize(m_scale);
    const std::pair<DoubleSpinBox *, double> shown[] = {{m_inputScalePercent, m_scale * 100},
                                                        {m_inputScaleWidth, printed.width()},
                                                        {m_inputScaleHeight, printed.height()}};
    for (const auto &[input, value] : shown) {
        if (input == changedInput)
            continue;
        const QSignalBlocker blocker(input);
        input->setValue(value);
    }
}

// Sets where the margins come from: the printer, zero, or the user. Custom mode starts from the
// printer's own margins, which the fields then let the user change, so stored custom margins must
// be applied after this call.
void PrintSettingsDialog::marginModeChanged(const QVariant &marginMode)
{
    bool ok = false;
    int mode = marginMode.toInt(&ok);
    // A value that is no number or lies outside the known modes counts as the default mode.
    if (!ok || mode < DestinationPrint::Default || mode > DestinationPrint::Custom)
        mode = DestinationPrint::Default;
    m_marginMode = mode;
    // These stay the device's own margins because paintToPrinter() puts the layout back after each
    // painting.
    const QMarginsF printerMargins = m_printer->pageLayout().margins(QPageLayout::Millimeter);
    const bool custom = mode == DestinationPrint::Custom;
    for (DoubleSpinBox *box : {m_inputMarginTop, m_inputMarginBottom, m_inputMarginLeft, m_inputMarginRight})
        box->setEnabled(custom);
    m_widgetCustomMargins->setVisible(custom);
    m_margins = mode == DestinationPrint::None ? QMarginsF() : printerMargins;
    // Margins first, then scale, then position, as each step uses the result of the one before.
    setMarginInputs();
    updateScalePercentToFit();
    updateScaleInputs();
    updatePosInputs();
    requestPreview();
    updateClippingWarning(true);
}

// All four fields are blocked until the method returns. Otherwise writing one would run its
// handler, which would store the rounded value and change the opposite field's limit while the
// rest still show old margins.
void PrintSettingsDialog::setMarginInputs()
{
    const QSignalBlocker top(m_inputMarginTop);
    const QSignalBlocker bottom(m_inputMarginBottom);
    const QSignalBlocker left(m_inputMarginLeft);
    const QSignalBlocker right(m_inputMarginRight);
    m_inputMarginTop->setValue(toUnit(m_margins.top()));
    m_inputMarginBottom->setValue(toUnit(m_margins.bottom()));
    m_inputMarginLeft->setValue(toUnit(m_margins.left()));
    m_inputMarginRight->setValue(toUnit(m_margins.right()));
}

// The common end of the four margin handlers. New margins change the area the canvas is fitted to
// and centred in; with scale and position both set by hand, the canvas itself stays where it is.
void PrintSettingsDialog::afterMarginChange()
{
    updateScalePercentToFit();
    updateScaleInputs();
    updatePosInputs();
    requestPreview();
    updateClippingWarning(true);
}

// Also limits the bottom margin, so that the two together do not exceed the page. On a page 297 mm
// high, a top margin of 20 leaves at most 277 for the bottom. The page height is converted because
// the field's value is in the paper's unit.
void PrintSettingsDialog::marginTopChanged(double value)
{
    m_margins.setTop(fromUnit(value));
    m_inputMarginBottom->setMaximum(qMax(0.0, toUnit(m_pageSizeMm.height()) - value));
    afterMarginChange();
}

// The counterpart of marginTopChanged(): here the bottom margin limits the top one.
void PrintSettingsDialog::marginBottomChanged(double value)
{
    m_margins.setBottom(fromUnit(value));
    m_inputMarginTop->setMaximum(qMax(0.0, toUnit(m_pageSizeMm.height()) - value));
    afterMarginChange();
}

// Works on the page's width: on an upright page 210 mm wide, a left margin of 15 leaves at most
// 195 for the right.
void PrintSettingsDialog::marginLeftChanged(double value)
{
    m_margins.setLeft(fromUnit(value));
    m_inputMarginRight->setMaximum(qMax(0.0, toUnit(m_pageSizeMm.width()) - value));
    afterMarginChange();
}

void PrintSettingsDialog::marginRightChanged(double value)
{
    m_margins.setRight(fromUnit(value));
    m_inputMarginLeft->setMaximum(qMax(0.0, toUnit(m_pageSizeMm.width()) - value));
    afterMarginChange();
}

// Affects the preview alone. The choice is not part of settingsInForce(), so it does not count as
// a change of the print settings.
void PrintSettingsDialog::showMarginsChanged(bool enabled)
{
    if (enabled == m_showMargins)
        return;
    m_showMargins = enabled;
    requestPreview();
}

// Renews the margin limits while the unit changes. Width and height are in the new unit, but the
// fields still hold the old one, so all four values are read and converted before any maximum is
// set. A top margin of 25.4 mm on a paper 11 in high limits the bottom to 10 in. The caller must
// have saved the field values, as the new maxima can cut them down.
void PrintSettingsDialog::updateMarginValidation(float width, float height, QPageSize::Unit prevUnit, QPageSize::Unit nextUnit)
{
    const QSignalBlocker topBlocker(m_inputMarginTop);
    const QSignalBlocker bottomBlocker(m_inputMarginBottom);
    const QSignalBlocker leftBlocker(m_inputMarginLeft);
    const QSignalBlocker rightBlocker(m_inputMarginRight);
    const float top = float(convertUnit(m_inputMarginTop->value(), prevUnit, nextUnit));
    const float bottom = float(convertUnit(m_inputMarginBottom->value(), prevUnit, nextUnit));
    const float left = float(convertUnit(m_inputMarginLeft->value(), prevUnit, nextUnit));
    const float right = float(convertUnit(m_inputMarginRight->value(), prevUnit, nextUnit));
    m_inputMarginBottom->setMaximum(double(qMax(0.0f, height - top)));
    m_inputMarginTop->setMaximum(double(qMax(0.0f, height - bottom)));
    m_inputMarginLeft->setMaximum(double(qMax(0.0f, width - right)));
    m_inputMarginRight->setMaximum(double(qMax(0.0f, width - left)));
}

// Runs from the timer and once on each change of printer. It only sets the text; print() makes its
// own check of the device.
void PrintSettingsDialog::updatePrinterState()
{
    switch (m_printer->printerState()) {
    case QPrinter::Idle:
        m_labelPrinterStatus->setText(tr("Status: Idle"));
        break;
    case QPrinter::Active:
        m_labelPrinterStatus->setText(tr("Status: Active"));
        break;
    case QPrinter::Aborted:
        m_labelPrinterStatus->setText(tr("Status: Printing aborted"));
        break;
    case QPrinter::Error:
        m_labelPrinterStatus->setText(tr("Status: Error"));
        break;
    }
}

// The system dialog works on m_printer itself, the same object that the preview and print() use.
// Selection and page range are turned off because a print here is a single page.
void PrintSettingsDialog::showOSPrinterSettingsDialog()
{
    LOG_INFO(printingCategory) << "showOSPrinterSettingsDialog()";
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    dialog.exec();
}

// Requests made while paused are lost, so a caller that changes something in between has to call
// updatePreview() after resumePreviews().
void PrintSettingsDialog::pausePreviews()
{
    m_previewsEnabled = false;
}

void PrintSettingsDialog::resumePreviews()
{
    m_previewsEnabled = true;
}

void PrintSettingsDialog::updatePreview()
{
    requestPreview();
}

// Answers the preview's paint request with the same code that prints, so both place the canvas
// alike.
void PrintSettingsDialog::previewRequested(QPrinter *printer)
{
    paintToPrinter(printer, true);
}

// The part of the paper inside the margins, in printer pixels from the paper's corner. A page of
// 5000 x 7000 pixels at 600 dpi with 25.4 mm margins gives an area of 3800 x 5800 starting at 600,
// 600.
QRect PrintSettingsDialog::availableArea() const
{
    const int resolution = m_printer->resolution();
    const QRect full = m_printer->pageLayout().fullRectPixels(resolution);
    const int left = int(millimetresToPixels(m_margins.left(), resolution));
    const int top = int(millimetresToPixels(m_margins.top(), resolution));
    const int right = int(millimetresToPixels(m_margins.right(), resolution));
    const int bottom = int(millimetresToPixels(m_margins.bottom(), resolution));
    return QRect(left, top, full.width() - left - right, full.height() - top - bottom);
}

// The largest size with the canvas's proportions that fits the area; a small canvas is enlarged. A
// canvas of 3000 x 2000 in an area of 3800 x 5800 becomes 3800 x 2533.
QSize PrintSettingsDialog::fittedSize() const
{
    const QRect area = availableArea();
    return m_canvas.size().scaled(area.width(), area.height(), Qt::KeepAspectRatio);
}

// The one place that decides where the canvas goes; preview, print, centred fields and clipping
// check all use it. When fitting, the size comes from the current area and not from m_scale. The
// result can be empty when the scale is 0 or too small to give a pixel, and the callers check for
// that.
QRect PrintSettingsDialog::placementRect() const
{
    const QRect area = availableArea();
    const QSize size =
        m_scaleToFit ? fittedSize() : QSize(qRound(m_canvas.width() * m_scale), qRound(m_canvas.height() * m_scale));
    int x, y;
    if (m_positionAuto) {
        // Centres within the margins, not on the paper: a height of 2533 in an area 5800 high that
        // starts at 600 gives 2233 after the fraction is cut off.
        x = int((area.width() - size.width()) * 0.5 + area.left());
        y = int((area.height() - size.height()) * 0.5 + area.top());
    } else {
        const int resolution = m_printer->resolution();
        x = int(millimetresToPixels(m_position.x(), resolution));
        y = int(millimetresToPixels(m_position.y(), resolution));
    }
    return QRect(x, y, size.width(), size.height());
}

// Paints the single page for both preview and print and returns whether the painter began and
// ended well and the printer reports no error. The layout is changed for the painting and put back
// before returning, as other methods read the printer's margins from it.
bool PrintSettingsDialog::paintToPrinter(QPrinter *printer, bool isPreview)
{
    const QPageLayout kept = printer->pageLayout();
    const QRect rect = placementRect();
    // Device coordinates start at the paper's corner, whatever the printer's own margins.
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    bool painted = painter.begin(printer);
    if (painted) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setBrush(QBrush(Qt::transparent));
        painter.setPen(Qt::NoPen);
        // Both sides must reach the canvas's own size. The preview does not take the direct path,
        // whatever the scale.
        const bool enlarged = rect.width() >= m_canvas.width() && rect.height() >= m_canvas.height();
        if (!isPreview && enlarged) {
            // An enlargement adds no detail: the canvas goes to the printer as it is and the device
            // stretches it, instead of a copy many times its size.
            painter.drawPixmap(rect, m_canvas);
        } else if (!rect.isEmpty()) {
            // An empty placement (a scale of 0 %) has nothing to show and no size to scale the canvas to.
            if (!(isPreview && m_scaledCanvas.size() == rect.size())) {
                // The placement is the canvas times the scale, so dividing by 1.5 times the scale
                // leaves two thirds of the canvas's size at any scale: a canvas 3000 pixels wide
                // previews from a copy of 2000. A print uses a factor of 1 and gets the
                // placement's full size.
                const float factor = isPreview ? float(m_scale * 1.5) : 1.0f;
                const QSize target(int(rect.width() / factor), int(rect.height() / factor));
                // The preview takes the fast method because it is repeated while the user types; a
                // print is scaled smoothly.
                m_scaledCanvas = isPreview ? m_canvas.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                           : m_canvas.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            painter.drawPixmap(rect, m_scaledCanvas);
        }
        if (isPreview && m_showMargins) {
            const int resolution = printer->resolution();
            const QRect full = kept.fullRectPixels(resolution);
            const double w = full.width();
            const double h = full.height();
            const double t = millimetresToPixels(m_margins.top(), resolution);
            const double l = millimetresToPixels(m_margins.left(), resolution);
            const double b = millimetresToPixels(m_margins.bottom(), resolution);
            const double r = millimetresToPixels(m_margins.right(), resolution);
            painter.setBrush(QColor(255, 0, 0, 130));
            // A margin of zero draws nothing. Left and right bands run the full height, and top
            // and bottom fill only the width between them, so the translucent red does not overlap
            // and darken in the corners. The bottom and right bands have negative sizes because
            // they are drawn inwards from the far edges.
            if (t != 0)
                painter.drawRect(QRectF(l, 0, w - l - r, t));
            if (l != 0)
                painter.drawRect(QRectF(0, 0, l, h));
            if (b != 0)
                painter.drawRect(QRectF(l, h, w - l - r, -b));
            if (r != 0)
                painter.drawRect(QRectF(w, 0, -r, h));
        }
        // Ending the painter finishes the page, so a failure here counts as a failed print too.
        painted = painter.end();
    }
    if (!printer->pageLayout().isEquivalentTo(kept))
        printer->setPageLayout(kept);
    // Full-page mode is left on after painting. updateClippingWarning() allows for this when it
    // works out the printable area.
    printer->setFullPage(true);
    return painted && printer->printerState() != QPrinter::Error;
}

void PrintSettingsDialog::updateClippingWarning()
{
    updateClippingWarning(true);
}

// Sets the print button and the message from the current placement. With checkPrev, the message is
// left alone while the clipping state is the same as last time, so that another message, such as
// the paper reminder, is not wiped out. Without it, the message is set in any case.
void PrintSettingsDialog::updateClippingWarning(bool checkPrev)
{
    const int resolution = m_printer->resolution();
    QRect area = m_printer->pageLayout().paintRectPixels(resolution);
    // In full-page mode the paint rectangle is the whole paper and begins at 0, so the margins in
    // force are taken off here. A rectangle that begins lower already leaves out the layout's
    // margins.
    if (area.top() == 0) {
        area.setLeft(area.left() + int(millimetresToPixels(m_margins.left(), resolution)));
        area.setTop(area.top() + int(millimetresToPixels(m_margins.top(), resolution)));
        area.setRight(area.right() - int(millimetresToPixels(m_margins.right(), resolution)));
        area.setBottom(area.bottom() - int(millimetresToPixels(m_margins.bottom(), resolution)));
    }
    const QRect placed = placementRect();
    // A scale that leaves the canvas no pixel on the paper would print a blank page.
    const bool nothingPlaced = placed.isEmpty();
    // Done before the early return below, so the button is right even when the message does not
    // change.
    m_btnPrint->setEnabled(m_inputPrinter->count() > 0 && !m_noUsablePaper && !nothingPlaced);
    // Any part of the canvas outside the area counts as overlap. An empty placement is not overlap
    // and has its own message.
    const bool overlap = !(nothingPlaced || area.contains(placed));
    if (checkPrev && overlap == m_overlapShown && nothingPlaced == m_nothingPlacedShown)
        return;
    m_overlapShown = overlap;
    m_nothingPlacedShown = nothingPlaced;
    if (nothingPlaced)
        showWarning(tr("At this scale the canvas has no size on the paper; choose a larger scale to print."));
    else if (overlap)
        showWarning(tr("Image overlaps printer margins; some clipping may occur."));
    else
        clearWarning();
    // Written last because a missing paper outweighs the messages above.
    if (m_noUsablePaper)
        showWarning(tr("The printer offers no paper size that can be used."));
}

void PrintSettingsDialog::showWarning(const QString &text)
{
    m_messagePageSettings->setText(text);
    m_messagePageSettings->show();
}

// Hidden as well as emptied, so that it takes no room in the footer.
void PrintSettingsDialog::clearWarning()
{
    m_messagePageSettings->clear();
    m_messagePageSettings->hide();
}

// Sends the page to the device. On success the dialog is accepted, which stores changed settings
// through done(); on failure it stays open with a warning, so the user can choose another printer
// or try again.
void PrintSettingsDialog::print()
{
    // Repeats the conditions that disable the button, for calls that do not come from it.
    if (m_noUsablePaper || placementRect().isEmpty())
        return;
    m_printer->setCopyCount(m_inputCopies->value());
    const App::LoggerThread &logger = App::LoggerThread::instance();
    // Asked beforehand so that the long text is not put together for a log that would drop it.
    if (logger.enabled() && !logger.isFiltered(QString::fromLatin1(printingCategory))) {
        LOG_INFO(printingCategory) << QStringLiteral("Print started (canvas %1x%2), %3 copies. Printer %4. Format %5 (%6x%7mm), %8 DPI, %9.")
                                          .arg(m_canvas.width())
                                          .arg(m_canvas.height())
                                          .arg(m_printer->copyCount())
                                          .arg(m_printer->printerName())
                                          .arg(m_printer->pageLayout().pageSize().name())
                                          .arg(m_printer->widthMM())
                                          .arg(m_printer->heightMM())
                                          .arg(m_printer->resolution())
                                          .arg(m_printer->pageLayout().orientation() == QPageLayout::Landscape
                                                   ? QStringLiteral("landscape")
                                                   : QStringLiteral("portrait"));
    }
    // A queue that the print system has stopped takes no job from here.
    const QPrinterInfo device = QPrinterInfo::printerInfo(m_printer->printerName());
    const bool deviceReady = !device.isNull() && device.state() != QPrinter::Error;
    // The order matters: a device that is unknown or in error is not painted to at all.
    if (!deviceReady || !paintToPrinter(m_printer.get(), false)) {
        LOG_WARNING(printingCategory) << "Printing failed on" << m_printer->printerName();
        showWarning(tr("Printing failed"));
        return;
    }
    accept();
}

// Collects the state in the form the project stores. Lengths are in millimetres whatever unit is
// shown, the scale is a factor where 1 means 100 %, and orientation is 1 for landscape and 0 for
// portrait. The number of copies is not included. The caller owns the result.
std::unique_ptr<DestinationPrint> PrintSettingsDialog::settingsInForce() const
{
    auto settings = std::make_unique<DestinationPrint>();
    settings->setPrinter(m_printer->printerName());
    settings->setPageSize(m_pageKey);
    settings->setOrientation(m_printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
    settings->setScaleAuto(m_scaleToFit);
    settings->setScalePercent(m_scale);
    settings->setPositionAuto(m_positionAuto);
    settings->setPosition(m_position);
    settings->setMarginMode(m_marginMode);
    settings->setMargins(m_margins);
    return settings;
}

// Accepting, rejecting and closing the visible dialog all pass through here, which makes it the
// one place that writes settings back. Without a project or a valid printer nothing is written.
void PrintSettingsDialog::done(int result)
{
    // Settings the user left as the dialog opened with them change nothing in the project: closing the
    // dialog, or printing, is no edit of the document.
    if (m_project && m_printer->isValid()) {
        std::unique_ptr<DestinationPrint> settings = settingsInForce();
        // The comparison is made on the JSON form, the same form the constructor recorded.
        const QJsonObject inForce = settings->toJson();
        if (inForce != m_settingsOpenedWith) {
            // The release hands the object over to the project, so it must not be used here
            // afterwards.
            m_project->setPrintSettings(settings.release());
        } else if (m_openedFromStored && m_project->printSettings()) {
            // The stored settings as the dialog could show them (a scale held to the largest a user may set
            // here, a length to the field's decimals) are the same settings: kept, but no change of the
            // document.
            m_project->printSettings()->fromJson(inForce);
        }
    }
    QDialog::done(result);
}

// A double click on a property label sets its input back. Changing an input sends its signal, and
// the connected handler does the rest. The event still goes on to the base class.
bool PrintSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QString name = watched->objectName();
        if (name == QLatin1String("label_pageSize")) {
            m_inputPageSize->selectFirstValue();
        } else if (name == QLatin1String("label_orientation")) {
            m_btnPortrait->setChecked(true);
            // Called by hand because the button group reports only releases by the user, not a
            // check made in code.
            orientationChanged(m_printOrientation->id(m_btnPortrait));
        } else if (name == QLatin1String("label_copies")) {
            m_inputCopies->setValue(1);
        } else if (name == QLatin1String("label_scale")) {
            m_inputScaleToFit->setChecked(true);
        } else if (name == QLatin1String("label_position")) {
            m_inputPosAuto->setChecked(true);
        } else if (name == QLatin1String("label_margins")) {
            m_inputMarginMode->reset();
        } else if (name == QLatin1String("label_showMargins")) {
            m_inputShowMargins->setChecked(true);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Replaces Qt's own focus order with the chain filled in the constructor.
bool PrintSettingsDialog::focusNextPrevChild(bool next)
{
    return m_tabChain.step(next);
}

// Runs once at the end of construction and again whenever the style helper reports an update.
void PrintSettingsDialog::updateLayout()
{
    m_frame->updateLayout();
}
