/*
 * Edits a private copy of the project's export format, so the project stays unchanged until Apply.
 * The constructor copies the current format, builds the form, fills the inputs and only then
 * connects them, so filling writes nothing back. Afterwards each input writes into the copy
 * through a setter, while choosing another type replaces the copy, reloads the inputs and shows
 * the rows that apply. Apply passes the copy to an undo command; otherwise it is destroyed with
 * the dialog.
 */
#include "ui/export/ExportSettingsDialog.h"

#include "project/commands/ExportFormatChange.h"
#include "project/export/FormatJPEG.h"
#include "ui/export/ExportFormatOptions.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/IntSliderSpinBox.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QUndoStack>

#include <type_traits>

using Project::Export::Format;
using Project::Export::FormatJPEG;
using Project::Export::FormatPNG;
using Project::Export::FormatTIFF;

namespace {

// Each value is both a grid row and an index into m_rows, so a new entry also needs a larger size
// in buildForm.
enum SettingsRow { SettingsFormat, SettingsQuality, SettingsProfile, SettingsProgressive, SettingsSaveForWeb, SettingsTransparency, SettingsCompression };

} // namespace

ExportSettingsDialog::ExportSettingsDialog(Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
{
    // The working copy: a new format of the project's kind with its settings.
    Format *current = project ? project->exportFormat() : nullptr;
    Format *copy = nullptr;
    // Settings are copied one by one: a setting added to a format class must be added here too, or
    // opening the dialog and pressing Apply would reset it.
    if (auto *jpeg = qobject_cast<FormatJPEG *>(current)) {
        auto *made = new FormatJPEG;
        made->setQuality(jpeg->quality());
        made->setProgressive(jpeg->progressive());
        made->setSaveForWeb(jpeg->saveForWeb());
        copy = made;
    } else if (auto *png = qobject_cast<FormatPNG *>(current)) {
        auto *made = new FormatPNG;
        made->setIncludeTransparency(png->includeTransparency());
        made->setCompressionFormat(png->compressionFormat());
        copy = made;
    } else if (auto *tiff = qobject_cast<FormatTIFF *>(current)) {
        auto *made = new FormatTIFF;
        made->setCompressionFormat(tiff->compressionFormat());
        copy = made;
    } else {
        // Also taken without a project or without a current format, since casting null gives null;
        // the copy then keeps a new JPEG's own defaults.
        copy = new FormatJPEG;
    }
    // The profile is common to all formats, so this one step serves every branch above.
    if (current)
        copy->setEmbeddedColorProfile(current->embeddedColorProfile());
    // Owned by the dialog until Apply hands it to the undo command.
    copy->setParent(this);
    m_workingFormat = copy;

    // Creates the inputs, so everything that fills or connects them has to follow.
    buildForm();

    ExportFormatOptions::fillTypes(m_inputFormat);
    m_inputFormat->setCurrentValue(QVariant::fromValue(copy->type()));
    ExportFormatOptions::fillColorProfiles(m_inputEmbeddedColorProfile);
    ExportFormatOptions::selectColorProfile(m_inputEmbeddedColorProfile, copy->embeddedColorProfile());
    // The range is set before a stored quality is shown, so that the value meets the limits 10 to
    // 100 and not the widget's initial ones.
    m_inputQuality->setMinimum(10);
    m_inputQuality->setMaximum(100);
    m_inputQuality->setSuffix(QStringLiteral("%"));
    // Remains only if the copy is not a JPEG; otherwise showFormatSettings replaces it below.
    m_inputQuality->setValue(70);
    ExportFormatOptions::fillPngCompression(m_inputPngCompression);
    m_inputPngCompression->setInitialValue(QVariant::fromValue(FormatPNG::Default));

    // Follows the fill calls because it selects a PNG compression among the options just added.
    showFormatSettings(copy);
    showRowsFor(copy->type());

    // The order of this list is the order in which Tab moves through the dialog.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_inputFormat, m_inputQuality, m_inputEmbeddedColorProfile,
                                                            m_inputProgressive, m_inputSaveForWeb,
                                                            m_inputIncludeTransparency, m_inputPngCompression,
                                                            m_cancelButton, m_applyButton})
        m_tabChain.append(widget);

    // The dropdown reports a variant, which is read as an int and cast back to the enum; a value
    // that does not convert arrives as 0.
    connect(m_inputFormat, &DropdownBox::valueChanged, this,
            [this](const QVariant &value) { setFormat(Format::Type(ExportFormatOptions::toEnumValue(value))); });
    connect(m_inputEmbeddedColorProfile, &DropdownBox::valueChanged, this, [this](const QVariant &value) {
        setEmbeddedColorProfile(ColorManagement::EmbeddedColorProfile(ExportFormatOptions::toEnumValue(value)));
    });
    // A typed number reaches the copy as it is typed: the field commits nothing of its own when the
    // focus leaves it for another input of the dialog, and Apply may come next.
    connect(m_inputQuality, &IntSliderSpinBox::valueChanging, this, &ExportSettingsDialog::setJpegQuality);
    // Shares its setter with the signal above; setting the same number twice does no harm.
    connect(m_inputQuality, &IntSliderSpinBox::valueChanged, this, &ExportSettingsDialog::setJpegQuality);
    connect(m_inputProgressive, &CheckBox::toggled, this, &ExportSettingsDialog::setJpegProgressive);
    connect(m_inputSaveForWeb, &CheckBox::toggled, this, &ExportSettingsDialog::setJpegSaveForWeb);
    connect(m_inputIncludeTransparency, &CheckBox::toggled, this, &ExportSettingsDialog::setPngIncludeTransparency);
    connect(m_inputPngCompression, &DropdownBox::valueChanged, this, [this](const QVariant &value) {
        setPngCompression(FormatPNG::CompressionFormat(ExportFormatOptions::toEnumValue(value)));
    });
    connect(m_applyButton, &QPushButton::released, this, &ExportSettingsDialog::acceptSettings);
    connect(m_cancelButton, &QPushButton::released, this, &QDialog::close);
    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &ExportSettingsDialog::updateLayout);
}

ExportSettingsDialog::~ExportSettingsDialog()
{
    // Goes before the base class destroys the dialog's other children, among them a working copy
    // that was not applied.
    delete m_frame;
}

// Creates a label and an input, places them side by side and records them as a pair, so that the
// row can be shown, hidden and measured as a unit. The frame, the grid and the size of m_rows must
// be set up before the first call. With an empty inputTip, the input shows the label's tip.
template <typename Input>
Input *ExportSettingsDialog::addRow(int row, const char *inputName, const char *labelName, const QString &text,
                                    const char *qaid, const QString &labelTip, const QString &inputTip)
{
    auto *input = new Input(m_frame->contents);
    input->setObjectName(QString::fromLatin1(inputName));
    // Check boxes keep their own focus policy; they get the height of the other inputs.
    if (std::is_same<Input, CheckBox>::value)
        input->setMinimumHeight(26);
    else
        input->setFocusPolicy(Qt::StrongFocus);
    auto *label = new QLabel(text, m_frame->contents);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    label->setToolTip(labelTip);
    input->setToolTip(inputTip.isEmpty() ? labelTip : inputTip);
    input->setProperty("qaid", QStringLiteral("export-settings__") + QLatin1String(qaid));
    m_grid->addWidget(label, row, 0);
    m_grid->addWidget(input, row, 1);
    m_rows[row] = qMakePair(label, input);
    return input;
}

void ExportSettingsDialog::buildForm()
{
    setObjectName(QStringLiteral("ExportSettingsDialog"));
    setProperty("qaid", QStringLiteral("export-settings"));
    resize(375, 358);
    m_grid = new QGridLayout;
    m_frame = new DialogFrame(this, tr("Export settings"), new QVBoxLayout);
    // By now the frame has given the dialog a layout. The constraint holds the dialog at that
    // layout's size hint, so it grows and shrinks with the shown rows and cannot be resized by
    // hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->setSpacing(5);
    m_frame->closeButton->setProperty("qaid", QStringLiteral("export-settings__close"));
    // The cast holds because the frame was handed a QVBoxLayout above; change one and the other
    // must follow.
    auto *contentsLayout = static_cast<QVBoxLayout *>(m_frame->contents->layout());
    contentsLayout->setContentsMargins(10, 5, 10, 5);
    // The grid was created without a parent and gets its owner here.
    contentsLayout->addLayout(m_grid);
    m_grid->setSpacing(5);

    // Needed before the first addRow, which assigns to m_rows by index.
    m_rows.resize(7);
    m_inputFormat = addRow<DropdownBox>(SettingsFormat, "inputFormat", "labelFormat", tr("Format"), "format",
                                        tr("The file format for the exported image."));
    m_inputQuality = addRow<IntSliderSpinBox>(
        SettingsQuality, "inputQuality", "labelQuality", tr("Quality"), "quality",
        tr("The quality of the exported JPEG, which directly affects the image\u2019s file size."));
    m_inputEmbeddedColorProfile =
        addRow<DropdownBox>(SettingsProfile, "inputEmbeddedColorProfile", "labelColorProfile", tr("Embedded color profile"),
                            "color-profile", tr("Embeds a color profile into the exported image."),
                            tr("The embedded color profile."));
    m_inputProgressive = addRow<CheckBox>(SettingsProgressive, "inputProgressive", "labelProgressive", tr("Progressive"),
                                          "progressive", tr("Whether the image is exported as a progressive JPEG."));
    m_inputSaveForWeb = addRow<CheckBox>(SettingsSaveForWeb, "inputSaveForWeb", "labelSaveForWeb", tr("Save for web"),
                                         "save-for-web", tr("Removes metadata to allow better use on the web."));
    m_inputIncludeTransparency =
        addRow<CheckBox>(SettingsTransparency, "inputIncludeTransparency", "label", tr("Include transparency"),
                         "transparency", tr("Whether the exported PNG includes transparency."));
    m_inputPngCompression = addRow<DropdownBox>(
        SettingsCompression, "inputPngCompression", "labelPngCompression", tr("Compression"), "compression",
        tr("The level of compression when exporting. Note the higher the compression, the longer it will take to export."));

    m_cancelButton = m_frame->addFooterButton(QStringLiteral("cancelButton"), tr("Cancel"));
    m_cancelButton->setProperty("qaid", QStringLiteral("export-settings__cancel"));
    m_applyButton = m_frame->addFooterButton(QStringLiteral("applyButton"), tr("Apply"), true);
    m_applyButton->setProperty("qaid", QStringLiteral("export-settings__apply"));
    m_applyButton->setFocusPolicy(Qt::StrongFocus);
}

QPushButton *ExportSettingsDialog::closeButton() const
{
    return m_frame->closeButton;
}

// Reads the input's own hidden flag, so the answer is right even before the dialog is on screen,
// when isVisible would be false for every row.
bool ExportSettingsDialog::rowShown(int row) const
{
    return !m_rows.at(row).second->isHidden();
}

// The row must be a SettingsRow value, as the access does not grow the list. Label and input
// change together, so neither is left alone in the grid.
void ExportSettingsDialog::setRowShown(int row, bool shown)
{
    m_rows.at(row).first->setVisible(shown);
    m_rows.at(row).second->setVisible(shown);
}

// Besides the format row, which stays shown, JPEG has quality, progressive and save for web; PNG
// has profile, transparency and compression; TIFF has the profile alone.
void ExportSettingsDialog::showRowsFor(Format::Type type)
{
    setRowShown(SettingsQuality, type == Format::Jpeg);
    setRowShown(SettingsProgressive, type == Format::Jpeg);
    setRowShown(SettingsSaveForWeb, type == Format::Jpeg);
    // Only the row is hidden for a JPEG: the copy still carries the profile taken from the
    // project.
    setRowShown(SettingsProfile, type != Format::Jpeg);
    setRowShown(SettingsTransparency, type == Format::Png);
    setRowShown(SettingsCompression, type == Format::Png);
    resize(sizeHint());
}

// Starts from 0 on each call, so after a style change the columns can become narrower as well as
// wider.
void ExportSettingsDialog::keepColumnWidths()
{
    // Both columns are as wide as the widest label and input of any format, shown or not, so that a
    // change of format moves no input under the pointer and narrows none.
    int labels = 0;
    int inputs = 0;
    for (const auto &row : qAsConst(m_rows)) {
        // A row never shown yet has not had the style sheet's fonts and paddings.
        row.first->ensurePolished();
        row.second->ensurePolished();
        // Label hints of 60, 150 and 110 give a column of 150, even while the 150 row is hidden.
        labels = qMax(labels, row.first->sizeHint().width());
        inputs = qMax(inputs, row.second->sizeHint().width());
    }
    m_grid->setColumnMinimumWidth(0, labels);
    m_grid->setColumnMinimumWidth(1, inputs);
    resize(sizeHint());
}

// Does not block the inputs' signals itself: the constructor calls it before connecting them, and
// setFormat blocks them around the call.
void ExportSettingsDialog::showFormatSettings(Format *format)
{
    // The values are matched to the fields of FormatInputs by position. Three of them are check
    // boxes, so swapping two would still compile but show the wrong settings.
    ExportFormatOptions::showFormatSettings(format, {m_inputQuality, m_inputProgressive, m_inputSaveForWeb,
                                                      m_inputIncludeTransparency, m_inputPngCompression});
}

// Takes ownership of the new format, which must not be null or the current copy, because the
// current copy is deleted first.
void ExportSettingsDialog::replaceWorkingFormat(Format *format)
{
    // A copy that was replaced before Apply is nobody's: the dialog frees it.
    delete m_workingFormat.data();
    format->setParent(this);
    m_workingFormat = format;
}

// Choosing the type already in use returns early and keeps the edits. A real change carries no
// settings over: going from JPEG to PNG and back gives a newly created JPEG, not the quality
// chosen before.
void ExportSettingsDialog::setFormat(Format::Type format)
{
    if (m_workingFormat && m_workingFormat->type() == format)
        return;
    Format *created = Format::createForType(format);
    // Without a new format, the old copy and its rows stay in place.
    if (!created)
        return;
    replaceWorkingFormat(created);
    // A change in these inputs writes to the working copy, which is already the new format;
    // blocking their signals keeps the loading below from writing back into it. The format
    // dropdown is left out because nothing here changes it.
    const QList<QObject *> inputs{m_inputQuality, m_inputProgressive, m_inputSaveForWeb, m_inputIncludeTransparency,
                                  m_inputPngCompression, m_inputEmbeddedColorProfile};
    for (QObject *input : inputs)
        input->blockSignals(true);
    showFormatSettings(created);
    ExportFormatOptions::selectColorProfile(m_inputEmbeddedColorProfile, created->embeddedColorProfile());
    for (QObject *input : inputs)
        input->blockSignals(false);
    showRowsFor(format);
}

// Works for a copy of any type, unlike the setters below, which first cast to their own.
void ExportSettingsDialog::setEmbeddedColorProfile(ColorManagement::EmbeddedColorProfile colorProfile)
{
    if (m_workingFormat)
        m_workingFormat->setEmbeddedColorProfile(colorProfile);
}

// The cast gives null when the copy is not a JPEG, so a signal from a JPEG input leaves a PNG or
// TIFF copy unchanged.
void ExportSettingsDialog::setJpegQuality(int quality)
{
    if (auto *jpeg = qobject_cast<FormatJPEG *>(m_workingFormat))
        jpeg->setQuality(quality);
}

void ExportSettingsDialog::setJpegProgressive(bool progessive)
{
    if (auto *jpeg = qobject_cast<FormatJPEG *>(m_workingFormat))
        jpeg->setProgressive(progessive);
}

void ExportSettingsDialog::setJpegSaveForWeb(bool saveForWeb)
{
    if (auto *jpeg = qobject_cast<FormatJPEG *>(m_workingFormat))
        jpeg->setSaveForWeb(saveForWeb);
}

// Guarded like the JPEG setters: only a PNG copy takes the value.
void ExportSettingsDialog::setPngIncludeTransparency(bool include)
{
    if (auto *png = qobject_cast<FormatPNG *>(m_workingFormat))
        png->setIncludeTransparency(include);
}

void ExportSettingsDialog::setPngCompression(FormatPNG::CompressionFormat format)
{
    if (auto *png = qobject_cast<FormatPNG *>(m_workingFormat))
        png->setCompressionFormat(format);
}

void ExportSettingsDialog::setTiffCompression(FormatTIFF::CompressionFormat format)
{
    if (auto *tiff = qobject_cast<FormatTIFF *>(m_workingFormat))
        tiff->setCompressionFormat(format);
}

void ExportSettingsDialog::acceptSettings()
{
    // The copy is released from the dialog before the push; as a child it would be deleted with
    // the dialog while the command still used it. Without a project, the dialog just closes as
    // accepted.
    if (m_project && m_workingFormat) {
        // The command and the project own the applied copy from here on.
        m_workingFormat->setParent(nullptr);
        m_project->undoStack()->push(new Project::Commands::ExportFormatChange(m_project, m_workingFormat));
    }
    accept();
}

// Qt calls this with true for Tab and false for Shift+Tab. Its own search for the next widget is
// bypassed, so a new input must be added to the chain to be reachable by these keys.
bool ExportSettingsDialog::focusNextPrevChild(bool next)
{
    return m_tabChain.step(next);
}

void ExportSettingsDialog::updateLayout()
{
    // The frame is updated first, because keepColumnWidths ends by resizing to the size hint,
    // which has to include the frame's new sizes.
    m_frame->updateLayout();
    keepColumnWidths();
}
