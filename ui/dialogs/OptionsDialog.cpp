/*
 * Edits the user's settings on three pages: two of controls and a read-only table of shortcuts.
 * The constructor builds the widgets, then the Tab chains and connections that point at them, then
 * lays them out and loads the stored values. Edits stay in the widgets until Save copies them to
 * the settings, while changing or resetting the logo, Reset All and the cache buttons act at once,
 * so Cancel does not undo those. Sections are recorded as they are built, so that one layout pass
 * can space them again whenever the style changes.
 */
#include "ui/dialogs/OptionsDialog.h"

#include "app/ImageCache.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "render/opencl/CLProgram.h"
#include "ui/dialogs/CanvasSizeFit.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ApplicationLogo.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/DoubleClickLabel.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/FittedPixmapLabel.h"
#include "ui/widgets/HighDpiPixmap.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/TransientWindow.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const optionsLogCategory = "ui_options-dialog";
// Both logo limits are inclusive and count the pixels of the chosen file: 640 by 64 is accepted,
// 641 by 64 is not.
constexpr int optionsLogoMaxWidth = 640;
constexpr int optionsLogoMaxHeight = 64;
// The cache limit is stored in bytes and shown in decimal megabytes, so 500 in the field stands
// for 500000000 bytes.
constexpr qint64 optionsMegabyte = 1000000;

// Names no scope, unlike the two helpers below, so this is the value in force rather than the
// default or the user's own.
QVariant optionsValue(const char *key)
{
    return App::Settings::instance().value(QString::fromLatin1(key));
}

// Asks for the application's default by scope, so that a reset gets it even while the user has a
// value of their own stored under the key.
QVariant optionsDefault(const char *key)
{
    return App::Settings::instance().value(QString::fromLatin1(key), App::ApplicationDefault, QVariant());
}

// Writes to the User scope, the same one that showLogo queries, resetLogo unsets and resetSettings
// clears.
void optionsStore(const char *key, const QVariant &value)
{
    App::Settings::instance().setValue(QString::fromLatin1(key), value, App::User);
}

// The label reports double clicks, which connectResets uses to put a field back to its default; a
// label not connected there is plain text. Pass null for qaid to leave that property unset.
DoubleClickLabel *optionsPropertyLabel(const QString &text, const char *name, const char *qaid, QWidget *parent)
{
    auto *label = new DoubleClickLabel(parent);
    label->setText(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("type", QStringLiteral("tlpropertylabel"));
    if (qaid)
        label->setProperty("qaid", QString::fromLatin1(qaid));
    return label;
}

// A button of the logo row, of the cache sections or of the footer: not auto-default, so that Return on it
// goes on to Save, the dialog's default button.
QPushButton *optionsButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

OptionsDialog::OptionsDialog(Project::Project *project, QWidget *parent)
    : QDialog(parent)
    , m_project(project)
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog()");
    buildForm();

    // The order of the list is the order of Tab. The pointers are copied as they stand, so the
    // chains can be filled only after buildForm has made the widgets.
    const auto fill = [](TabChain &chain, std::initializer_list<QWidget *> widgets) {
        for (QWidget *widget : widgets)
            chain.append(widget);
    };
    // Each chain starts at its own tab button, goes through that page's controls and the shared
    // Cancel, Save and close buttons, and ends with the other two tabs in cyclic order: from Edit
    // that is Shortcuts, then General. A control added to the General or Edit page has to be added
    // to that page's chain as well, or Tab will not be led to it.
    fill(m_generalTabChain, {m_tabGeneral, m_inputLogoChange, m_inputLogoRemove, m_inputCacheSizeLimit,
                             m_inputThumbnailCache, m_inputClearThumbnailCache, m_inputClearGPUCache, m_inputCreator,
                             m_inputCopyright, m_cancelButton, m_applyButton, m_frame->closeButton, m_tabEdit,
                             m_tabShortcuts});
    fill(m_editTabChain, {m_tabEdit, m_colorPickerLine, m_colorPickerHighlights, m_colorPickerShadows,
                          m_defaultCanvasSizeUsePrevious, m_defaultCanvasWidth, m_defaultCanvasHeight, m_cancelButton,
                          m_applyButton, m_frame->closeButton, m_tabShortcuts, m_tabGeneral});
    fill(m_shortcutsTabChain,
         {m_tabShortcuts, m_cancelButton, m_applyButton, m_frame->closeButton, m_tabGeneral, m_tabEdit});

    connect(m_cancelButton, &QPushButton::released, this, &QDialog::close);
    connect(m_applyButton, &QPushButton::released, this, &OptionsDialog::acceptSettings);
    connect(m_resetAll, &QPushButton::released, this, &OptionsDialog::resetSettings);
    // The button group keeps one tab button checked but knows nothing of the pages; these
    // connections are what switch them. They listen to released, which comes from a press and not
    // from setChecked.
    connect(m_tabGeneral, &QPushButton::released, this, &OptionsDialog::showGeneralTab);
    connect(m_tabEdit, &QPushButton::released, this, &OptionsDialog::showEditTab);
    connect(m_tabShortcuts, &QPushButton::released, this, &OptionsDialog::showShortcutsTab);
    connect(m_inputLogoChange, &QPushButton::released, this, &OptionsDialog::selectLogo);
    connect(m_inputLogoRemove, &QPushButton::released, this, &OptionsDialog::resetLogo);
    connect(m_inputClearThumbnailCache, &QPushButton::released, this, &OptionsDialog::clearThumbnailCache);
    connect(m_inputClearGPUCache, &QPushButton::released, this, &OptionsDialog::clearResourceCache);
    connectResets();
    // Keeps the size fields editable just while the previous size is not used. Qt emits
    // stateChanged only when the state really changes, so the code that loads or resets the box
    // also sets the two fields' enabled state itself.
    connect(m_defaultCanvasSizeUsePrevious, &QCheckBox::stateChanged, this, [this](int state) {
        m_defaultCanvasWidth->setEnabled(state == Qt::Unchecked);
        m_defaultCanvasHeight->setEnabled(state == Qt::Unchecked);
    });

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            &OptionsDialog::updateLayout);
    // Last, as it needs the finished form. It also brings up the General tab and gives the focus
    // to that page's first button.
    updateValues();
}

OptionsDialog::~OptionsDialog() = default;

// Makes the frame first, because the tab buttons go into its header, the pages into its contents
// and the buttons into its footer. The resources are registered before the pages are built, since
// buildGeneralPage loads a pixmap from a resource path.
void OptionsDialog::buildForm()
{
    setObjectName(QStringLiteral("OptionsDialog"));
    setProperty("qaid", QStringLiteral("home-page__settings-window"));
    registerDialogResources();
    auto *contents = new QVBoxLayout;
    m_frame = std::make_unique<DialogFrame>(this, tr("Settings"), contents);
    contents->setContentsMargins(0, 0, 0, 0);
    contents->setSpacing(0);
    m_frame->closeButton->setProperty("qaid", QStringLiteral("settings__close"));
    // Part of this dialog's Tab chain.
    m_frame->closeButton->setFocusPolicy(Qt::StrongFocus);

    // The tab buttons sit at the bottom of the header, after the title.
    auto *header = static_cast<QHBoxLayout *>(m_frame->header->layout());
    // Relies on the frame's header being laid out by a QHBoxLayout, as the cast above is
    // unchecked, and on the title being item 0. The gap becomes item 1 and the tabs, inserted
    // further down at 2, come right after it.
    header->insertSpacing(1, 10);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(5);
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    // Makes a checkable button in the exclusive group, so checking one unchecks the others. The
    // bottom alignment makes the tabs stand on the header's lower edge. A null qaid leaves the
    // property unset, as for Shortcuts.
    auto tabButton = [this, tabs](const QString &text, const char *name, const char *qaid) {
        auto *button = new QPushButton(text, m_frame->header);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        if (qaid)
            button->setProperty("qaid", QString::fromLatin1(qaid));
        m_tabGroup->addButton(button);
        tabs->addWidget(button, 0, Qt::AlignBottom);
        return button;
    };
    m_tabGeneral = tabButton(tr("General"), "tabGeneral", "settings__tab-general");
    m_tabEdit = tabButton(tr("Edit"), "tabEdit", "settings__tab-edit");
    m_tabShortcuts = tabButton(tr("Shortcuts"), "tabShortcuts", nullptr);
    m_tabGeneral->setChecked(true);
    header->insertLayout(2, tabs);

    m_pages = new QStackedWidget(m_frame->contents);
    m_pages->setObjectName(QStringLiteral("pages"));
    contents->addWidget(m_pages);
    m_general = buildGeneralPage();
    m_edit = buildEditPage();
    m_shortcuts = buildShortcutsPage();
    // The order fixes the page numbers: 0 General, 1 Edit, 2 Shortcuts. The show...Tab slots and
    // showEvent use these numbers, so a page put in between means changing them too. The pages are
    // made without a parent, and the stack takes ownership of them here.
    m_pages->addWidget(m_general);
    m_pages->addWidget(m_edit);
    m_pages->addWidget(m_shortcuts);
    m_pages->setCurrentIndex(0);

    // "Reset All" sits at the left, before the footer's stretch.
    m_resetAll = optionsButton(tr("Reset All"), "resetAll", m_frame->footer);
    m_resetAll->setProperty("qaid", QStringLiteral("settings__reset"));
    m_resetAll->setToolTip(tr("Resets all user settings back to their defaults. This includes all warning dialogs."));
    m_frame->footerLayout->insertWidget(0, m_resetAll);
    m_cancelButton = m_frame->addFooterButton(QStringLiteral("cancelButton"), tr("Cancel"));
    // The frame makes this button, not optionsButton, so its auto-default is turned off by hand;
    // otherwise Return on it would press Cancel instead of Save.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setProperty("qaid", QStringLiteral("settings__cancel"));
    m_applyButton = m_frame->addFooterButton(QStringLiteral("applyButton"), tr("Save"), true);
    m_applyButton->setProperty("qaid", QStringLiteral("settings__save"));
}

// Appends a headed grid to a page and returns it for the caller to fill. The heading takes row 0
// across two columns, so controls start at row 1, with labels in column 0 and fields in column 1.
// The page's layout must already be set on its widget, because the heading and the divider take
// that widget as their parent.
QGridLayout *OptionsDialog::addSection(QVBoxLayout *page, const QString &heading, const char *headingName,
                                       SectionPlace place, bool wideControls, bool stretchColumn)
{
    // No line above the first section. For the second, the count is 1, so a divider goes in before
    // the grid; the sections have to be added from top to bottom.
    if (page->count() > 0) {
        auto *divider = new QFrame(page->parentWidget());
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setProperty("type", QStringLiteral("options-divider"));
        page->addWidget(divider);
    }
    auto *grid = new QGridLayout;
    auto *headingLabel = new QLabel(heading, page->parentWidget());
    headingLabel->setObjectName(QString::fromLatin1(headingName));
    headingLabel->setProperty("type", QStringLiteral("tlheadinglabel"));
    grid->addWidget(headingLabel, 0, 0, 1, 2);
    // The empty column 3 takes the spare width, which keeps the controls beside their labels
    // instead of spreading them over the page.
    if (stretchColumn)
        grid->setColumnStretch(3, 1);
    page->addLayout(grid);
    // Remembered for updateLayout, which gives the grid its margins and column widths. Nothing is
    // spaced here, so a section built after the constructor's layout pass would wait for the next
    // one.
    m_sections.append({grid, place, wideControls});
    return grid;
}

// Builds the four sections of the first page. The fields stay empty here: updateValues fills them,
// and fills them again after Reset All.
QWidget *OptionsDialog::buildGeneralPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("general"));
    auto *column = new QVBoxLayout(page);
    m_pageColumns.append(column);

    QGridLayout *home = addSection(column, tr("Home screen"), "headingHomeScreen", SectionPlace::First, false, false);
    auto *labelLogo = optionsPropertyLabel(tr("Logo"), "labelLogo", nullptr, page);
    labelLogo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    home->addWidget(labelLogo, 1, 0, Qt::AlignTop);
    auto *logoColumn = new QVBoxLayout;
    // A logo as wide as the largest allowed is shown scaled into the column: the dialog keeps its width.
    m_displayLogo = new FittedPixmapLabel(page);
    m_displayLogo->setObjectName(QStringLiteral("displayLogo"));
    // As high as the tallest logo selectLogo accepts, so changing the picture does not move the
    // rows below.
    m_displayLogo->setFixedHeight(64);
    // A first picture for the label; updateValues replaces it with the logo in force before the
    // constructor ends.
    m_displayLogo->setPicture(highDpiPixmap(QStringLiteral(":/logo.png"), devicePixelRatioF()));
    logoColumn->addWidget(m_displayLogo);
    auto *logoButtons = new QHBoxLayout;
    logoButtons->setSpacing(10);
    m_inputLogoChange = optionsButton(tr("Change"), "inputLogoChange", page);
    m_inputLogoRemove = optionsButton(tr("Reset"), "inputLogoRemove", page);
    for (QPushButton *button : {m_inputLogoChange, m_inputLogoRemove}) {
        button->setProperty("type", QStringLiteral("tllinkbutton"));
        button->setFixedHeight(20);
        logoButtons->addWidget(button);
    }
    logoButtons->addStretch(1);
    logoColumn->addLayout(logoButtons);
    auto *hint = new QLabel(tr("Max size 640 x 64. JPEG and PNG formats supported. If an @2x version of your file "
                               "exists alongside it, this will be loaded on retina/hiDPI displays."),
                            page);
    hint->setWordWrap(true);
    hint->setProperty("type", QStringLiteral("tldialog-label-hint"));
    logoColumn->addWidget(hint);
    home->addLayout(logoColumn, 1, 1);

    QGridLayout *cache = addSection(column, tr("Thumbnail cache"), "headingCache", SectionPlace::Middle, true, false);
    // The folder field takes the row's room, so that the folder's whole path shows; the size limit
    // keeps the width the other sections' controls have.
    cache->setColumnStretch(1, 1);
    m_labelCacheSizeLimit = optionsPropertyLabel(tr("Max size limit"), "labelCacheSizeLimit",
                                                 "settings__general__cache-size-label", page);
    m_inputCacheSizeLimit = new IntSliderSpinBox(page);
    m_inputCacheSizeLimit->setObjectName(QStringLiteral("inputCacheSizeLimit"));
    m_inputCacheSizeLimit->setProperty("qaid", QStringLiteral("settings__general__cache-size"));
    // The casts give the braced list a single element type; with two different pointer types the
    // loop would not compile.
    for (QWidget *widget : {static_cast<QWidget *>(m_labelCacheSizeLimit), static_cast<QWidget *>(m_inputCacheSizeLimit)})
        widget->setToolTip(tr("The maximum size of the image cache."));
    cache->addWidget(m_labelCacheSizeLimit, 1, 0);
    cache->addWidget(m_inputCacheSizeLimit, 1, 1, Qt::AlignLeft);
    m_labelThumbnailCache = optionsPropertyLabel(tr("Folder path"), "labelThumbnailCache", nullptr, page);
    m_inputThumbnailCache = new DirectorySelector(page);
    m_inputThumbnailCache->setObjectName(QStringLiteral("inputThumbnailCache"));
    for (QWidget *widget : {static_cast<QWidget *>(m_labelThumbnailCache), static_cast<QWidget *>(m_inputThumbnailCache)})
        widget->setToolTip(tr("The location of the image cache."));
    // A folder chosen or typed while the dialog shows widens the field too.
    connect(m_inputThumbnailCache, &DirectorySelector::valueChanged, this, [this] {
        // A path set while the dialog is hidden, as by the constructor, is left to showEvent,
        // which measures it once the style sheet's font applies.
        if (isVisible())
            fitCacheFolderField();
    });
    m_inputClearThumbnailCache = optionsButton(tr("Clear cache"), "inputClearThumbnailCache", page);
    cache->addWidget(m_labelThumbnailCache, 2, 0);
    cache->addWidget(m_inputThumbnailCache, 2, 1);
    cache->addWidget(m_inputClearThumbnailCache, 2, 2);

    // This section's margins are fixed pixels, not style units: updateLayout handles
    // SectionPlace::Fixed apart from the others.
    QGridLayout *gpu = addSection(column, tr("GPU"), "headingGPU", SectionPlace::Fixed, true, true);
    gpu->addWidget(optionsPropertyLabel(tr("Resource cache"), "labelResourceCache", nullptr, page), 1, 0);
    m_inputClearGPUCache = optionsButton(tr("Clear"), "inputClearGPUCache", page);
    gpu->addWidget(m_inputClearGPUCache, 1, 1, Qt::AlignLeft);

    QGridLayout *authoring = addSection(column, tr("Export metadata"), "headingAuthoring", SectionPlace::Last, true, true);
    // addSection hands back just the grid, so the heading label is found again in its cell at row
    // 0, column 0.
    authoring->itemAtPosition(0, 0)->widget()->setToolTip(
        tr("When an image is exported, if specified, the metadata below will be saved with the image file."));
    m_labelCreator = optionsPropertyLabel(tr("Creator"), "labelCreator", "settings__general__creator-label", page);
    m_inputCreator = new QLineEdit(page);
    m_inputCreator->setObjectName(QStringLiteral("inputCreator"));
    m_inputCreator->setProperty("qaid", QStringLiteral("settings__general__creator"));
    m_labelCreator->setToolTip(tr("The creator metadata to add."));
    m_inputCreator->setToolTip(m_labelCreator->toolTip());
    m_labelCopyright = optionsPropertyLabel(tr("Copyright"), "labelCopyright", "settings__general__copyright-label", page);
    m_inputCopyright = new QLineEdit(page);
    m_inputCopyright->setObjectName(QStringLiteral("inputCopyright"));
    m_inputCopyright->setProperty("qaid", QStringLiteral("settings__general__copyright"));
    m_labelCopyright->setToolTip(tr("The copyright metadata to add."));
    m_inputCopyright->setToolTip(m_labelCopyright->toolTip());
    authoring->addWidget(m_labelCreator, 1, 0);
    authoring->addWidget(m_inputCreator, 1, 1);
    authoring->addWidget(m_labelCopyright, 2, 0);
    authoring->addWidget(m_inputCopyright, 2, 1);

    // Takes the height left over, so the sections stay together at the top of the page.
    column->addStretch(1);
    return page;
}

// Builds the second page from colour wells, a check box and two size fields. Like the first page,
// it registers its column for updateLayout and leaves the values to updateValues. Each control
// repeats its label's tool tip, except the width and height fields, which have their own.
QWidget *OptionsDialog::buildEditPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("edit"));
    auto *column = new QVBoxLayout(page);
    m_pageColumns.append(column);

    // Captures the page by value, so each well gets it as its parent. The size is in pixels and
    // does not follow the style.
    auto colorWell = [page](const char *name, const QString &toolTip) {
        auto *well = new ColorPickerWell(page);
        well->setObjectName(QString::fromLatin1(name));
        well->setFixedSize(26, 26);
        well->setToolTip(toolTip);
        return well;
    };

    QGridLayout *guides = addSection(column, tr("Guides"), "headingGuides", SectionPlace::First, false, true);
    m_labelLineColor = optionsPropertyLabel(tr("Line color"), "labelLineColor", nullptr, page);
    m_labelLineColor->setToolTip(tr("The color used for overlay guides."));
    m_colorPickerLine = colorWell("colorPickerLine", m_labelLineColor->toolTip());
    guides->addWidget(m_labelLineColor, 1, 0);
    guides->addWidget(m_colorPickerLine, 1, 1);

    QGridLayout *warnings =
        addSection(column, tr("Exposure warnings"), "headingExposureWarnings", SectionPlace::Middle, false, true);
    m_labelHighlightColor = optionsPropertyLabel(tr("Highlight overlay color"), "labelHighlightColor", nullptr, page);
    m_labelHighlightColor->setToolTip(tr("The color used to show highlights when using the highlights overlay"));
    m_colorPickerHighlights = colorWell("colorPickerHighlights", m_labelHighlightColor->toolTip());
    m_labelShadowColor = optionsPropertyLabel(tr("Shadow overlay color"), "labelShadowColor", nullptr, page);
    m_labelShadowColor->setToolTip(tr("The color used to show shadows when using the shadows overlay."));
    m_colorPickerShadows = colorWell("colorPickerShadows", m_labelShadowColor->toolTip());
    warnings->addWidget(m_labelHighlightColor, 1, 0);
    warnings->addWidget(m_colorPickerHighlights, 1, 1);
    warnings->addWidget(m_labelShadowColor, 2, 0);
    warnings->addWidget(m_colorPickerShadows, 2, 1);

    QGridLayout *canvas = addSection(column, tr("Default canvas size"), "headingCanvasSize", SectionPlace::Last, false, true);
    m_labelPreviousSize = optionsPropertyLabel(tr("Use previous size"), "labelPreviousSize",
                                               "settings__edit__use-previous-label", page);
    m_labelPreviousSize->setToolTip(tr("The canvas size for new projects will be the same the most recent canvas."));
    m_defaultCanvasSizeUsePrevious = new CheckBox(page);
    m_defaultCanvasSizeUsePrevious->setObjectName(QStringLiteral("defaultCanvasSizeUsePrevious"));
    m_defaultCanvasSizeUsePrevious->setProperty("qaid", QStringLiteral("settings__edit__use-previous"));
    m_defaultCanvasSizeUsePrevious->setToolTip(m_labelPreviousSize->toolTip());
    canvas->addWidget(m_labelPreviousSize, 1, 0);
    canvas->addWidget(m_defaultCanvasSizeUsePrevious, 1, 1);
    m_labelDimensions = optionsPropertyLabel(tr("Dimensions"), "labelDimensions", "settings__edit__canvas-label", page);
    m_labelDimensions->setToolTip(tr("The default size of the canvas."));
    // Kept as a member because it is nested inside a grid cell: the spacing given to the section's
    // grid does not reach it, so updateLayout sets it separately.
    m_canvasSizeRow = new QHBoxLayout;
    m_defaultCanvasWidth = new SpinBox(page);
    m_defaultCanvasWidth->setObjectName(QStringLiteral("defaultCanvasWidth"));
    m_defaultCanvasWidth->setProperty("qaid", QStringLiteral("settings__edit__canvas-width"));
    m_defaultCanvasWidth->setToolTip(tr("The default width of the canvas."));
    m_defaultCanvasHeight = new SpinBox(page);
    m_defaultCanvasHeight->setObjectName(QStringLiteral("defaultCanvasHeight"));
    m_defaultCanvasHeight->setProperty("qaid", QStringLiteral("settings__edit__canvas-height"));
    m_defaultCanvasHeight->setToolTip(tr("The default height of the canvas."));
    for (SpinBox *box : {m_defaultCanvasWidth, m_defaultCanvasHeight}) {
        box->setMinimumWidth(60);
        m_canvasSizeRow->addWidget(box);
    }
    canvas->addWidget(m_labelDimensions, 2, 0);
    canvas->addLayout(m_canvasSizeRow, 2, 1);

    column->addStretch(1);
    return page;
}

// A table to read, not to edit: selection and editing are both off. Its column is not put in
// m_pageColumns, so the zero margins set here stay and updateLayout leaves the page alone. The
// rows come from updateValues.
QWidget *OptionsDialog::buildShortcutsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("shortcuts"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_shortcutsTable = new QTableView(page);
    m_shortcutsTable->setObjectName(QStringLiteral("shortcutsTable"));
    m_shortcutsTable->setFrameShape(QFrame::NoFrame);
    m_shortcutsTable->setShowGrid(false);
    m_shortcutsTable->horizontalHeader()->hide();
    m_shortcutsTable->verticalHeader()->hide();
    m_shortcutsTable->setAlternatingRowColors(true);
    m_shortcutsTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_shortcutsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_shortcutsTable);
    return page;
}

// Double-clicking a label puts the default into the field beside it. Just the widget changes: the
// setting keeps its value until Save, and Cancel still drops the reset.
void OptionsDialog::connectResets()
{
    connect(m_labelCacheSizeLimit, &DoubleClickLabel::doubleClicked, this, [this] {
        // Bytes to whole megabytes, the fraction dropped, as in updateValues: a default of
        // 100000000 would show as 100.
        m_inputCacheSizeLimit->setValue(int(optionsDefault("cache/maxSize").toLongLong() / optionsMegabyte));
    });
    connect(m_labelThumbnailCache, &DoubleClickLabel::doubleClicked, this,
            [this] { m_inputThumbnailCache->setPath(optionsDefault("cache/dir").toString()); });
    connect(m_labelCreator, &DoubleClickLabel::doubleClicked, this,
            [this] { m_inputCreator->setText(optionsDefault("metadata/creator").toString()); });
    connect(m_labelCopyright, &DoubleClickLabel::doubleClicked, this,
            [this] { m_inputCopyright->setText(optionsDefault("metadata/copyright").toString()); });
    connect(m_labelLineColor, &DoubleClickLabel::doubleClicked, this,
            [this] { m_colorPickerLine->setColor(optionsDefault("hud/gridGuideColor").value<QColor>()); });
    connect(m_labelHighlightColor, &DoubleClickLabel::doubleClicked, this, [this] {
        m_colorPickerHighlights->setColor(optionsDefault("hud/highlightOverlayColor").value<QColor>());
    });
    connect(m_labelShadowColor, &DoubleClickLabel::doubleClicked, this, [this] {
        m_colorPickerShadows->setColor(optionsDefault("hud/shadowOverlayColor").value<QColor>());
    });
    // Resets the sizes along with the box, since they belong to the same choice. The fields are
    // enabled or disabled explicitly, because setChecked emits nothing when the box already has
    // the default state.
    connect(m_labelPreviousSize, &DoubleClickLabel::doubleClicked, this, [this] {
        const bool usePrevious = optionsDefault("canvas/defaultSizeUsePrevious").toBool();
        m_defaultCanvasSizeUsePrevious->setChecked(usePrevious);
        m_defaultCanvasWidth->setValue(optionsDefault("canvas/defaultWidth").toInt());
        m_defaultCanvasHeight->setValue(optionsDefault("canvas/defaultHeight").toInt());
        m_defaultCanvasWidth->setEnabled(!usePrevious);
        m_defaultCanvasHeight->setEnabled(!usePrevious);
    });
    // Sets just the numbers and leaves the check box and the fields' enabled state as they are,
    // unlike the reset above.
    connect(m_labelDimensions, &DoubleClickLabel::doubleClicked, this, [this] {
        m_defaultCanvasWidth->setValue(optionsDefault("canvas/defaultWidth").toInt());
        m_defaultCanvasHeight->setValue(optionsDefault("canvas/defaultHeight").toInt());
    });
}

// Call it after the setting has been changed: Reset is enabled by whether the user has a logo
// stored at that moment, so calling it earlier would leave the button in its old state.
void OptionsDialog::showLogo(const QPixmap &logo)
{
    m_displayLogo->setPicture(logo);
    m_inputLogoRemove->setEnabled(App::Settings::instance().contains(QStringLiteral("home/logo"), App::User));
}

// Loads the settings into the widgets, replacing any edits not yet saved. It runs at the end of
// the constructor and again after Reset All, so everything it does must bear repeating; that is
// why the shortcuts model is swapped rather than added to.
void OptionsDialog::updateValues()
{
    showLogo(applicationLogo());
    m_inputThumbnailCache->setPath(optionsValue("cache/dir").toString());

    // The range goes in before the value: Qt's spin boxes cut a value to the range they have when
    // it is set, so a value set first could be lost.
    m_inputCacheSizeLimit->setMinimum(10);
    m_inputCacheSizeLimit->setMaximum(500);
    m_inputCacheSizeLimit->setSuffix(QStringLiteral("MB"));
    // The division drops the fraction: 250900000 bytes show as 250, and Save then writes
    // 250000000, even if the user touched nothing.
    m_inputCacheSizeLimit->setValue(int(optionsValue("cache/maxSize").toULongLong() / quint64(optionsMegabyte)));

    m_inputCreator->setText(optionsValue("metadata/creator").toString());
    m_inputCopyright->setText(optionsValue("metadata/copyright").toString());

    m_colorPickerLine->setColor(optionsValue("hud/gridGuideColor").value<QColor>());
    m_colorPickerHighlights->setColor(optionsValue("hud/highlightOverlayColor").value<QColor>());
    m_colorPickerShadows->setColor(optionsValue("hud/shadowOverlayColor").value<QColor>());

    const bool usePrevious = optionsValue("canvas/defaultSizeUsePrevious").toBool();
    const int width = optionsValue("canvas/defaultWidth").toInt();
    const int height = optionsValue("canvas/defaultHeight").toInt();
    m_defaultCanvasSizeUsePrevious->setChecked(usePrevious);
    m_defaultCanvasWidth->setPrefix(QStringLiteral("w"));
    m_defaultCanvasHeight->setPrefix(QStringLiteral("h"));
    for (SpinBox *box : {m_defaultCanvasWidth, m_defaultCanvasHeight}) {
        box->setSuffix(QStringLiteral("px"));
        box->setMinimum(1);
        box->setMaximum(9999);
        // Set directly rather than left to the stateChanged connection, which stays silent when
        // the box already had this state.
        box->setEnabled(!usePrevious);
    }
    // Zero is what toInt gives for a value that is missing or not a number, so it is taken as no
    // size set and becomes 1200 by 1800. A width of 0 with a height of 900 gives 1200 by 900: each
    // side is judged alone.
    m_defaultCanvasWidth->setValue(width == 0 ? 1200 : width);
    m_defaultCanvasHeight->setValue(height == 0 ? 1800 : height);

    m_shortcutsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *model = new QStandardItemModel(0, 2, this);
    const QColor foreground = StyleHelper::shared()->color(StyleHelper::ColorKey::WidgetForeground);
    const QMap<int, ActionController::ActionInfo> definitions = ActionController::shared()->definitions(false);
    // A QMap is walked in ascending key order, so the rows follow the definitions' integer keys,
    // not their names.
    for (const ActionController::ActionInfo &info : definitions) {
        QStringList shortcuts;
        // Several shortcuts share one cell: two sequences might read "Ctrl+Z, Alt+Backspace", in
        // the platform's own notation. An action without shortcuts is still listed, with an empty
        // cell.
        for (const QKeySequence &sequence : info.shortcuts)
            shortcuts << sequence.toString(QKeySequence::NativeText);
        auto *keys = new QStandardItem(shortcuts.join(QStringLiteral(", ")));
        keys->setForeground(foreground);
        model->appendRow({new QStandardItem(info.name), keys});
    }
    // The table moves to the new model before the old one is deleted, so it never holds a deleted
    // one. QTableView does not own its model, so without the delete each Reset All would leave
    // another behind until the dialog is destroyed.
    m_shortcutsTable->setModel(model);
    delete m_shortcutsModel;
    m_shortcutsModel = model;
    m_shortcutsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // Both calls are needed: setChecked marks the button but emits no released, so it would not
    // change the page. After Reset All this brings the user back to General from another tab.
    showGeneralTab();
    m_tabGeneral->setChecked(true);
}

void OptionsDialog::showGeneralTab()
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog::showGeneralTab()");
    m_pages->setCurrentIndex(0);
    // Focus goes to the page's first control, so that Tab goes on from there in the page's chain.
    // The Edit slot does the same with its line colour well.
    m_inputLogoChange->setFocus(Qt::OtherFocusReason);
}

void OptionsDialog::showEditTab()
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog::showEditTab()");
    m_pages->setCurrentIndex(1);
    m_colorPickerLine->setFocus(Qt::OtherFocusReason);
}

void OptionsDialog::showShortcutsTab()
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog::showShortcutsTab()");
    m_pages->setCurrentIndex(2);
    // The table is not in this page's Tab chain, so the focus goes to Cancel, the chain's next
    // entry after the tab button.
    m_cancelButton->setFocus(Qt::OtherFocusReason);
}

void OptionsDialog::showEvent(QShowEvent *event)
{
    // In the font the style sheet gave as the dialog shows, and before it takes its place.
    fitCacheFolderField();
    // Applies the new minimum width now instead of at the next layout event. QDialog::showEvent
    // centres a dialog that has not been placed by the size it has then, so a later growth would
    // leave it off centre.
    if (layout())
        layout()->activate();
    QDialog::showEvent(event);
    m_pages->setCurrentIndex(0);
    m_inputLogoChange->setFocus(Qt::OtherFocusReason);
}

// Makes the field wide enough for its path, up to a limit. If size(40) comes to 640 pixels, a path
// needing 500 gives a minimum of 500 and one needing 900 gives 640. As the minimum is set anew
// each time, a shorter path lets the field shrink again.
void OptionsDialog::fitCacheFolderField()
{
    // Up to a field of 40 units: a dialog no wider than a screen.
    const int widest = int(StyleHelper::shared()->size(40));
    m_inputThumbnailCache->setMinimumWidth(std::min(m_inputThumbnailCache->widthShowingPath(), widest));
}

// Lets the user pick a picture and stores it at once, without waiting for Save. A cancelled
// chooser, an unreadable file or one that is too large returns before anything is stored, so the
// former logo stays.
void OptionsDialog::selectLogo()
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog::selectLogo()");
    FileDialog chooser(this);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilter(tr("Supported types (*.jpg *.jpeg *.png)"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().size() != 1)
        return;
    const QString path = chooser.selectedFiles().constFirst();

    // Decoded here just to check that it can be read and how large it is. The setting keeps the
    // path, not the picture.
    const QImage image(path);
    if (image.isNull()) {
        showErrorModal(this, tr("Logo not set"), tr("The image file was not readable. Please try another."), QString(),
                       6000);
        return;
    }
    if (image.width() > optionsLogoMaxWidth || image.height() > optionsLogoMaxHeight) {
        // The height is filled in first, to match %1 in the text: no taller than 64px, no wider
        // than 640px.
        showErrorModal(this, tr("Logo not set"),
                       tr("Your logo cannot be any taller than %1px, and no wider than %2px.")
                           .arg(optionsLogoMaxHeight)
                           .arg(optionsLogoMaxWidth),
                       QString(), 6000);
        return;
    }
    optionsStore("home/logo", path);
    showLogo(applicationLogo());
}

// Removes the user's entry instead of storing an empty path, so that contains() is false
// afterwards and showLogo disables the Reset button. The order matters: the logo is asked for once
// the entry is gone.
void OptionsDialog::resetLogo()
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog::resetLogo()");
    App::Settings::instance().unset(QStringLiteral("home/logo"), App::User);
    showLogo(applicationLogo());
}

// Both layers are cleared before the widgets are reloaded, so that the form shows what is then in
// force. The stored settings are gone at once, the user's logo among them, and Cancel does not
// bring them back.
void OptionsDialog::resetSettings()
{
    App::Settings::instance().clearUserSettings();
    App::Settings::instance().clearVolatileSettings();
    updateValues();
}

// Copies the widgets to the User scope and closes the dialog as accepted. The logo is not among
// them, having been stored when it was chosen. A new setting needs its line here and its
// counterpart in updateValues, or it will not survive Save or will not be shown.
void OptionsDialog::acceptSettings()
{
    LOG_INFO(optionsLogCategory) << QStringLiteral("OptionsDialog::acceptSettings()");
    const QString folder = m_inputThumbnailCache->path();
    // An empty field does not clear the folder: the value in force is written back instead.
    optionsStore("cache/dir", folder.isEmpty() ? optionsValue("cache/dir") : QVariant(folder));
    // Multiplied in 64 bits, then narrowed to int. The field's maximum of 500 gives 500000000,
    // well below the int limit of 2147483647; a maximum above 2147 would no longer fit.
    optionsStore("cache/maxSize", int(qint64(m_inputCacheSizeLimit->value()) * optionsMegabyte));
    optionsStore("hud/gridGuideColor", m_colorPickerLine->color());
    optionsStore("hud/highlightOverlayColor", m_colorPickerHighlights->color());
    optionsStore("hud/shadowOverlayColor", m_colorPickerShadows->color());
    optionsStore("metadata/creator", m_inputCreator->text());
    optionsStore("metadata/copyright", m_inputCopyright->text());
    optionsStore("canvas/defaultSizeUsePrevious", m_defaultCanvasSizeUsePrevious->isChecked());

    // A declined proposal still saves: the sizes are only the default of new projects.
    const CanvasSizeFit fit = fitCanvasSizeToGpuMemory(this, m_defaultCanvasWidth->value(),
                                                       m_defaultCanvasHeight->value(), m_availableGpuMemory);
    // An accepted fit goes into the fields first, as the two lines that store the size read it
    // from there. With another outcome the sizes stay as typed.
    if (fit.outcome == CanvasSizeFit::Accepted) {
        m_defaultCanvasWidth->setValue(fit.width);
        m_defaultCanvasHeight->setValue(fit.height);
    }
    // Stored even when the previous size is to be used, so the numbers are still there once that
    // box is unchecked.
    optionsStore("canvas/defaultWidth", m_defaultCanvasWidth->value());
    optionsStore("canvas/defaultHeight", m_defaultCanvasHeight->value());
    accept();
}

// Without a shared cache there is nothing to clear, and the message is shown all the same.
void OptionsDialog::clearThumbnailCache()
{
    if (const std::shared_ptr<App::ImageCache> cache = App::ImageCache::shared())
        cache->clear();
    showInformation(tr("The thumbnail cache has been cleared."));
}

// Deletes the cached files in the folder named by the setting, after checking that the path is
// absolute: a relative one would be resolved against the working folder, which could be any place.
void OptionsDialog::clearResourceCache()
{
    const QString folder = optionsValue("render/programCacheDir").toString();
    // An empty setting would mean the working folder; only the cache's own files are removed.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        LOG_WARNING(optionsLogCategory) << QStringLiteral("Resource cache folder is not an absolute path:") << folder;
        showInformation(tr("The resource cache folder is not set to an absolute path; nothing was removed."));
        return;
    }
    // Lists plain files of this one folder and does not go into subfolders. A folder that does not
    // exist gives an empty list, so the loop is skipped.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        // The name decides: a file the program cache does not recognise as its own is kept, even
        // inside this folder.
        if (CLProgram::isCacheFileName(file.fileName()))
            QFile::remove(file.absoluteFilePath());
    }
    showInformation(tr("The resource cache has been cleared."));
}

// Blocks until the user closes the message. It is deleted by hand afterwards, since as a child of
// this dialog it would otherwise stay until the dialog goes.
void OptionsDialog::showInformation(const QString &text)
{
    auto *message = new MessageDialog(this);
    TransientWindow::makeWindowModal(message);
    message->setTitle(tr("Info"));
    message->setMessage(text);
    message->setButtons(QDialogButtonBox::Ok);
    message->setPrimaryButton(QDialogButtonBox::Ok);
    message->exec();
    delete message;
}

// Sets the sizes that depend on the style, once in the constructor and again at each style
// notification, which also returns the dialog to its standard size. Were a unit 16 pixels, the
// dialog would be 700 by 528, the spacing 5 and the outer margin 10.
void OptionsDialog::updateLayout()
{
    m_frame->updateLayout();
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    // The cast drops the fraction, so a length never comes out larger than the style's own figure.
    auto units = [&style](double value) { return int(style->size(value)); };
    resize(units(43.75), units(33));

    const int spacing = units(0.3125);
    for (QVBoxLayout *column : qAsConst(m_pageColumns)) {
        column->setSpacing(spacing);
        column->setContentsMargins(0, 0, 0, 0);
    }
    m_canvasSizeRow->setSpacing(spacing);
    const int side = units(0.625);
    for (const Section &section : qAsConst(m_sections)) {
        section.grid->setSpacing(spacing);
        // The wider margin goes to a page's outer edges: the sides, the top of the first section
        // and the bottom of the last. Between sections the small spacing is enough, as a divider
        // stands there. Fixed does not follow the style.
        switch (section.place) {
        case SectionPlace::First:
            section.grid->setContentsMargins(side, side, side, spacing);
            break;
        case SectionPlace::Middle:
            section.grid->setContentsMargins(side, spacing, side, spacing);
            break;
        case SectionPlace::Last:
            section.grid->setContentsMargins(side, spacing, side, side);
            break;
        case SectionPlace::Fixed:
            section.grid->setContentsMargins(10, 5, 10, 5);
            break;
        }
        // The same label width in every section makes the fields of a page line up, although each
        // section has a grid of its own.
        section.grid->setColumnMinimumWidth(0, units(11.25));
        if (section.wideControls)
            section.grid->setColumnMinimumWidth(1, units(15));
    }
    // The field is left-aligned in a stretched column, so it would stay at its own width; this
    // gives it the minimum that wide sections have for their controls.
    m_inputCacheSizeLimit->setMinimumWidth(units(15));
}

// Qt calls this for Tab with true and for Shift+Tab with false. Overriding it replaces Qt's order
// of creation with the chain of the page now showing, and the result of the step tells Qt whether
// the focus was moved.
bool OptionsDialog::focusNextPrevChild(bool next)
{
    const TabChain *chain = &m_generalTabChain;
    QWidget *page = m_pages->currentWidget();
    if (page == m_edit) {
        chain = &m_editTabChain;
    } else if (page == m_shortcuts) {
        chain = &m_shortcutsTabChain;
    } else if (page != m_general) {
        // A page without a chain of its own is logged and then falls back on the General chain,
        // chosen at the start.
        LOG_CRITICAL(optionsLogCategory) << QStringLiteral("Unrecognised OptionsDialog current widget") << page;
    }
    return chain->step(next);
}
