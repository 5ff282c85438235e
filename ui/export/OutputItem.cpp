/*
 * Shows one batch output as an editable list row and turns each edit into an undoable command.
 * Control signals reach the setters, which go through push to an OutputPropertyChange on the
 * project's undo stack. The output's stateChanged and batchModeChanged signals then run
 * updateFields, which copies the stored values back into the controls with their signals blocked,
 * so that a refresh does not become a new edit. The output and project may be missing, so the
 * paths that use them check first. Double-clicking a row's label resets that row, and the name
 * field is enabled only while it is being edited.
 */
#include "ui/export/OutputItem.h"

#include "project/commands/OutputPropertyChange.h"
#include "project/export/DestinationLocal.h"
#include "project/export/DestinationPrint.h"
#include "project/export/FilenamePreview.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "ui/export/ExportFormatOptions.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/DropdownBoxInlineHelp.h"
#include "ui/widgets/InlineNameEdit.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QUndoStack>

using Project::Export::BatchOutput;
using Project::Export::Destination;
using Project::Export::DestinationLocal;
using Project::Export::Format;
using Project::Export::FormatJPEG;
using Project::Export::FormatPNG;
using Project::Export::FormatTIFF;

namespace {

// Each value is both the row in the grid and the index into m_rows. Reordering them moves the rows
// on screen, and adding one means raising the size of 10 that buildForm gives m_rows.
enum OutputRow { OutputFormat, OutputQuality, OutputProfile, OutputProgressive, OutputSaveForWeb, OutputTransparency, OutputCompression, OutputDirectory, OutputFilename, OutputSize };

// Used when the quality label is double-clicked, and as the value put into the quality input
// before the format's own settings are shown.
const int defaultQuality = 70;

struct FilenamePreset
{
    const char *pattern;
    const char *text;
};

// The pattern is the value stored in the output and also the key under which the dropdown's help
// text is set. A further preset needs the counts 4 and 3 in the constructor raised too, while
// updateFilenamePreviews follows the array by itself.
const FilenamePreset filenamePresets[] = {
    {"{sequence}-{layer.name+content.name}", "Layer name with Content name/number"},
    {"{sequence}-{layer.name+content.number}", "Layer name with Content number, Export number"},
    {"{sequence}-{content.name}", "Content name/number, Export number"},
    {"{sequence}", "Export number only"},
};

} // namespace

// The order matters: the form is built, the options and ranges are filled, the stored values are
// shown, and the edit signals are connected after that. Connecting earlier could turn the initial
// filling into undo steps.
OutputItem::OutputItem(Project::Project *project, BatchOutput *output, QWidget *parent)
    : WidgetListItem(parent)
    , m_project(project)
    , m_output(output)
{
    buildForm();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_grid->setSizeConstraint(QLayout::SetFixedSize);

    // The pattern has to match the whole text with at least one character. "Default 2" is
    // acceptable, "a/b" is invalid because of the slash, and an empty text is merely intermediate.
    m_nameValidator = new QRegExpValidator(QRegExp(QStringLiteral("[-a-zA-Z0-9_\\s\\(\\)\\{\\}\\'\\.\\,\\:\\;\\']+")), this);
    m_outputName->setValidator(m_nameValidator);

    ExportFormatOptions::fillTypes(m_inputFormat);
    m_inputQuality->setMinimum(10);
    m_inputQuality->setMaximum(100);
    m_inputQuality->setSuffix(QStringLiteral("%"));
    ExportFormatOptions::fillColorProfiles(m_inputEmbedColorProfile);
    ExportFormatOptions::fillPngCompression(m_inputPngCompression);
    m_inputPngCompression->setInitialValue(QVariant::fromValue(FormatPNG::Default));
    for (int i = 0; i < 4; ++i) {
        const FilenamePreset &preset = filenamePresets[i];
        // The help line under each preset names the file it would give; updateFilenamePreviews fills it.
        m_inputFilename->addOption(QString::fromLatin1(preset.pattern), tr(preset.text), QString());
        // Separators go between the presets: after the first three, none after the fourth.
        if (i < 3)
            m_inputFilename->addSeparator();
    }
    // The options hold BatchOutput::SizeMode values, and updateFields wraps the stored mode in the
    // same type to find them again.
    m_inputSize->addOption(QVariant::fromValue(BatchOutput::MatchCanvas), tr("Same as canvas"));
    m_inputSize->addOption(QVariant::fromValue(BatchOutput::FitLetterbox), tr("Fit into letterbox"));
    m_inputSize->addOption(QVariant::fromValue(BatchOutput::FilledCrop), tr("Filled crop"));
    m_inputSize->addOption(QVariant::fromValue(BatchOutput::CustomRelayout), tr("Custom size with relayout"));
    for (SpinBox *box : {m_inputSizeWidth, m_inputSizeHeight}) {
        // As wide as the widest size it takes, so that every digit shows.
        box->setSizePolicy(QSizePolicy::Fixed, box->sizePolicy().verticalPolicy());
        box->setMinimum(1);
        box->setMaximum(99999);
        box->setSingleStep(1);
        box->setSmartStep(100);
    }

    updateFields();
    updateLayout();
    // A row rebuilt for a collapsed output starts collapsed.
    if (m_output) {
        m_toggleButton->setChecked(m_output->expanded());
        m_outputContent->setVisible(m_output->expanded());
    }

    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &OutputItem::updateLayout);
    // The names follow the layers, their items and the export list, which change without the output.
    connect(m_inputFilename->menu(), &QMenu::aboutToShow, this, &OutputItem::updateFilenamePreviews);
    // A row can be built without an output; it then has nothing to follow, and its setters do
    // nothing.
    if (m_output) {
        connect(m_output, &BatchOutput::stateChanged, this, &OutputItem::updateFields);
        connect(m_output, &BatchOutput::batchModeChanged, this, &OutputItem::updateFields);
    }
    // The output has the last word on its state, so the result is read back after the request. If
    // expanding is asked for and expanded() still gives false, the button is unchecked and the
    // content hidden again. The blocker keeps that correction from emitting toggled and entering
    // this handler a second time.
    connect(m_toggleButton, &QPushButton::toggled, this, [this](bool expanded) {
        if (m_output)
            m_output->setExpanded(expanded);
        m_outputContent->setVisible(expanded);
        const bool stored = m_output ? m_output->expanded() : expanded;
        QSignalBlocker blocker(m_toggleButton);
        m_toggleButton->setChecked(stored);
        m_outputContent->setVisible(stored);
    });
    connect(m_inputFormat, &DropdownBox::valueChanged, this,
            [this](const QVariant &value) { setFormat(ExportFormatOptions::toEnumValue(value)); });
    // The same setter serves both signals, so values reported during a change are pushed as well
    // as the final one, with closing false in either case.
    connect(m_inputQuality, &IntSliderSpinBox::valueChanging, this, &OutputItem::setJpegQuality);
    connect(m_inputQuality, &IntSliderSpinBox::valueChanged, this, &OutputItem::setJpegQuality);
    connect(m_inputEmbedColorProfile, &DropdownBox::valueChanged, this,
            [this](const QVariant &value) { setEmbeddedColorProfile(ExportFormatOptions::toEnumValue(value)); });
    connect(m_inputProgressive, &CheckBox::toggled, this, &OutputItem::setJpegProgressive);
    connect(m_inputSaveForWeb, &CheckBox::toggled, this, &OutputItem::setJpegSaveForWeb);
    connect(m_inputIncludeTransparency, &CheckBox::toggled, this, &OutputItem::setPngIncludeTransparency);
    connect(m_inputPngCompression, &DropdownBox::valueChanged, this,
            [this](const QVariant &value) { setPngCompression(ExportFormatOptions::toEnumValue(value)); });
    connect(m_inputDirectory, &DirectorySelector::valueChanged, this, &OutputItem::setLocalDirectory);
    connect(m_inputFilename, &DropdownBox::valueChanged, this,
            [this](const QVariant &value) { setFilenamePattern(value.toString()); });
    connect(m_inputSize, &DropdownBox::valueChanged, this,
            [this](const QVariant &value) { setSizeMode(ExportFormatOptions::toEnumValue(value)); });
    connect(m_inputSizeWidth, &SpinBox::valueChanged, this, &OutputItem::setSizeWidth);
    connect(m_inputSizeHeight, &SpinBox::valueChanged, this, &OutputItem::setSizeHeight);

    // The name field and the row labels send their events through eventFilter, which handles name
    // editing and the double-click reset.
    m_outputName->installEventFilter(this);
    for (const Row &row : qAsConst(m_rows))
        row.label->installEventFilter(this);

    // The order of this list is the order of keyboard focus and follows the rows from top to
    // bottom. A new control has to be added at its place here to be part of the chain.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_toggleButton, m_outputName, m_inputFormat, m_inputQuality, m_inputEmbedColorProfile, m_inputProgressive,
             m_inputSaveForWeb, m_inputIncludeTransparency, m_inputPngCompression, m_inputDirectory, m_inputFilename,
             m_inputSize, m_inputSizeWidth, m_inputSizeHeight})
        m_tabChain.append(widget);
}

OutputItem::~OutputItem() = default;

// Creates the widgets and rows without any values of the output; the constructor fills in options
// and state afterwards. It has to run first there, since everything else uses these widgets.
void OutputItem::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OutputItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(423, 333);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->setBaseSize(0, 32);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setSpacing(6);
    m_toggleButton = new ToggleButton(m_header);
    m_toggleButton->setObjectName(QStringLiteral("toggleButton"));
    m_toggleButton->setCheckable(true);
    // The button starts checked because the content starts visible; the constructor corrects both
    // for a collapsed output.
    m_toggleButton->setChecked(true);
    headerLayout->addWidget(m_toggleButton);
    m_outputName = new QLineEdit(m_header);
    m_outputName->setObjectName(QStringLiteral("outputName"));
    // Disabled is the resting state of the name field; startEditingName enables it and
    // stopEditingName disables it again.
    m_outputName->setEnabled(false);
    m_outputName->setFixedHeight(28);
    m_outputName->setMaxLength(50);
    m_outputName->setPlaceholderText(tr("Name"));
    m_outputName->setToolTip(tr("The name of this output."));
    headerLayout->addWidget(m_outputName);
    layout->addWidget(m_header);

    m_outputContent = new QWidget(this);
    m_outputContent->setObjectName(QStringLiteral("outputContent"));
    auto *contentLayout = new QVBoxLayout(m_outputContent);
    m_grid = new QGridLayout;
    m_grid->setSpacing(5);
    m_grid->setColumnMinimumWidth(0, 100);
    contentLayout->addLayout(m_grid);
    layout->addWidget(m_outputContent);

    // Has to be sized before the first addRow, which assigns by index and does not append.
    m_rows.resize(10);
    m_inputFormat = new DropdownBox(m_outputContent);
    m_inputFormat->setObjectName(QStringLiteral("inputFormat"));
    addRow(OutputFormat, QStringLiteral("labelFormat"), tr("Format"), m_inputFormat, tr("The file format for the exported image."));
    m_inputQuality = new IntSliderSpinBox(m_outputContent);
    m_inputQuality->setObjectName(QStringLiteral("inputQuality"));
    addRow(OutputQuality, QStringLiteral("labelQuality"), tr("Quality"), m_inputQuality,
           tr("The quality of the exported JPEG, which directly affects the image\u2019s file size. "));
    m_inputEmbedColorProfile = new DropdownBox(m_outputContent);
    m_inputEmbedColorProfile->setObjectName(QStringLiteral("inputEmbedColorProfile"));
    m_inputEmbedColorProfile->setMinimumHeight(26);
    addRow(OutputProfile, QStringLiteral("labelColorProfile"), tr("Color profile"), m_inputEmbedColorProfile,
           tr("Embeds a color profile into the exported image."))
        ->setWordWrap(true);
    m_inputProgressive = new CheckBox(m_outputContent);
    m_inputProgressive->setObjectName(QStringLiteral("inputProgressive"));
    m_inputProgressive->setMinimumHeight(26);
    addRow(OutputProgressive, QStringLiteral("labelProgressive"), tr("Progressive"), m_inputProgressive,
           tr("Whether the image is exported as a progressive JPEG."));
    m_inputSaveForWeb = new CheckBox(m_outputContent);
    m_inputSaveForWeb->setObjectName(QStringLiteral("inputSaveForWeb"));
    m_inputSaveForWeb->setMinimumHeight(26);
    addRow(OutputSaveForWeb, QStringLiteral("labelSaveForWeb"), tr("Save for web"), m_inputSaveForWeb,
           tr("Removes metadata to allow better use on the web."));
    m_inputIncludeTransparency = new CheckBox(m_outputContent);
    m_inputIncludeTransparency->setObjectName(QStringLiteral("inputIncludeTransparency"));
    m_inputIncludeTransparency->setMinimumHeight(26);
    addRow(OutputTransparency, QStringLiteral("labelTransparency"), tr("Transparency"), m_inputIncludeTransparency,
           tr("Whether the exported PNG includes transparency."))
        ->setWordWrap(true);
    m_inputPngCompression = new DropdownBox(m_outputContent);
    m_inputPngCompression->setObjectName(QStringLiteral("inputPngCompression"));
    m_inputPngCompression->setFocusPolicy(Qt::StrongFocus);
    addRow(OutputCompression, QStringLiteral("labelCompressionPng"), tr("Compression"), m_inputPngCompression,
           tr("The level of compression when exporting. Note the higher the compression, the longer it will take to export."));
    m_inputDirectory = new DirectorySelector(m_outputContent);
    m_inputDirectory->setObjectName(QStringLiteral("inputDirectory"));
    addRow(OutputDirectory, QStringLiteral("labelDirectory"), tr("Folder"), m_inputDirectory,
           tr("The folder where the images will be exported to."));
    m_inputFilename = new DropdownBoxInlineHelp(m_outputContent);
    m_inputFilename->setObjectName(QStringLiteral("inputFilename"));
    addRow(OutputFilename, QStringLiteral("labelFilename"), tr("Filename"), m_inputFilename, tr("The filename format for this output."));

    // The size mode, width and height share one container, because a row has a single control to
    // place and to show or hide.
    auto *sizeRow = new QWidget(m_outputContent);
    sizeRow->setMaximumHeight(30);
    auto *sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(5);
    m_inputSize = new DropdownBox(sizeRow);
    m_inputSize->setObjectName(QStringLiteral("inputSize"));
    m_inputSize->setMinimumWidth(100);
    m_inputSize->setToolTip(tr("The size of the canvas for this output."));
    m_inputSizeWidth = new SpinBox(sizeRow);
    m_inputSizeWidth->setObjectName(QStringLiteral("inputSizeWidth"));
    m_inputSizeWidth->setToolTip(tr("The width of the canvas for this output."));
    m_inputSizeHeight = new SpinBox(sizeRow);
    m_inputSizeHeight->setObjectName(QStringLiteral("inputSizeHeight"));
    m_inputSizeHeight->setToolTip(tr("The height of the canvas for this output."));
    sizeLayout->addWidget(m_inputSize);
    sizeLayout->addWidget(m_inputSizeWidth);
    sizeLayout->addWidget(m_inputSizeHeight);
    addRow(OutputSize, QStringLiteral("labelSize"), tr("Size"), sizeRow, tr("The size of the canvas for this output."));
    // addRow has just given the container the row's tip. Clearing it leaves the three inputs with
    // the tips of their own.
    sizeRow->setToolTip(QString());
}

// The label and control get the same tip, which overwrites one set on the control earlier. The
// label is returned so that the caller can adjust it, as with word wrap. The grid, m_rows and the
// content widget have to exist already.
QLabel *OutputItem::addRow(int row, const QString &objectName, const QString &text, QWidget *control, const QString &tooltip)
{
    auto *label = new QLabel(text, m_outputContent);
    label->setObjectName(objectName);
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    label->setToolTip(tooltip);
    control->setToolTip(tooltip);
    m_grid->addWidget(label, row, 0);
    m_grid->addWidget(control, row, 1);
    m_rows[row] = Row{label, control};
    return label;
}

// Label and control are switched together so that no half row remains. Activating the grid lays it
// out at once instead of at the next layout event.
void OutputItem::setRowShown(int row, bool shown)
{
    m_rows.at(row).label->setVisible(shown);
    m_rows.at(row).control->setVisible(shown);
    m_grid->activate();
}

// Asks isHidden and not isVisible, because a row in a collapsed output is invisible through its
// parent yet still counts as shown.
bool OutputItem::rowShown(int row) const
{
    return !m_rows.at(row).label->isHidden();
}

// Gives a null id once the output is gone, so a caller should be ready for that.
QUuid OutputItem::uuid() const
{
    return m_output ? m_output->id() : QUuid();
}

// Draws the style sheet background, which a QWidget subclass does not get by itself.
void OutputItem::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void OutputItem::showStoredPattern(const QString &pattern)
{
    // A pattern none of the presets gives (an older project, another tool) is shown as it is.
    if (!m_inputFilename->hasOption(pattern))
        m_inputFilename->addOption(pattern, tr("Custom: %1").arg(pattern));
    // The option exists by now in either case. A stored "{sequence}_final", for example, was added
    // as "Custom: {sequence}_final", and the check for an existing option keeps later refreshes
    // from adding it twice.
    m_inputFilename->setCurrentValue(pattern);
}

void OutputItem::showStoredProfile(int profile)
{
    ExportFormatOptions::selectColorProfile(m_inputEmbedColorProfile, profile);
}

// Copies the output's state into the form, and runs after each change the output reports,
// including undo and edits made through this row. Without an output or project the form is left as
// it stands.
void OutputItem::updateFields()
{
    if (!m_output || !m_project)
        return;
    // The list has to name the controls written below that are connected to a setter. One left out
    // would push a command while it is being refreshed.
    const QList<QObject *> controls{m_outputName, m_inputFormat, m_inputFilename, m_inputSize, m_inputSizeWidth,
                                    m_inputSizeHeight, m_inputQuality, m_inputEmbedColorProfile, m_inputProgressive,
                                    m_inputSaveForWeb, m_inputIncludeTransparency, m_inputPngCompression, m_inputDirectory};
    QList<bool> blocked;
    // The earlier blocking state of each control is remembered, so a control that was blocked
    // before the call stays blocked after it.
    for (QObject *control : controls)
        blocked.append(control->blockSignals(true));

    m_outputName->setText(m_output->name());
    // A validator filters typing but not setText, so the valid mark has to be brought up to date
    // by hand.
    validateName();

    showStoredPattern(m_output->filenamePattern());
    // In batch mode the pattern is still shown but cannot be changed here.
    m_inputFilename->setEnabled(!m_output->batchMode());

    const int sizeMode = m_output->sizeMode();
    // A stored mode that the dropdown does not offer leaves its selection unchanged.
    if (m_inputSize->hasOption(QVariant::fromValue(BatchOutput::SizeMode(sizeMode))))
        m_inputSize->setCurrentValue(QVariant::fromValue(BatchOutput::SizeMode(sizeMode)));
    const bool matchCanvas = sizeMode == BatchOutput::MatchCanvas;
    m_inputSizeWidth->setEnabled(!matchCanvas);
    m_inputSizeHeight->setEnabled(!matchCanvas);
    // With a canvas of 800 by 600 and an output of 1000 by 500, MatchCanvas shows 800 and 600 in
    // disabled boxes, while the other modes show 1000 and 500. The output keeps its own numbers,
    // so they return when the mode changes back.
    m_inputSizeWidth->setValue(matchCanvas ? m_project->width() : m_output->width());
    m_inputSizeHeight->setValue(matchCanvas ? m_project->height() : m_output->height());

    Format *format = m_output->format();
    // An output without a format is shown as JPEG, and its profile as 0.
    const int type = format ? int(format->type()) : int(Format::Jpeg);
    m_inputFormat->setCurrentValue(QVariant::fromValue(Format::Type(type)));
    showStoredProfile(format ? int(format->embeddedColorProfile()) : 0);
    // Set before showFormatSettings, which is handed this input as well; in the other order the
    // default would overwrite a stored quality.
    m_inputQuality->setValue(defaultQuality);

    // JPEG shows quality, progressive and save for web. The other types show the color profile
    // instead, and PNG adds transparency and compression.
    setRowShown(OutputQuality, type == Format::Jpeg);
    setRowShown(OutputProgressive, type == Format::Jpeg);
    setRowShown(OutputSaveForWeb, type == Format::Jpeg);
    setRowShown(OutputProfile, type != Format::Jpeg);
    setRowShown(OutputTransparency, type == Format::Png);
    setRowShown(OutputCompression, type == Format::Png);
    ExportFormatOptions::showFormatSettings(format, {m_inputQuality, m_inputProgressive, m_inputSaveForWeb,
                                                      m_inputIncludeTransparency, m_inputPngCompression});

    // The cast gives null for a missing destination or one of another kind, and the filename row
    // is hidden then. An empty directory does not replace the path already in the selector.
    auto *local = qobject_cast<DestinationLocal *>(m_output->destination());
    if (!local) {
        setRowShown(OutputFilename, false);
    } else {
        if (!local->directory().isEmpty())
            m_inputDirectory->setPath(local->directory());
        setRowShown(OutputFilename, true);
    }

    // States are restored by position, so the two lists have to keep the same order and length.
    for (int i = 0; i < controls.size(); ++i)
        controls.at(i)->blockSignals(blocked.at(i));
    updateFilenamePreviews();
}

// The flag is kept for later refreshes too, since the previews are computed anew each time the
// filename menu opens.
void OutputItem::setContentVariations(bool contentVariations)
{
    m_contentVariations = contentVariations;
    updateFilenamePreviews();
}

// One preview object is built from the project's present state and used for each preset pattern.
// Custom options are not in the preset table and get no help text here.
void OutputItem::updateFilenamePreviews()
{
    if (!m_output || !m_project)
        return;
    const Project::Export::FilenamePreview preview(*m_project, m_contentVariations);
    for (const FilenamePreset &preset : filenamePresets) {
        const QString pattern = QString::fromLatin1(preset.pattern);
        m_inputFilename->setHelpText(pattern, preview.firstFileName(*m_output, pattern));
    }
}

bool OutputItem::validateName()
{
    // validate takes its text and position by reference and may change them, so it works on local
    // copies and the field keeps its text and cursor.
    QString text = m_outputName->text();
    int position = 0;
    const bool valid = m_nameValidator->validate(text, position) == QValidator::Acceptable;
    m_outputName->setProperty("valid", valid);
    // A style sheet does not react to a changed dynamic property by itself. Unpolishing and
    // polishing again makes it evaluate the valid property anew.
    m_outputName->style()->unpolish(m_outputName);
    m_outputName->style()->polish(m_outputName);
    return valid;
}

// The gate that the edits in this class go through. A null target is allowed and means nothing to
// do, which lets setters pass on the result of formatOfType or localDestination unchecked. The
// property is named by text, so the compiler does not notice a misspelled or renamed one.
void OutputItem::push(QObject *target, const char *property, const QVariant &value, bool closing)
{
    if (!m_project || !m_output || !target)
        return;
    m_project->undoStack()->push(new Project::Commands::OutputPropertyChange(target, QString::fromLatin1(property), value, closing));
}

// Gives the output's format only if it is of the wanted type, otherwise null. A JPEG quality
// arriving while the output is PNG therefore ends in push without a command.
Format *OutputItem::formatOfType(int type) const
{
    if (!m_output || !m_output->format() || int(m_output->format()->type()) != type)
        return nullptr;
    return m_output->format();
}

// Works like formatOfType for the destination, so a directory is not written to a destination of
// another type.
Destination *OutputItem::localDestination() const
{
    if (!m_output || !m_output->destination() || m_output->destination()->type() != Destination::Local)
        return nullptr;
    return m_output->destination();
}

void OutputItem::setName(const QString &name)
{
    if (validateName())
        push(m_output, "name", name, false);
}

void OutputItem::setFormat(int format)
{
    Format *created = Format::createForType(format);
    // A type that createForType does not know gives null, and the output keeps its present format.
    if (!created)
        return;
    if (!m_project || !m_output) {
        // No command has taken the new format at this point, so it has to be deleted here or it
        // would leak.
        delete created;
        return;
    }
    push(m_output, "format", QVariant::fromValue<ProjectExportFormatPtr>(created), true);
}

// The profile is set on whatever format the output has, so no type is asked for. The output is
// checked here because it is dereferenced before push can check it.
void OutputItem::setEmbeddedColorProfile(int colorProfile)
{
    if (m_output)
        push(m_output->format(), "embeddedColorProfile", colorProfile, false);
}

void OutputItem::setJpegQuality(int quality)
{
    push(formatOfType(Format::Jpeg), "quality", quality, false);
}

void OutputItem::setJpegEmbedColorProfile(bool embed)
{
    push(formatOfType(Format::Jpeg), "embedColorProfile", embed, true);
}

// A check box gives one finished choice per click, so closing is true here, unlike for the quality
// slider.
void OutputItem::setJpegProgressive(bool progressive)
{
    push(formatOfType(Format::Jpeg), "progressive", progressive, true);
}

void OutputItem::setJpegSaveForWeb(bool saveForWeb)
{
    push(formatOfType(Format::Jpeg), "saveForWeb", saveForWeb, true);
}

void OutputItem::setPngIncludeTransparency(bool include)
{
    push(formatOfType(Format::Png), "includeTransparency", include, true);
}

void OutputItem::setPngCompression(int format)
{
    push(formatOfType(Format::Png), "compressionFormat", format, true);
}

void OutputItem::setTiffCompression(int format)
{
    push(formatOfType(Format::Tiff), "compressionFormat", format, true);
}

void OutputItem::setDestination(int destinationType)
{
    // Checked before anything is created, so this method has nothing to delete on an early return,
    // unlike setFormat.
    if (!m_project || !m_output)
        return;
    Destination *created = nullptr;
    if (destinationType == Destination::Local)
        created = new DestinationLocal;
    else if (destinationType == Destination::Print)
        created = new Project::Export::DestinationPrint;
    else
        return;
    push(m_output, "destination", QVariant::fromValue<ProjectExportDestinationPtr>(created), true);
}

void OutputItem::setLocalDirectory(const QString &dir)
{
    push(localDestination(), "directory", dir, false);
}

void OutputItem::setFilenamePattern(const QString &pattern)
{
    push(m_output, "filenamePattern", pattern, false);
}

void OutputItem::setSizeMode(int sizeMode)
{
    push(m_output, "sizeMode", sizeMode, false);
}

// The canvas width that updateFields shows for MatchCanvas does not arrive here, because the box's
// signals are blocked during the refresh.
void OutputItem::setSizeWidth(int width)
{
    push(m_output, "width", width, false);
}

void OutputItem::setSizeHeight(int height)
{
    push(m_output, "height", height, false);
}

void OutputItem::startEditingName()
{
    // Enabling comes first, since a disabled widget cannot take the focus. Selecting the whole
    // text lets typing replace the old name.
    m_outputName->setEnabled(true);
    m_outputName->setFocus(Qt::OtherFocusReason);
    m_outputName->selectAll();
}

// Ends editing in one of two ways. An accepted, non-empty and changed text is pushed as the new
// name; in the other cases the field goes back to the stored name. For an output named "Default",
// clearing the field and accepting shows "Default" again and adds no undo step.
void OutputItem::stopEditingName(bool accept)
{
    const QString text = m_outputName->text();
    if (accept && m_output && !text.isEmpty() && text != m_output->name())
        push(m_output, "name", text, false);
    else if (m_output)
        m_outputName->setText(m_output->name());
    m_outputName->setEnabled(false);
    // The text may have been put back by setText, so the valid mark is computed again.
    validateName();
}

// Resets the row whose label was double-clicked. Except for the color profile, a branch pushes
// only if the stored value differs from the default, so a repeated double-click adds no empty undo
// step.
void OutputItem::resetFromLabel(QObject *label)
{
    if (!m_project || !m_output)
        return;
    Format *format = m_output->format();
    // The value -1 keeps a missing format apart from a JPEG one, although updateFields shows both
    // as JPEG.
    const int type = format ? int(format->type()) : -1;
    if (label == m_rows.at(OutputFormat).label) {
        if (type != Format::Jpeg)
            setFormat(Format::Jpeg);
    } else if (label == m_rows.at(OutputQuality).label) {
        // The cast gives null for a missing format or another type, so the JPEG and PNG branches
        // do nothing then.
        auto *jpeg = qobject_cast<FormatJPEG *>(format);
        if (jpeg && jpeg->quality() != defaultQuality)
            push(jpeg, "quality", defaultQuality, true);
    } else if (label == m_rows.at(OutputProgressive).label) {
        auto *jpeg = qobject_cast<FormatJPEG *>(format);
        if (jpeg && jpeg->progressive())
            push(jpeg, "progressive", false, true);
    } else if (label == m_rows.at(OutputSaveForWeb).label) {
        auto *jpeg = qobject_cast<FormatJPEG *>(format);
        if (jpeg && jpeg->saveForWeb())
            push(jpeg, "saveForWeb", false, true);
    } else if (label == m_rows.at(OutputProfile).label) {
        setEmbeddedColorProfile(0);
    } else if (label == m_rows.at(OutputTransparency).label) {
        auto *png = qobject_cast<FormatPNG *>(format);
        if (png && !png->includeTransparency())
            push(png, "includeTransparency", true, true);
    } else if (label == m_rows.at(OutputCompression).label) {
        auto *png = qobject_cast<FormatPNG *>(format);
        if (png && png->compressionFormat() != FormatPNG::Default)
            push(png, "compressionFormat", int(FormatPNG::Default), true);
    } else if (label == m_rows.at(OutputDirectory).label) {
        auto *local = qobject_cast<DestinationLocal *>(localDestination());
        // The default folder is the user's documents folder, asked from the platform at each reset
        // and not stored.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (local && local->directory() != documents)
            push(local, "directory", documents, true);
    } else if (label == m_rows.at(OutputFilename).label) {
        if (m_output->filenamePattern() != QLatin1String("{sequence}"))
            push(m_output, "filenamePattern", QStringLiteral("{sequence}"), true);
    } else if (label == m_rows.at(OutputSize).label) {
        const int width = m_project->width();
        const int height = m_project->height();
        // The stored width and height are compared even for MatchCanvas, where the boxes show the
        // canvas size and would hide a difference.
        if (m_output->sizeMode() != BatchOutput::MatchCanvas || m_output->width() != width || m_output->height() != height) {
            QUndoStack *stack = m_project->undoStack();
            // The macro turns three pushes into one undo step. For an output of 1000 by 500 in
            // FilledCrop on a canvas of 800 by 600, a single undo brings back the mode and both
            // numbers.
            stack->beginMacro(tr("Reset size"));
            push(m_output, "sizeMode", int(BatchOutput::MatchCanvas), true);
            push(m_output, "width", width, true);
            push(m_output, "height", height, true);
            stack->endMacro();
        }
    }
}

// Serves two kinds of watched objects. Events of the name field go to filterInlineNameEdit, which
// is given the functions for starting and ending an edit; if it returns true, the event stops
// here. For row labels only a double-click matters.
bool OutputItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_outputName) {
        if (filterInlineNameEdit(m_outputName, event, [this] { startEditingName(); },
                                 [this](bool accept) { stopEditingName(accept); }))
            return true;
        return WidgetListItem::eventFilter(watched, event);
    }
    // The watched label is looked up among the rows before resetting. The event is not consumed
    // and still goes on to the base class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (const Row &row : qAsConst(m_rows)) {
            if (row.label == watched) {
                resetFromLabel(watched);
                break;
            }
        }
    }
    return WidgetListItem::eventFilter(watched, event);
}

bool OutputItem::focusNextPrevChild(bool next)
{
    // Past the row's first or last control the key is not taken here: it goes on up to the panels
    // around the row, which pass it on to the next row or panel.
    return m_tabChain.step(next);
}

// Recomputes the margins from the shared style size, cut to whole pixels. It runs once from the
// constructor and again whenever the style helper reports an update, so fixed pixel values set
// elsewhere for these margins would be lost.
void OutputItem::updateLayout()
{
    const auto size = [](double units) { return int(StyleHelper::shared()->size(units)); };
    m_header->layout()->setContentsMargins(size(0.6875), 0, size(0.6875), 0);
    m_outputContent->layout()->setContentsMargins(size(0.8), 0, size(0.8), size(0.8));
    m_grid->setContentsMargins(0, 0, 0, 0);
}
