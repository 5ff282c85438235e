// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetItemImage.h"
#include "project/AssetNotifications.h"

#include "ui/shell/MainWindow.h"

#include "ui/panels/PanelResources.h"

#include "app/Application.h"
#include "app/Constants.h"
#include "app/Dpi.h"
#include "app/ImageCache.h"
#include "app/Log.h"
#include "app/ProjectCache.h"
#include "app/Settings.h"
#include "project/AdjustmentLayer.h"
#include "project/AssetException.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/commands/CanvasSizeChange.h"
#include "project/export/BatchException.h"
#include "project/export/BatchOutput.h"
#include "project/export/Format.h"
#include "project/export/MetadataWriter.h"
#include "project/export/PrintSystem.h"
#include "app/SystemInfo.h"
#include "app/Utilities.h"
#include "project/export/Exporter.h"
#include "render/Benchmark.h"
#include "render/RenderEngine.h"
#include "render/RenderTree.h"
#include "render/export/Batcher.h"
#include "ui/shell/ActivityTracker.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/canvas/Viewer.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/View.h"
#include "ui/export/BatchCompletedDialog.h"
#include "ui/export/BatchControls.h"
#include "ui/export/BatchInterruptDialog.h"
#include "ui/export/CustomExportItemCreateDialog.h"
#include "ui/export/ExportFormatOptions.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/MetadataControls.h"
#include "ui/export/OutputControls.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/EffectControls.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/LayerList.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/BenchmarkResults.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/dialogs/DiagnosticsDialog.h"
#include "ui/dialogs/HistoryWindow.h"
#include "ui/dialogs/LogDialog.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/panels/TextControls.h"
#include "project/TextLayer.h"
#include "ui/panels/LayerTool.h"
#include "ui/panels/MaskControls.h"
#include "ui/panels/TransformControls.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/DialogManager.h"
#include "ui/shell/ImageImportMenu.h"
#include "ui/shell/KeysAtDrop.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/shell/MessageBar.h"
#include "ui/shell/MissingFontsDialog.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/PictureCanvas.h"
#include "ui/shell/PictureImport.h"
#include "ui/shell/ProjectThumbnailer.h"
#include "ui/shell/ProjectList.h"
#include "ui/shell/RelinkImageDialog.h"
#include "ui/shell/SaveFileDialog.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ActionButton.h"
#include "ui/widgets/ActivityIndicator.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/LongPushButton.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/MenuHeading.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ModalFileChoice.h"
#include "ui/widgets/ProgressBox.h"
#include "ui/widgets/SearchInput.h"
#include "ui/widgets/SidePanel.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/VisualTabOrder.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QThread>
#include <QtConcurrent>
#include <QMimeData>
#include <QDesktopWidget>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// The unsaved-changes question of the window's close event is asked once per process.
bool mainWindowCloseConfirmed = false;

// Size in bytes from which a single import shows the progress box: a file of 3999999 bytes is read
// without one, a file of 4000000 bytes with one. A counted import opens its box whatever the sizes
// are.
constexpr int mainWindowLargeImportBytes = 4000000;
constexpr int mainWindowPleaseWaitMs = 2500;

const QString mainWindowRequirementsUrl = QStringLiteral("https://www.tallux.com/brelvo/requirements");
const QString mainWindowSupportUrl = QStringLiteral("https://www.tallux.com/brelvo/support");

// Roles of a clicked button as MessageDialog records them.
constexpr int mainWindowRoleNone = -1;
// The same number as QDialogButtonBox::RejectRole, the role Qt gives to Cancel. No has a role of
// its own, so "keep the project open" and "close without saving" can be told apart by the role
// alone.
constexpr int mainWindowRoleReject = 1;

// The order matters more than the numbers: it becomes the order of m_canvasTemplates, and with it
// the order of the "New from template" submenu. That is why 2004 may stand before 2003 and 4001
// before 4000.
const QList<int> &mainWindowTemplateIds()
{
    static const QList<int> ids{2000, 2001, 2002, 2004, 2003, 2005, 2006, 3000, 3001, 3002,
                                3003, 4001, 4000, 5000, 5001, 5002, 5003, 5004, 6000, 6001};
    return ids;
}

// The zoom steps that have an action id of their own.
const QList<QPair<float, int>> &mainWindowZoomIds()
{
    // The factors have to agree with the keys of Project::zoomLevels() within the tolerance of
    // mainWindowSameZoom. A third is written 0.333 here: a key of 0.33333 would differ by about
    // 0.00033, far beyond the tolerance, and its menu entry would get no action id.
    static const QList<QPair<float, int>> ids{
        {0.0625f, ActionController::Zoom6_25}, {0.125f, ActionController::Zoom12_5}, {0.25f, ActionController::Zoom25},
        {0.333f, ActionController::Zoom33_3},  {0.5f, ActionController::Zoom50},     {0.666f, ActionController::Zoom66_6},
        {0.75f, ActionController::Zoom75},     {1.0f, ActionController::Zoom100},    {2.0f, ActionController::Zoom200},
        {4.0f, ActionController::Zoom400},     {8.0f, ActionController::Zoom800},    {16.0f, ActionController::Zoom1600},
        {32.0f, ActionController::Zoom3200}};
    return ids;
}

// Two zoom factors are one step when they differ by at most a hundred-thousandth of the smaller.
bool mainWindowSameZoom(float a, float b)
{
    // Relative, so the tolerance grows with the zoom: 32 and 32.0001 are one step, since 0.0001
    // times 100000 is 10 and stays under 32. Zero equals only zero, as the smaller value is then 0
    // and leaves no room for a difference.
    return std::abs(a - b) * 100000 <= std::min(std::abs(a), std::abs(b));
}

// The texts, each once, as lines of a message box.
QString mainWindowReasonLines(const QStringList &texts)
{
    // Each text is escaped before it is compared and joined, because the message box reads the
    // result as rich text and the line breaks are markup. The first occurrence keeps its place:
    // "a<b", "x", "a<b" becomes two lines, "a&lt;b" and "x".
    QStringList lines;
    for (const QString &text : texts) {
        const QString line = text.toHtmlEscaped();
        if (!lines.contains(line))
            lines.append(line);
    }
    return lines.join(QStringLiteral("<br>"));
}

// The pattern is translated before the names go in, so the translation key stays free of them. The
// document extension brings its own dot, which is why the patterns say "*%2" here and "*.%2" for
// the export formats.
QString mainWindowProjectFilter(const char *pattern)
{
    return QCoreApplication::translate("MainWindow", pattern).arg(App::applicationName, App::documentExtension);
}

// Named after the format as the export settings name it, as the project's names the program. The other
// extensions that files of the format go by are listed too: a name typed with one of them keeps it.
QString mainWindowExportFilter(const Project::Export::Format &format)
{
    static const QHash<QString, QString> otherExtensions{{QStringLiteral("jpg"), QStringLiteral(" *.jpeg")},
                                                         {QStringLiteral("tiff"), QStringLiteral(" *.tif")}};
    // A format's extension comes without a dot. For jpg the list reads "*.jpg *.jpeg"; an
    // extension that is not in the table adds an empty string and leaves just its own pattern. The
    // three values are filled in with one call, so a percent sign in the type name is not taken
    // for a placeholder.
    const QString extension = format.extension();
    return QCoreApplication::translate("MainWindow", "%1 image (*.%2%3)")
        .arg(ExportFormatOptions::typeName(format), extension, otherExtensions.value(extension));
}

// A question whose first answer is Yes.
std::unique_ptr<MessageDialog> mainWindowQuestion(QWidget *parent, const QString &title, const QString &message,
                                                  QDialogButtonBox::StandardButtons buttons)
{
    // The dialog is built but not run: the caller calls exec() and then reads the answer. The
    // caller also owns it although it has a parent; a child that is deleted takes itself off its
    // parent's list, so it is not deleted twice.
    auto dialog = std::make_unique<MessageDialog>(parent);
    TransientWindow::makeWindowModal(dialog.get());
    dialog->setTitle(title);
    dialog->setMessage(message);
    dialog->setButtons(buttons);
    dialog->setPrimaryButton(QDialogButtonBox::Yes);
    return dialog;
}

// Whether the key presses the focused button: Space and Select press any button, Return and Enter
// only a push button that is the default or auto-default one.
bool mainWindowPressesButton(QEvent *event, QObject *button)
{
    // The cast has no check of its own: the caller must have seen that the event is a key press or
    // key release. Any other event type here would be read as something it is not.
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const auto *pushButton = qobject_cast<QPushButton *>(button);
        return pushButton && (pushButton->isDefault() || pushButton->autoDefault());
    }
    default:
        return false;
    }
}

} // namespace

// One export as it was ordered, kept from the request until its render comes back.
// exportCanvasWithPath fills it with copies of the project's settings, and
// handleExportRenderResult recognises its own result by the id. Because the values are copies,
// nothing the user changes during the render reaches the file.
struct MainWindow::PendingExport
{
    QUuid id;
    QString path;
    Project::Export::Exporter::FormatSettings format;
    Project::Export::Exporter::Credits credits;
    double dotsPerInch = 0.0;
};

// Builds the window in the order its parts need each other: engine, activity tracker, form, menus,
// then the connections that live as long as the window. What belongs to one project is not wired
// here but in setProject, which runs again for each project. The last steps show a first screen
// and restore the saved layout.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_form(new MainWindowForm)
    , m_application(qobject_cast<App::Application *>(QCoreApplication::instance()))
{
    // Registers the compiled resources by hand, which Qt asks for when a resource collection is
    // linked in from a static library; otherwise the icons could be missing at run time.
    Q_INIT_RESOURCE(mainwindow);
    registerPanelResources(); // the layer buttons share the layer rows' icons
    connect(m_application, &QGuiApplication::applicationStateChanged, this, &MainWindow::handleApplicationStateChange);
    m_actionController = m_application->actionController();
    const std::shared_ptr<StyleHelper> styleHelper = m_application->styleHelper();

    // First, so that the render thread builds its programs while the window is made.
    m_initialProject = new Project::Project();
    // The engine needs a project from the start and none is open yet, so it begins with a blank
    // one that belongs to the window. setProject points it at the real project later, and the
    // blank one is kept until the destructor has deleted the engine.
    m_renderEngine = new RenderEngine(m_initialProject);

    // Before the window filters its own events: the filter reads it.
    m_activity = new ActivityTracker(this);
    m_form->setupUi(this);
    installEventFilter(this);
    // A single signal drives both the output commands and the spinner, so the two cannot disagree
    // about what is running. The connection is made after setupUi because both functions reach
    // into the form.
    connect(m_activity, &ActivityTracker::changed, this, [this] {
        updateOutputActions();
        updateActivityIndicator();
    });
    m_form->profilingInfo->hide();

    // The templates have to exist before createMenus runs, since the project menu builds its
    // template submenu from this same list.
    for (int id : mainWindowTemplateIds())
        m_canvasTemplates.append(Project::ProjectTemplate::forId(id));
    m_form->homeProjects->setTemplates(m_canvasTemplates);

    // The application's palette is copied and just one entry is changed. Some Qt styles draw an
    // etched highlight behind disabled text with the Light role; a transparent brush leaves such
    // text plain.
    QPalette palette = QGuiApplication::palette();
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(Qt::transparent));
    QApplication::setPalette(palette);

    styleHelper->setDpiScale(windowScaleFactor(this));
    setStyleSheet(styleHelper->styleSheet());

    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            [this] { setStyleSheet(m_application->styleHelper()->styleSheet()); });

    // The time comes in nanoseconds and is shown in milliseconds with up to six significant
    // digits: 2500000 gives "D:2.5ms".
    connect(m_form->viewer, &Viewer::renderedCanvas, this, [this](uint64_t timeToRender) {
        m_form->displayTimeText->setText(QStringLiteral("D:") + QString::number(float(timeToRender) * 0.000001f, 'g', 6)
                                         + QStringLiteral("ms"));
    });

    m_historyWindow = new HistoryWindow(this);
    m_messageBar = new MessageBar(m_form->viewer, this);
    m_thumbnailer = new ProjectThumbnailer(m_renderEngine, this);
    connect(m_thumbnailer, &ProjectThumbnailer::thumbnailNotMade, this, [this](const QString &path, const QString &reason) {
        m_messageBar->showMessage(tr("\"%1\" was saved without a thumbnail: %2").arg(QFileInfo(path).fileName(), reason));
    });
    // The program's end gives up the thumbnails still owed as a close does, and says so.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_thumbnailer, &ProjectThumbnailer::forgetOwed);

    // Must run before the export, print and export-list buttons take their actions further down:
    // they fetch them by id, and until the menus are made nothing is bound under those ids.
    createMenus();
    setWindowTitle(App::applicationName);
    m_form->appLogo->setPixmap(m_application->logo());

    connect(m_form->homeProjects, &ProjectList::newProject, this, [this] { newProject(); });
    connect(m_form->homeProjects, &ProjectList::newProjectFromTemplate, this,
            [this](const Project::ProjectTemplatePtr &projectTemplate) { newProject(projectTemplate); });
    connect(m_form->homeProjects, &ProjectList::openProjectDialog, this, &MainWindow::showOpenProjectDialog);
    connect(m_form->homeProjects, &ProjectList::openProject, this, &MainWindow::openProject);
    connect(m_form->homeOptionsButton, &QAbstractButton::released, this, &MainWindow::showOptions);
    connect(m_form->homeAboutButton, &QAbstractButton::released, this, &MainWindow::showAboutDialog);
    connect(m_form->homeScreenButton, &QAbstractButton::released, this, [this] { closeProject(true); });

    // Close has no menu entry. Adding the action to the window is what lets its shortcut work, and
    // binding it in the Project group switches it off together with the other project commands on
    // the home screen.
    auto *closeAction = new QAction(this);
    m_actionController->bindAction(ActionController::Close, closeAction, ActionController::Project);
    connect(closeAction, &QAction::triggered, this, [this] { closeProject(true); });
    addAction(closeAction);

    m_form->exportCanvasButton->setAction(m_actionController->boundAction(ActionController::Export, ActionController::Project));
    m_form->printButton->setAction(m_actionController->boundAction(ActionController::Print, ActionController::Project));
    m_form->addToExportListButton->setAction(
        m_actionController->boundAction(ActionController::AddToExportList, ActionController::Project));

    // On the home screen a new size needs no render, so nothing is asked for without a project.
    // With one, the notices are placed anew and the canvas is drawn for the new viewport.
    connect(m_form->viewer, &QOpenGLWidget::resized, this, [this] {
        if (!currentProject())
            return;
        m_messageBar->repositionInViewport();
        m_renderEngine->requestRenderForScreen();
    });
    connect(m_form->viewer, &Viewer::imageDropped, this, &MainWindow::dropImage);
    connect(m_form->viewer, &Viewer::urlsDropped, this, &MainWindow::dropUrls);
    connect(m_form->panModeButton, &QAbstractButton::toggled, this, &MainWindow::panModeToggled);
    // This button is the switch between the two tabs, also for code: closeProject and
    // applyViewState uncheck it to get back to the edit tab. A caller that has already run
    // showBatchTab itself, as handlePaste does, has to block the button's signals first.
    connect(m_form->tabToggleButton, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            showBatchTab();
        else
            showEditTab();
    });

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &MainWindow::updateLayout);

    m_form->layerSearch->setPlaceholderText(tr("Search layers"));
    connect(m_form->layerSearch, &SearchInput::textEdited, m_form->layerListView, &LayerList::setSearch);
    connect(m_form->layerSearch, &SearchInput::textChanged, m_form->layerListView, &LayerList::setSearch);
    connect(m_form->layerListView, &LayerList::error, this, [this](const QString &message) { showError(this, message); });
    connect(m_form->layerListView, &LayerList::imageDropped, this, &MainWindow::dropImage);
    connect(m_form->layerListView, &LayerList::urlsDropped, this, &MainWindow::dropUrls);
    connect(m_form->layerListView, &LayerList::pasteRequested, this, &MainWindow::handlePaste);
    connect(m_form->imageButton, &QAbstractButton::released, this, &MainWindow::addImageLayer);
    connect(m_form->solidButton, &QAbstractButton::released, this, &MainWindow::addSolidLayer);
    connect(m_form->textButton, &QAbstractButton::released, this, [this] { addTextLayer(QStringLiteral("Text")); });
    connect(m_form->adjustmentButton, &QAbstractButton::released, this, &MainWindow::addAdjustmentLayer);
    connect(m_form->canvasButton, &QAbstractButton::released, this, &MainWindow::showCanvasSettings);

    // Insert_Text appears in no menu and is reached by its shortcut through the window. It belongs
    // to the Layer group, which showHomeScreen disables, so it cannot ask for a layer while no
    // page with a canvas is shown.
    auto *insertTextAction = new QAction(this);
    m_actionController->bindAction(ActionController::Insert_Text, insertTextAction, ActionController::Layer);
    connect(insertTextAction, &QAction::triggered, this, [this] { addTextLayer(QStringLiteral("Text")); });
    addAction(insertTextAction);

    Project::AssetNotifications *notifications = Project::AssetNotifications::instance();
    connect(m_application, &App::Application::benchmarkRequest, this, &MainWindow::runBenchmark);
    // These connections keep the import progress box. batchLoadQueued announces how many loads
    // will follow and switches the others to counting; without it each load is handled on its own
    // and shows a box only when its file is large.
    connect(notifications, &Project::AssetNotifications::batchLoadQueued, this, &MainWindow::assetImportMultiple);
    connect(notifications, &Project::AssetNotifications::loadStarted, this, &MainWindow::assetImportStarted);
    connect(notifications, &Project::AssetNotifications::loadSuccess, this, &MainWindow::assetImportCompleted);
    connect(notifications, &Project::AssetNotifications::loadFailed, this, &MainWindow::assetImportFailed);
    connect(notifications, &Project::AssetNotifications::loadAlreadyDone, this, &MainWindow::assetImportAlreadyLoaded);
    // An asset's trouble is told once per opening: every render that meets it again says the same.
    connect(notifications, &Project::AssetNotifications::error, m_messageBar,
            [this](const QString &message) { m_messageBar->showMessageOnce(message, message); });
    connect(notifications, &Project::AssetNotifications::requestRender, this, [this] {
        m_renderEngine->requestRenderForScreen();
    });

    // The panels describe one selected layer, so they start hidden. updateLayerControls shows the
    // ones that suit the layer as soon as exactly one is selected.
    for (QWidget *panel : toolPanels())
        panel->hide();
    m_form->exportProgress->hide();
    m_form->toolsScrollArea->installEventFilter(this);

    // Panel activation: the active panel receives the edit commands and the others let go.
    connect(m_form->layerListView, &LayerList::listActivated, this, [this] {
        activatePanel(true, true);
        deactivateToolPanels();
    });
    // Delete is offered only while the panel holds more than one item, judged at the moment it is
    // activated, so the last content of a layer cannot be deleted from here. Copying stays off
    // because the copy, cut and duplicate handlers have no branch for this panel.
    connect(m_form->contentWidget, &ContentControls::activated, this, [this] {
        activatePanel(m_form->contentWidget->itemCount() > 1, false);
        deactivateToolPanels(m_form->contentWidget);
    });
    // Items of the effects and masks panels are copied and deleted; the transform and text panels hold none.
    for (SidePanel *panel : std::initializer_list<SidePanel *>{m_form->effectsWidget, m_form->masksWidget,
                                                               m_form->transformControlsWidget, m_form->textControlsWidget}) {
        const bool holdsItems = panel == m_form->effectsWidget || panel == m_form->masksWidget;
        connect(panel, &SidePanel::activated, this, [this, panel, holdsItems] {
            activatePanel(holdsItems, holdsItems);
            deactivateToolPanels(panel);
        });
    }
    connect(m_form->outputWidget, &OutputControls::activated, this, [this] { activatePanel(true, true); });
    // The outputs' file-name previews name the files of the batch the panel's mode would run.
    connect(m_form->batchWidget, &BatchControls::contentExportModeChanged, m_form->outputWidget,
            [this](BatchControls::Mode mode) { m_form->outputWidget->setContentVariations(mode == BatchControls::ContentVariations); });

    // The start-up test opens a blank project, lets the event loop run for a second and quits. The
    // message in the log tells that the program got as far as that, which a crash during the start
    // would prevent.
    if (m_application->startupTestRequested()) {
        newProject();
        QTimer::singleShot(1000, [] {
            LOG_INFO("core_bootstrap") << QStringLiteral("Startup test successful, shutting down.");
            QCoreApplication::quit();
        });
    } else {
        showHomeScreen();
    }

    // Comes after the form is complete, because the saved state includes the positions of both
    // splitters as well as the window's own geometry.
    restoreWindowState();

    const QString cacheError = m_application->imageCache()->errorString();
    if (!cacheError.isEmpty())
        showErrorModalSimple(this, QStringLiteral("Image cache"), QStringLiteral("Image caching encountered an error: ") + cacheError);
    // Runs from the event loop a quarter of a second later, so the constructor has returned before
    // a message box can open over the window.
    QTimer::singleShot(250, this, &MainWindow::showMemoryRequirementsWarning);
}

// Sets the edit commands for whichever panel has just become active. Cut, Copy and Duplicate go
// together and Delete goes alone, since the contents panel can delete but not copy. Paste is left
// out on purpose: it depends on the clipboard and not on the active panel.
void MainWindow::activatePanel(bool deleteEnabled, bool copyEnabled)
{
    m_actionController->setActionEnabled(ActionController::Delete, deleteEnabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Copy, copyEnabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Cut, copyEnabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Duplicate, copyEnabled, ActionController::Project);
}

// The panels of the edit tab that show the selected layer. The output panel is not among them, so
// code that wants no panel active at all has to deactivate that one separately, as eventFilter and
// showEditTab do.
QList<QWidget *> MainWindow::toolPanels() const
{
    return {m_form->contentWidget, m_form->masksWidget, m_form->effectsWidget, m_form->transformControlsWidget,
            m_form->textControlsWidget};
}

// Null gives false. Qt's isAncestorOf stops at window borders, so a popup or dialog opened from a
// panel does not count as being inside it.
bool MainWindow::inToolPanel(const QWidget *widget) const
{
    const QList<QWidget *> panels = toolPanels();
    return widget && std::any_of(panels.begin(), panels.end(), [widget](QWidget *panel) { return panel->isAncestorOf(widget); });
}

// At most one tool panel is to be active, because the edit commands act on the first active one
// they find. A panel that has just been activated passes itself as the exception; without an
// exception all five let go.
void MainWindow::deactivateToolPanels(QWidget *except)
{
    if (except != m_form->contentWidget)
        m_form->contentWidget->deactivate();
    if (except != m_form->masksWidget)
        m_form->masksWidget->deactivate();
    if (except != m_form->effectsWidget)
        m_form->effectsWidget->deactivate();
    if (except != m_form->transformControlsWidget)
        m_form->transformControlsWidget->deactivate();
    if (except != m_form->textControlsWidget)
        m_form->textControlsWidget->deactivate();
}

MainWindow::~MainWindow()
{
    // The export task writes from the bitmap of the result its watcher holds, which goes with the window.
    m_exportTask.waitForFinished();
    // The recorded connections run from objects that outlive a project. Cutting them first means
    // no render result or button can reach the window while its parts are being deleted.
    for (const QMetaObject::Connection &connection : qAsConst(m_projectConnections))
        disconnect(connection);
    // Users go before what they use: the batcher was given the exporter and the engine, and the
    // engine may still be set to the initial project. The preview window has no parent, so nothing
    // else would delete it. Any of these pointers may be null, which delete accepts.
    delete m_batcher;
    delete m_exporter;
    delete m_renderEngine;
    delete m_initialProject;
    delete m_previewWindow;
    delete m_form;
}

// The application holds the current project, so the answer can change, or become null, whenever an
// event loop runs. Code that keeps a project across a dialog holds a QPointer or asks again
// afterwards.
Project::Project *MainWindow::currentProject() const
{
    return m_application->currentProject();
}

// Menus --------------------------------------------------------------------------------------------

template <typename Handler>
QAction *MainWindow::addShortcutAction(QAction *action, int id, int group, Handler handler)
{
    // Makes one command complete: bound under its id so that it can be enabled from elsewhere, and
    // added to the window so that its shortcut works while no menu is open. The action is returned
    // for callers that want to make it checkable or share it with another window.
    m_actionController->bindAction(id, action, group);
    action->setShortcutVisibleInContextMenu(true);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
    return action;
}

void MainWindow::createMenus()
{
    // The three menus come first; the actions made after them appear in no menu built here and are
    // reached by shortcut or button.
    createProjectMenu();
    createViewMenu();
    createZoomMenu();

    const auto windowAction = [this](const QString &text, int id, int group, auto handler) {
        return addShortcutAction(new QAction(text, this), id, group, handler);
    };
    // This one is bound but not added to the window. The constructor gives it to
    // addToExportListButton, which is where the user meets it.
    auto *addToExportList = new QAction(this);
    m_actionController->bindAction(ActionController::AddToExportList, addToExportList, ActionController::Project);
    connect(addToExportList, &QAction::triggered, this, &MainWindow::addBatchItem);
    windowAction(tr("Cut"), ActionController::Cut, ActionController::Project, [this] { handleCut(); });
    windowAction(tr("Copy"), ActionController::Copy, ActionController::Project, [this] { handleCopy(); });
    windowAction(tr("Paste"), ActionController::Paste, ActionController::Project, [this] { handlePaste(); });
    windowAction(tr("Lock"), ActionController::Lock, ActionController::Project,
                 [this] { m_form->layerListView->lockSelectedItems(); });
    windowAction(tr("Unlock"), ActionController::Unlock, ActionController::Project,
                 [this] { m_form->layerListView->unlockSelectedItems(); });
    windowAction(tr("Duplicate"), ActionController::Duplicate, ActionController::Project, [this] { handleDuplicate(); });
    windowAction(tr("Delete"), ActionController::Delete, ActionController::Project, [this] { handleDelete(); });
    windowAction(tr("Zoom in"), ActionController::ZoomIn, ActionController::Project, [this] { zoomIn(); });
    windowAction(tr("Zoom out"), ActionController::ZoomOut, ActionController::Project, [this] { zoomOut(); });
    // isHidden() tells whether the widget was hidden explicitly, whatever its parents are doing.
    // The toggle therefore flips correctly even while the page that holds the figures is not on
    // show; isVisible() would report false there both times.
    QAction *timing = windowAction(tr("Show render timing"), ActionController::ShowRenderTiming, ActionController::Global,
                                   [this] { m_form->profilingInfo->setVisible(m_form->profilingInfo->isHidden()); });
    timing->setCheckable(true);
    // An active effects panel with a selection takes the mask for the first of its selected
    // effects. In any other case the mask goes to the layer, provided the masks panel is showing;
    // with neither, the command does nothing.
    windowAction(tr("Add mask"), ActionController::AddMask, ActionController::Project, [this] {
        EffectControls *effects = m_form->effectsWidget;
        if (effects->isVisible() && effects->isActive() && effects->hasSelectedItems())
            effects->selectedItems().first()->showAddMaskMenu();
        else if (m_form->masksWidget->isVisible())
            m_form->masksWidget->showAddMenu();
    });
    QAction *showHistory = windowAction(tr("Show history"), ActionController::ShowHistory, ActionController::Global,
                                        [this] { m_historyWindow->setVisible(m_historyWindow->isHidden()); });
    // History takes the keys as it shows: its shortcut hides it from there as from the window.
    m_historyWindow->addAction(showHistory);
    windowAction(tr("Show log info"), ActionController::ShowLogs, ActionController::Global, [this] { showLogDialog(); });
    windowAction(tr("Show diagnostics"), ActionController::ShowDiagnostics, ActionController::Global,
                 [this] { showDiagnosticsDialog(); });
    windowAction(tr("Run benchmark"), ActionController::RunBenchmark, ActionController::Global, [this] { runBenchmark(); });
    windowAction(tr("Show image cache"), ActionController::ShowImageCache, ActionController::Global, [] {
        App::showInFileBrowser(App::Settings::instance().value(QStringLiteral("cache/dir")).toString());
    });

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        m_actionController->setActionEnabled(ActionController::Paste, canPaste(), ActionController::Project);
    });
}

void MainWindow::createViewMenu()
{
    m_viewMenu = new QMenu(this);
    m_viewMenu->setProperty("qaid", QStringLiteral("edit-page__view-options-menu"));
    m_form->viewButton->setMenu(m_viewMenu);
    m_form->viewButton->showCaret();
    m_form->viewButton->setMenuAlignment(1);

    const auto heading = [this](const QString &text) { m_viewMenu->addAction(new MenuHeading(text, m_viewMenu)); };
    // Makes a checkable entry and binds it by id. With onWindow set, the action is also added to
    // the window and its shortcut works with the menu closed; without it the entry is bound and
    // connected, but not added to the window.
    const auto entry = [this](const QString &text, int id, bool onWindow, auto handler) {
        QAction *action = m_viewMenu->addAction(text);
        action->setCheckable(true);
        if (onWindow)
            return addShortcutAction(action, id, ActionController::Project, handler);
        m_actionController->bindAction(id, action, ActionController::Project);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Viewer *viewer = m_form->viewer;
    heading(tr("OVERLAYS"));
    entry(tr("Highlight warnings"), ActionController::HighlightWarnings, false,
          [viewer](bool checked) { viewer->setHighlightWarningsEnabled(checked); });
    entry(tr("Shadow warnings"), ActionController::ShadowWarnings, false,
          [viewer](bool checked) { viewer->setShadowWarningsEnabled(checked); });
    entry(tr("Grid (rule of thirds)"), ActionController::GridThirds, true,
          [viewer](bool checked) { viewer->setRuleOfThirdsGridEnabled(checked); });
    entry(tr("Grid (crosshair)"), ActionController::GridCrosshair, true,
          [viewer](bool checked) { viewer->setCrosshairGridEnabled(checked); });
    m_viewMenu->addSeparator();
    heading(tr("CHANNELS"));
    auto *channels = new QActionGroup(m_viewMenu);
    channels->setExclusive(true);
    const QStringList channelNames{tr("All"), tr("Red"), tr("Green"), tr("Blue"), tr("Alpha"), tr("Luminance")};
    for (int mode = 0; mode < channelNames.size(); ++mode) {
        // The action id and the view mode are both computed from the position in the list of
        // names, so the names, the Channel ids and Viewer::ViewMode must keep the same order
        // without gaps. Position 3 is "Blue", ChannelAll + 3 is ChannelBlue, and the viewer gets
        // mode 3.
        QAction *channel = entry(channelNames.at(mode), ActionController::ChannelAll + mode, false,
                                 [viewer, mode] { viewer->setViewMode(Viewer::ViewMode(mode)); });
        channel->setChecked(mode == 0);
        channels->addAction(channel);
    }
    m_viewMenu->addSeparator();
    // The tick follows the window in the other direction too: when the user closes the preview
    // window itself, the handler connected in showPreviewWindow clears it.
    entry(tr("Second monitor"), ActionController::SecondaryMonitor, true, [this](bool checked) {
        if (checked)
            showPreviewWindow();
        else
            hidePreviewWindow();
    });
}

// Commands that leave the current project go through closeProject(true) first and do nothing
// further when it returns false, which happens on Cancel, on a failed save or while an output
// runs. Open is the exception here: its dialog asks for the file before the project is closed.
void MainWindow::createProjectMenu()
{
    m_projectMenu = new QMenu(this);
    m_projectMenu->setProperty("qaid", QStringLiteral("edit-page__project-menu__menu"));
    m_form->projectButton->setMenu(m_projectMenu);
    m_form->projectButton->showCaret();

    const auto menuAction = [this](const QString &text, int id, int group, auto handler) {
        return addShortcutAction(m_projectMenu->addAction(text), id, group, handler);
    };
    menuAction(tr("New"), ActionController::New, ActionController::Global, [this] {
        if (closeProject(true))
            newProject();
    });
    QMenu *templates = m_projectMenu->addMenu(tr("New from template"));
    for (const Project::ProjectTemplatePtr &projectTemplate : qAsConst(m_canvasTemplates)) {
        connect(templates->addAction(projectTemplate->label()), &QAction::triggered, this, [this, projectTemplate] {
            if (closeProject(true))
                newProject(projectTemplate);
        });
    }
    menuAction(tr("Open"), ActionController::Open, ActionController::Global, [this] { showOpenProjectDialog(); });
    // An unmodified project is not written again. "Save as" has no such test, so a copy can be
    // saved at any time.
    menuAction(tr("Save"), ActionController::Save, ActionController::Project, [this] {
        if (currentProject() && currentProject()->modified())
            saveProject(false);
    });
    menuAction(tr("Save as"), ActionController::SaveAs, ActionController::Project, [this] { saveProject(true); });
    m_projectMenu->addSeparator();
    menuAction(tr("Import to project"), ActionController::Import, ActionController::Project, [this] {
        showOpenImageDialog(ImageImportMenu::importFolder());
    });
    menuAction(tr("Export"), ActionController::Export, ActionController::Project, [this] { exportCanvas(); });
    menuAction(tr("Export settings"), ActionController::ExportSettings, ActionController::Project,
               [this] { showExportSettings(); });
    menuAction(tr("Print…"), ActionController::Print, ActionController::Project, [this] { startPrint(); });
    m_projectMenu->addSeparator();
    menuAction(tr("Settings"), ActionController::ApplicationSettings, ActionController::Global, [this] { showOptions(); });
    menuAction(tr("Quit"), ActionController::Quit, ActionController::Global, [this] {
        if (closeProject(true))
            QCoreApplication::quit();
    });
}

// Fills the menu from the project's table of levels and puts the steps and "Scale to fit" into one
// exclusive group, so one of them at most is ticked by a click. Each action carries its factor as
// data, and zoomTo reads it when the action is triggered.
void MainWindow::createZoomMenu()
{
    m_zoomMenu = new QMenu(tr("Zoom"), this);
    m_zoomMenu->setProperty("qaid", QStringLiteral("edit-page__zoom-levels-menu"));
    m_form->zoomButton->setMenu(m_zoomMenu);
    m_form->zoomButton->showCaret();
    m_form->zoomButton->setMenuAlignment(1);
    connect(m_form->zoomButton2, &QAbstractButton::released, m_form->zoomButton, &MenuButton::showMenu);

    auto *group = new QActionGroup(m_zoomMenu);
    group->setExclusive(true);
    const QMap<float, QString> levels = Project::Project::zoomLevels();
    for (auto level = levels.cbegin(); level != levels.cend(); ++level) {
        // The key 0 is no zoom factor that can be applied, so that row of the table gets no entry.
        if (level.key() == 0.0f)
            continue;
        QAction *action = m_zoomMenu->addAction(level.value());
        action->setCheckable(true);
        action->setData(QVariant::fromValue(level.key()));
        action->setShortcutVisibleInContextMenu(true);
        group->addAction(action);
        // Only levels that match a known step get an id and can be found through the controller. A
        // level without a match still stands in the menu and works when clicked.
        for (const auto &zoomId : mainWindowZoomIds()) {
            if (mainWindowSameZoom(zoomId.first, level.key()))
                m_actionController->bindAction(zoomId.second, action, ActionController::Project);
        }
        addAction(action);
        connect(action, &QAction::triggered, this, [this, action] { zoomTo(action->data().toFloat()); });
    }
    m_zoomMenu->addSeparator();
    QAction *fit = m_zoomMenu->addAction(tr("Scale to fit"));
    fit->setCheckable(true);
    group->addAction(fit);
    m_actionController->bindAction(ActionController::ZoomFit, fit, ActionController::Project);
    fit->setShortcutVisibleInContextMenu(true);
    addAction(fit);
    connect(fit, &QAction::triggered, this, &MainWindow::zoomToFit);
}

// Levels without an action id are unknown to the controller, so enabling a group there cannot
// reach them. The menu's actions are therefore switched one by one.
void MainWindow::setZoomMenuEnabled(bool enabled)
{
    for (QAction *action : m_zoomMenu->actions())
        action->setEnabled(enabled);
}

// Screens, input and layout ------------------------------------------------------------------------

void MainWindow::setFocusChain(bool editPage)
{
    // Turns the names into widgets once per page, so that moving the focus needs no search. A name
    // that matches no widget is skipped without a word: whoever renames an object in the form has
    // to change it in focusChainNames too, or it drops out of the Tab order.
    m_focusChain.clear();
    for (const QString &name : focusChainNames(editPage)) {
        if (auto *widget = findChild<QWidget *>(name))
            m_focusChain.append(widget);
    }
}

// The order of the names is the order Tab follows. Widgets that are hidden or disabled may be
// listed, since focusNextPrevChild passes over them at the time; the controls of both tabs can
// therefore share one list.
QStringList MainWindow::focusChainNames(bool editPage) const
{
    if (!editPage)
        return {QStringLiteral("homeProjects"), QStringLiteral("homeOptionsButton"), QStringLiteral("homeAboutButton")};
    return {QStringLiteral("viewer"), QStringLiteral("homeScreenButton"), QStringLiteral("projectButton"),
            QStringLiteral("undoButton"), QStringLiteral("redoButton"), QStringLiteral("selectModeButton"),
            QStringLiteral("panModeButton"), QStringLiteral("viewButton"), QStringLiteral("zoomButton"),
            QStringLiteral("printButton"), QStringLiteral("exportCanvasButton"), QStringLiteral("addToExportListButton"),
            QStringLiteral("tabToggleButton"), QStringLiteral("layerTool"), QStringLiteral("imageButton"),
            QStringLiteral("textButton"), QStringLiteral("solidButton"), QStringLiteral("adjustmentButton"),
            QStringLiteral("layerSearch"), QStringLiteral("layerListView"), QStringLiteral("canvasButton"),
            // Each tab's column of panels walks their controls in the order shown.
            QStringLiteral("toolsScrollArea"), QStringLiteral("exportScrollArea"), QStringLiteral("exportStartButton"),
            QStringLiteral("exportStopButton")};
}

// Switches to the canvas page for the current project. It may run when the page is already
// showing, as when openImage adds a picture to an open project, so the steps are written to be
// repeated. The page left behind is disabled so that its controls cannot take keys.
void MainWindow::showEditScreen()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showEditScreen()");
    Project::Project *project = currentProject();

    m_form->home->setEnabled(false);
    m_form->edit->setEnabled(true);
    m_form->pages->setCurrentIndex(1);
    setEditFilterInstalled(true);
    m_messageBar->show();

    // The groups are enabled as a whole first and the exceptions set afterwards; the other way
    // round the group call would undo them. Cut, Copy, Duplicate and Delete wait for a panel to
    // become active, Paste follows the clipboard, and the output commands follow
    // updateOutputActions.
    for (int group : {ActionController::Project, ActionController::Layer, ActionController::Mask,
                      ActionController::Effect, ActionController::Output})
        m_actionController->setGroupEnabled(group, true);
    m_actionController->setActionEnabled(ActionController::Cut, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Copy, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Paste, canPaste(), ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Duplicate, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Delete, false, ActionController::Project);
    updateOutputActions();
    setZoomMenuEnabled(true);
    setWindowTitle(project ? project->name() : QString());

    setFocusChain(true);
    m_form->selectModeButton->setFocus(Qt::OtherFocusReason);
}

// The counterpart of showEditScreen, also used at start and after a failed opening. It only
// changes what is shown and enabled; closing the project is closeProject's work.
void MainWindow::showHomeScreen()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showHomeScreen()");
    m_messageBar->hide();
    // The Global group is missing from this list on purpose: New, Open, Settings and Quit must
    // work without a project.
    for (int group : {ActionController::Project, ActionController::Layer, ActionController::Mask,
                      ActionController::Effect, ActionController::Output})
        m_actionController->setGroupDisabled(group, true);
    setZoomMenuEnabled(false);
    m_form->edit->setEnabled(false);
    m_form->home->setEnabled(true);
    m_form->pages->setCurrentIndex(0);
    m_form->homeProjects->refreshProjects();

    setFocusChain(false);
    if (!m_focusChain.isEmpty())
        m_focusChain.first()->setFocus(Qt::OtherFocusReason);
}

// Replaces Qt's own Tab order with m_focusChain. The present position is found first, then
// candidates are tried in the direction asked for until one accepts the focus. Returning false
// tells Qt that no widget took it.
bool MainWindow::focusNextPrevChild(bool next)
{
    const int count = m_focusChain.size();
    int position = 0;
    // A widget inside an entry (a control of the side panels) stands at that entry's place.
    if (QWidget *focus = QApplication::focusWidget()) {
        // The search climbs from the focused widget through its parents until it meets an entry of
        // the chain. A spin box deep inside the tools column thus counts as "toolsScrollArea". A
        // widget outside the chain leaves the position at -1.
        position = -1;
        for (QWidget *widget = focus; widget && position < 0; widget = widget->parentWidget())
            position = m_focusChain.indexOf(widget);
    }
    // The reason tells an entry that holds controls of its own which end to start from.
    const auto tryFocus = [this, next](int index) {
        QWidget *candidate = m_focusChain.at(index);
        // The canvas's two tools are one stop: the tool in use.
        if (!candidate->isVisible() || !candidate->isEnabled() || VisualTabOrder::passedOver(candidate))
            return false;
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    };
    if (next) {
        // Each index tries the entry after it, and the last one wraps round to the first. With
        // five entries and the focus on entry 2, the order is 3, 4, 0, and the search ends there.
        for (int i = position < 0 ? 0 : position; i < count; ++i) {
            if (tryFocus(i + 1 == count ? 0 : i + 1))
                return true;
        }
        return false;
    }
    const int start = position == 0 ? count - 1 : position;
    if (start < 0)
        return false;
    for (int i = start - 1; i >= -1; --i) {
        if (tryFocus(i < 0 ? count - 1 : i))
            return true;
    }
    return false;
}

// One filter serves several objects: the window itself, the tools column, the layer list and the
// canvas overlay while the edit tab is in use, and the guarded buttons during a batch. Each branch
// therefore checks what it is watching or which state the window is in. Returning true swallows
// the event, so the order of the branches decides which rule wins.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Show) {
            const int screen = QApplication::desktop()->screenNumber(this);
            // Moves arrive in great numbers, so work is done only when the screen number differs
            // from the last one seen. The viewer and the preview are told the new screen's centre,
            // or the point (0, 0) when the number matches no screen. The scale is read again 50 ms
            // later, outside the move event.
            if (screen != m_lastScreenNumber) {
                m_lastScreenNumber = screen;
                const QList<QScreen *> screens = QGuiApplication::screens();
                const QPoint centre = screen >= 0 && screen < screens.size() ? screens.at(screen)->geometry().center() : QPoint();
                m_form->viewer->screenChanged(centre);
                if (m_previewWindow)
                    m_previewWindow->screenChanged(centre);
                QTimer::singleShot(50, this, &MainWindow::refreshDpi);
            }
        } else if (event->type() == QEvent::Hide) {
            // Forgetting the number makes the next Show count as a change of screen, so the scale
            // is read again even if the window comes back where it was.
            m_lastScreenNumber = -1;
        }
    }

    const bool click = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
                       || event->type() == QEvent::MouseButtonDblClick;
    // A batch reads the project as it goes, so clicks on the watched objects do not get through
    // while it runs; they bring up the question whether to interrupt it. The stop button is
    // exempt, because it is the direct way to do so.
    if (m_activity->batchRunning() && click && watched != m_form->exportStopButton) {
        showBatchInterruptDialog();
        return true;
    }
    // The keys that press a focused button are held back as a click is: reached with Tab, a guarded
    // button must not leave the page either.
    if (m_activity->batchRunning() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && batchGuardedButtons().contains(qobject_cast<QWidget *>(watched))
        && mainWindowPressesButton(event, watched)) {
        // Only the first press asks. Repeats of a held key and its release are swallowed without a
        // dialog, or one long press would raise the question again and again.
        if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            showBatchInterruptDialog();
        return true;
    }

    if (m_form->pages->currentIndex() == 1 && !m_form->tabToggleButton->isChecked()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && !textEditorOpen()) {
        // Holding Space pans for as long as it is held: the press sets mode 0, the release mode 1,
        // which mean pan and select throughout this class. The branch is skipped while a text
        // layer is being edited, where Space is a character.
        const bool press = event->type() == QEvent::KeyPress;
        m_spacePanning = press;
        (press ? m_form->panModeButton : m_form->selectModeButton)->setChecked(true);
        if (currentProject())
            currentProject()->setViewerMode(press ? 0 : 1);
        return true;
    }
    // A window that loses the keys while Space is down hears of no release: the pan ends with the keys.
    if (watched == this && event->type() == QEvent::WindowDeactivate && m_spacePanning) {
        m_spacePanning = false;
        m_form->selectModeButton->setChecked(true);
        if (currentProject())
            currentProject()->setViewerMode(1);
    }

    // A press that reaches the tools column itself belongs to none of the panels, so the active
    // one lets go. The event is not consumed and goes on to the base class.
    if (watched == m_form->toolsScrollArea && event->type() == QEvent::MouseButtonPress) {
        deactivateToolPanels();
        m_form->outputWidget->deactivate();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Tells whether Space should type rather than pan. It looks at the first selected layer only; that
// layer must be a text layer and the canvas must have an editor for it that is open. A layer
// without an editor on the canvas counts as not being edited.
bool MainWindow::textEditorOpen() const
{
    Project::Project *project = currentProject();
    Project::Layer *layer = project ? project->firstSelectedLayer() : nullptr;
    if (!layer || layer->type() != Project::Layer::Text)
        return false;
    const Hud::LayerEditor *editor = m_form->viewer->overlay()->scene()->editorForLayer(layer->id());
    return editor && editor->isEditorOpen();
}

// Hands the style helper the window's present scale and pixel ratio, then fetches the logo again,
// in that order, so that the logo is asked for under the new scale.
void MainWindow::refreshDpi()
{
    const std::shared_ptr<StyleHelper> styleHelper = m_application->styleHelper();
    styleHelper->setDpiScales(windowScaleFactor(m_form->appLogo), devicePixelRatioF());
    m_form->appLogo->setPixmap(m_application->logo());
}

// Sizes are given in the style's own units and turned into whole pixels by the style helper. The
// function is connected to its updated signal, so the fixed widths and margins, which no style
// sheet sets here, follow a change of style or scale.
void MainWindow::updateLayout()
{
    const std::shared_ptr<StyleHelper> styleHelper = m_application->styleHelper();
    const auto size = [&styleHelper](double units) { return int(styleHelper->size(units)); };
    m_form->layerWidget->setMinimumWidth(size(12.5));
    m_form->toolWidget->setMinimumWidth(size(22.5));
    m_form->layerButtons->layout()->setContentsMargins(size(0.625), size(0.3125), size(0.625), 0);
    m_form->layerButtons->layout()->setSpacing(size(0.3125));
    m_form->layerSearchContainer->layout()->setContentsMargins(size(0.625), 0, size(0.625), size(0.3125));
    m_form->layerSearchContainer->layout()->setSpacing(0);
}

void MainWindow::updateLogo()
{
    m_form->appLogo->setPixmap(m_application->logo());
}

// Puts the project's assets to sleep while the program is in the background and wakes them when it
// returns. The asset manager comes as a weak pointer and may already be gone, hence the test after
// lock(). States other than active and inactive change nothing.
void MainWindow::handleApplicationStateChange(Qt::ApplicationState state)
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
    if (state == Qt::ApplicationActive) {
        LOG_INFO("ui_main-window") << QStringLiteral("...Application woke up!");
        if (assets)
            assets->wake();
    } else if (state == Qt::ApplicationInactive) {
        LOG_INFO("ui_main-window") << QStringLiteral("Application sleeping...");
        if (assets)
            assets->sleep();
    }
}

// May be called twice with the same value, as showEditScreen and showEditTab do: Qt keeps one
// entry for a filter object however often it is installed, so events are not handled twice.
void MainWindow::setEditFilterInstalled(bool installed)
{
    for (QObject *object : {static_cast<QObject *>(m_form->layerListView), static_cast<QObject *>(m_form->viewer->overlay())}) {
        if (installed)
            object->installEventFilter(this);
        else
            object->removeEventFilter(this);
    }
}

void MainWindow::showViewerMode(int mode)
{
    // The buttons show the mode without reporting it back as a new choice.
    const QSignalBlocker panBlocker(m_form->panModeButton);
    const QSignalBlocker selectBlocker(m_form->selectModeButton);
    // 0 is pan and 1 is select. Any other mode leaves both buttons as they were.
    if (mode == 0)
        m_form->panModeButton->setChecked(true);
    else if (mode == 1)
        m_form->selectModeButton->setChecked(true);
}

// Listening to the pan button is enough: choosing the select tool releases it, which arrives here
// as false and sets mode 1.
void MainWindow::panModeToggled(bool isToggled)
{
    if (currentProject())
        currentProject()->setViewerMode(isToggled ? 0 : 1);
}

void MainWindow::zoomTo(float zoomFactor)
{
    if (currentProject())
        currentProject()->setZoomLevelFixed(zoomFactor, true);
}

void MainWindow::zoomIn()
{
    if (currentProject())
        currentProject()->zoomIn();
}

void MainWindow::zoomOut()
{
    if (currentProject())
        currentProject()->zoomOut();
}

// Receives the checked state of the "Scale to fit" entry directly from its triggered signal.
void MainWindow::zoomToFit(bool zoomToFit)
{
    if (currentProject())
        currentProject()->setZoomToFit(zoomToFit);
}

// Project lifecycle --------------------------------------------------------------------------------

void MainWindow::newProject(const Project::ProjectTemplatePtr &projectTemplate)
{
    LOG_INFO("ui_main-window") << QStringLiteral("newProject()")
                               << (projectTemplate ? projectTemplate->label() : QStringLiteral("(no template)"));
    // The question a close asks runs the event loop, so this can be reached in the middle of it. A
    // new project would then replace the one the question is about.
    if (refuseWhileClosing(QStringLiteral("starting a new project.")))
        return;
    Project::Project *project = nullptr;
    if (projectTemplate) {
        project = new Project::Project(*projectTemplate);
    } else {
        App::Settings &settings = App::Settings::instance();
        const int width = settings.contains(QStringLiteral("canvas/defaultWidth"))
                              ? settings.value(QStringLiteral("canvas/defaultWidth")).toInt() : 0;
        const int height = settings.contains(QStringLiteral("canvas/defaultHeight"))
                               ? settings.value(QStringLiteral("canvas/defaultHeight")).toInt() : 0;
        // The size comes from the template if there is one, then from the user's default, then
        // from the project class. The default counts only when both numbers are set and not zero:
        // a width of 1920 without a height gives the built-in size.
        project = width != 0 && height != 0 ? new Project::Project(QSize(width, height)) : new Project::Project();
    }
    // The order is needed: the viewer drops what it showed, the application learns the new project
    // because many slots ask currentProject(), then setProject connects everything, and
    // applyViewState at the end brings the controls and the page into line with it.
    m_form->viewer->reset();
    m_application->setCurrentProject(project);
    setProject(project);
    m_renderEngine->requestRenderForScreen();
    applyViewState(project, m_form->viewer->viewState());
}

void MainWindow::newProject()
{
    newProject(Project::ProjectTemplatePtr());
}

bool MainWindow::openProject(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // What the file raises while it is read (a question, a message) runs the event loop; another
    // open from there would delete the project being read.
    if (m_opening) {
        LOG_INFO("ui_main-window") << QStringLiteral("openProject() ignored while a project opens:") << fileName;
        return false;
    }
    if (refuseWhileClosing(QStringLiteral("opening ") + QFileInfo(fileName).fileName() + QLatin1Char('.')))
        return false;
    m_opening = true;
    LOG_INFO("ui_main-window") << QStringLiteral("openProject()") << fileName;
    // Keeps the canvas overlay from following a project that is only half read. applyViewState
    // lifts the hold after a successful opening and the failure branch below lifts it otherwise; a
    // new way out of this function would have to do the same.
    m_form->viewer->overlay()->preventUpdates();

    // The project is made current and connected while still empty, before the file is read. What
    // open() finds out, such as an unreadable file or missing pictures and fonts, is sent as
    // signals, and the dialogs that answer them must be connected by then.
    auto *project = new Project::Project();
    m_application->setCurrentProject(project);
    setProject(project);
    // No panel stays active from the project before; the panels bound while this one opens keep
    // the selection it was saved with (updateLayerControls).
    deactivateToolPanels();
    QVariantMap viewer;
    const bool opened = project->open(fileName, viewer);
    if (opened) {
        setWindowTitle(project->name());
        m_renderEngine->requestRenderForScreen();
        applyViewState(project, viewer);
        if (App::ProjectCache *cache = App::ProjectCache::shared())
            cache->scanForNewProjects();
    } else {
        // applyViewState does not run on this path, so the overlay's hold is ended here before the
        // home page comes back.
        m_form->viewer->overlay()->acceptUpdates();
        showHomeScreen();
    }
    m_opening = false;
    return opened;
}

void MainWindow::closeAndOpenProject(const QString &filename)
{
    // The same refusals as in openProject, tested before the close. If they were left to
    // openProject, the present project would be closed first and the file then refused.
    if (m_opening || refuseWhileClosing(QStringLiteral("opening ") + QFileInfo(filename).fileName() + QLatin1Char('.')))
        return;
    if (closeProject(true))
        openProject(filename);
}

bool MainWindow::openImage(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    LOG_INFO("ui_main-window") << QStringLiteral("openImage") << fileName;
    // An image opened into the project under a close's question would go with it, or be saved unasked.
    if (refuseWhileClosing(QStringLiteral("opening ") + QFileInfo(fileName).fileName() + QLatin1Char('.')))
        return false;
    // Without a project, one is made for the picture; it becomes the current one only once the picture
    // has been read whole, so a picture refused leaves no canvas behind.
    Project::Project *project = currentProject();
    // Owns the project made for the picture until it becomes the current one. Each early return
    // below deletes it this way, while a project that was already open is never touched by this
    // pointer.
    std::unique_ptr<Project::Project> made(project ? nullptr : new Project::Project());
    if (made)
        project = made.get();
    // Reading the picture may run the event loop. This guarded copy is compared with the current
    // project afterwards; with none open both are null, which counts as unchanged.
    const QPointer<Project::Project> current = currentProject();
    Project::ImageLayer *layer = importedImageLayer(project, fileName);
    // Another project set while the picture was read keeps the window.
    if (layer && currentProject() != current) {
        delete layer;
        layer = nullptr;
    }
    if (!layer)
        return false;
    const bool newProject = made != nullptr;
    if (newProject) {
        // From here the application holds the project. The plain pointer still refers to it, and
        // setProject connects it as for any other project.
        m_application->setCurrentProject(made.release());
        setProject(project);
        // The canvas takes the picture's size a few lines further down, so there is nothing to ask
        // about a mismatch.
        disconnect(project, &Project::Project::canvasSizeMismatch, this, &MainWindow::showCanvasSizeWarning);
    }
    // The canvas is shown at its place before it takes the picture's size, so that its first render is
    // at the zoom that fits it in the window rather than of the whole picture.
    showEditScreen();
    if (newProject) {
        // The canvas is built from the layer's own size but may come out smaller, if the picture
        // is larger than the device can draw; scaleNewLayer then fits the layer to it. Both happen
        // before the layer is added.
        const PictureCanvas canvas(QSize(layer->contentWidth(), layer->contentHeight()));
        project->setCanvasSize(canvas.size(), true);
        canvas.scaleNewLayer(layer);
    }
    addLayer(layer, 0);
    return true;
}

// Returns true once the project is gone and the home screen is up, false when it stays open.
// Callers that open or create something next depend on this answer. With askToSave false, unsaved
// changes are dropped without a question, as between two benchmark runs.
bool MainWindow::closeProject(bool askToSave)
{
    LOG_INFO("ui_main-window") << QStringLiteral("closeProject()");
    if (refuseWhileClosing(QStringLiteral("closing this project.")))
        return false;
    // Marks the close for as long as this function runs, including the event loop of its question,
    // and puts the old value back on every return. refuseWhileClosing reads the mark to turn away
    // steps that arrive meanwhile.
    const QScopedValueRollback<bool> closing(m_closing, true);
    if (outputKeepsProjectOpen())
        return false;
    Project::Project *project = currentProject();
    if (askToSave && project && project->modified() && !userLetsUnsavedProjectGo(project))
        return false;
    // Past this line nothing can refuse any more. What depends on the project lets go first,
    // thumbnails owed and graphics memory, and then the project itself is dropped.
    // updateLayerControls runs after that, finds no project and empties the panels.
    m_thumbnailer->forgetOwed();
    m_renderEngine->freeGpuMemory(true);
    m_application->resetCurrentProject();
    setWindowTitle(App::applicationName);
    hidePreviewWindow();
    // The export tab belonged to the project closed: the next project starts on the edit tab.
    m_form->tabToggleButton->setChecked(false);
    m_form->viewer->reset();
    updateLayerControls();
    // These two actions were made from the closed project's undo stack. They are taken off the
    // window and out of the controller so that their shortcuts do not act on the home screen;
    // setProject binds new ones for the next project.
    for (int id : {ActionController::Undo, ActionController::Redo}) {
        if (QAction *action = m_actionController->boundAction(id, ActionController::Global))
            removeAction(action);
        m_actionController->unbindAction(id, ActionController::Global);
    }
    showHomeScreen();
    return true;
}

bool MainWindow::outputRunning() const
{
    return m_activity->producingOutput();
}

// True means the step was refused and the user has been told, so the caller just returns. The
// argument completes a sentence and brings its own full stop: "An export is still in progress.
// Please wait before exporting."
bool MainWindow::refuseWhileOutputRuns(const QString &nextStep)
{
    if (!outputRunning())
        return false;
    showErrorModal(this, QStringLiteral("Please wait"),
                   m_activity->runningOutputName() + QStringLiteral(" is still in progress. Please wait before ")
                       + nextStep,
                   QString(), mainWindowPleaseWaitMs);
    return true;
}

bool MainWindow::outputKeepsProjectOpen()
{
    // The output results the holds kept back land here, before the question, so that an output whose
    // result was kept ends now (a print shows its settings first), and only one still under way keeps the
    // project open. Nothing else the render thread sent lands inside the close: a screen result comes
    // after it, to the project still open, or to none once the project has gone.
    m_renderEngine->landKeptOutputResults();
    return refuseWhileOutputRuns(QStringLiteral("closing this project."));
}

// True means refused, as with refuseWhileOutputRuns. It guards against steps that slip in through
// the event loop of a close's question, such as a file passed to the program or a picture that was
// being read. The argument ends the sentence: "opening a.png."
bool MainWindow::refuseWhileClosing(const QString &nextStep)
{
    if (!m_closing)
        return false;
    LOG_INFO("ui_main-window") << QStringLiteral("Refused while the project closes: %1").arg(nextStep);
    showErrorModal(this, QStringLiteral("Please wait"),
                   QStringLiteral("Closing the project is still in progress. Please wait before ") + nextStep,
                   QString(), mainWindowPleaseWaitMs);
    return true;
}

bool MainWindow::userLetsUnsavedProjectGo(Project::Project *project)
{
    // The answer is about this project: Yes saves it, whatever the question's event loop brought.
    const QPointer<Project::Project> asked(project);
    // No role means the box went away without an answer, and that counts as Cancel. Of the answers
    // left, No lets the project go at once, while Yes lets it go only if saveProject succeeds. If
    // the project vanished during the question, saving fails and the close is given up.
    const int role = showCloseProjectDialog();
    if (role == mainWindowRoleNone || role == mainWindowRoleReject)
        return false;
    // A cancelled save dialog or a failed write keeps the project open: its edits would be lost.
    return (role != QDialogButtonBox::AcceptRole && role != QDialogButtonBox::YesRole) || saveProject(asked, false);
}

int MainWindow::showCloseProjectDialog()
{
    const std::unique_ptr<MessageDialog> dialog = mainWindowQuestion(
        this, tr("You have unsaved changes in your project"), tr("Do you want to save your project first?"),
        QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    // The answer is read from the button's role after the dialog has ended, not from the value
    // exec() returns.
    dialog->exec();
    return dialog->buttonRole();
}

bool MainWindow::saveProject(bool saveAs)
{
    return saveProject(currentProject(), saveAs);
}

// Takes a guarded pointer because the save dialog runs the event loop, in which the project may be
// deleted. False covers a missing project, a cancelled dialog and a failed write alike; the close
// relies on this to keep unsaved work.
bool MainWindow::saveProject(const QPointer<Project::Project> &project, bool saveAs)
{
    LOG_INFO("ui_main-window") << QStringLiteral("saveProject()") << saveAs;
    if (!project)
        return false;
    QString path = project->filePath();
    // A plain save asks for a place too when the file is not there, either because the project was
    // never saved or because its file has been moved or deleted. The dialog wants the extension
    // without its dot.
    if (saveAs || !QFileInfo::exists(path)) {
        path = SaveFileDialog::ask(this, tr("Save project"), project->filePath(),
                                   mainWindowProjectFilter("%1 (*%2);;All Files (*)"), App::documentExtension.mid(1));
    }
    // The save dialog runs the event loop: the project may have gone meanwhile.
    if (path.isEmpty() || !project)
        return false;
    // The file's thumbnail is a picture of the state it holds: the canvas's, when the canvas shows that
    // state; else it follows once a picture of that state is drawn, and the save does not wait for it.
    const RenderTree state(project);
    const QPixmap thumbnail = m_thumbnailer->thumbnailNow(state);
    // May be a null pixmap, when the canvas does not show the state being saved. The file is then
    // written without a picture and the thumbnailer is told so below.
    project->setThumbnail(thumbnail);
    if (!project->save(path, m_form->viewer->viewState()))
        return false;
    // Reported only after the write has succeeded, with the path the project now has. The last
    // argument tells the thumbnailer whether the file already holds its picture; if not, it has
    // the saved state from which to make one later.
    m_thumbnailer->saved(project->filePath(), state, !thumbnail.isNull());
    setWindowTitle(project->name());
    return true;
}

void MainWindow::showOpenProjectDialog()
{
    if (m_opening)
        return;
    App::Settings &settings = App::Settings::instance();
    const QString folder = ProjectList::openDialogFolder();
    const QString file = modalFileChoice(this, [&](QFileDialog &dialog) {
                             dialog.setWindowTitle(tr("Load project"));
                             dialog.setFileMode(QFileDialog::ExistingFile);
                             dialog.setDirectory(folder);
                             dialog.setNameFilter(mainWindowProjectFilter("%1 (*%2)"));
                         }).value(0);
    // The file is chosen first and the project closed second, so cancelling the file dialog costs
    // nothing. An empty choice and a close that was refused both end here.
    if (file.isEmpty() || !closeProject(true))
        return;
    openProject(file);
    settings.setValue(QStringLiteral("project/openDir"), QFileInfo(file).absolutePath(), App::User);
}

// The window may go only when nothing is being written and the unsaved changes are settled.
// Ignoring the event keeps it open; each refusal does that and returns before any state is saved
// or any child window closed.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close of the window asked while another close is under way would ask again over its question.
    if (refuseWhileClosing(QStringLiteral("closing the window."))) {
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> closing(m_closing, true);
    // Export and batch tasks write through the engine and the project: the window may not go first.
    if (outputKeepsProjectOpen()) {
        event->ignore();
        return;
    }
    Project::Project *project = currentProject();
    // Qt can deliver more than one close event while the program ends. Once the question has been
    // answered in favour of closing, later events pass without asking again.
    if (!mainWindowCloseConfirmed && project && project->modified()) {
        if (!userLetsUnsavedProjectGo(project)) {
            event->ignore();
            return;
        }
        event->accept();
        mainWindowCloseConfirmed = true;
    }
    // The history and preview windows are separate windows and would otherwise stay on the screen.
    // The layout is saved after that, while the main window still has its geometry.
    m_historyWindow->close();
    if (m_previewWindow)
        m_previewWindow->close();
    saveWindowState();
    QMainWindow::closeEvent(event);
}

// The saved geometry is used only if the main screen has the same rectangle and the number of
// screens is the same as when it was saved; otherwise the window opens maximised instead of
// perhaps off the screen. After two screens have become one, or on a first start with nothing
// saved, that is the case. The splitters are restored either way.
void MainWindow::restoreWindowState()
{
    App::Settings &settings = App::Settings::instance();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const bool sameScreens = settings.value(QStringLiteral("ui/screenGeometry")).toRect() == screen->geometry()
                             && settings.value(QStringLiteral("ui/screenCount")).toInt() == QGuiApplication::screens().size();
    const QVariant geometry = settings.value(QStringLiteral("ui/windowGeometry"));
    if (sameScreens && geometry.isValid())
        restoreGeometry(geometry.toByteArray());
    else
        setWindowState(windowState() | Qt::WindowMaximized);
    const QVariant maximised = settings.value(QStringLiteral("ui/windowMaximised"));
    if (maximised.isValid() && maximised.toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    const QVariant canvasSplitter = settings.value(QStringLiteral("ui/canvasSplitter"));
    if (canvasSplitter.isValid())
        m_form->canvasSplitter->restoreState(canvasSplitter.toByteArray());
    const QVariant controlsSplitter = settings.value(QStringLiteral("ui/controlsSplitter"));
    if (controlsSplitter.isValid())
        m_form->controlsSplitter->restoreState(controlsSplitter.toByteArray());
}

// Writes the keys restoreWindowState reads, so the two have to change together. The number of
// screens and the main screen's rectangle are stored with the geometry because the geometry is
// only meaningful for that arrangement.
void MainWindow::saveWindowState()
{
    App::Settings &settings = App::Settings::instance();
    settings.setValue(QStringLiteral("appVersion"), QCoreApplication::applicationVersion(), App::User);
    settings.setValue(QStringLiteral("ui/windowGeometry"), saveGeometry(), App::User);
    settings.setValue(QStringLiteral("ui/windowMaximised"), window()->isMaximized(), App::User);
    settings.setValue(QStringLiteral("ui/canvasSplitter"), m_form->canvasSplitter->saveState(), App::User);
    settings.setValue(QStringLiteral("ui/controlsSplitter"), m_form->controlsSplitter->saveState(), App::User);
    settings.setValue(QStringLiteral("ui/screenCount"), QGuiApplication::screens().size(), App::User);
    settings.setValue(QStringLiteral("ui/screenGeometry"), QGuiApplication::primaryScreen()->geometry(), App::User);
}

// Wiring the current project -----------------------------------------------------------------------

void MainWindow::setProject(Project::Project *project)
{
    // Connects the whole window to a project that is already the application's current one. Null
    // is ignored: a project that goes away is handled by closeProject and updateLayerControls, not
    // here.
    if (!project)
        return;
    LOG_INFO("ui_main-window") << QStringLiteral("setProject()") << project->name();
    // The notices were about the project before.
    m_messageBar->reset();

    // Connections that start at the project, or name it as their context, end by themselves when
    // it is destroyed and are not recorded. Those from lasting objects to other lasting objects go
    // into m_projectConnections and are cut below when the next project comes.
    connect(project, &Project::Project::canvasSizeMismatch, this, &MainWindow::showCanvasSizeWarning);
    connect(project, &Project::Project::projectNotReadable, this, [this](const QString &filename, const QString &error) {
        showErrorModal(this, QStringLiteral("Project not loaded"),
                       QStringLiteral("Unable to open \"%1\". %2").arg(filename, error), QString());
    });
    connect(project, &Project::Project::projectNotWritable, this, [this](const QString &filename, const QString &reason) {
        showErrorModal(this, QStringLiteral("Project not saved"),
                       QStringLiteral("Unable to save file \"%1\": %2.").arg(filename, reason), QString());
    });
    connect(project, &Project::Project::projectVersionWarning, this, [this](const QString &, const QString &version) {
        showErrorModal(this, QStringLiteral("Project created in older version"),
                       QStringLiteral("This project was created in an earlier version of the application (%1). If you save "
                                      "the project file from this version, you may not be able to open the project in any "
                                      "earlier version.").arg(version),
                       QString());
    });
    connect(project, &Project::Project::projectDirNotWritable, this, [this](const QString &path) {
        showErrorModal(this, QStringLiteral("Project folder not writable"),
                       QStringLiteral("Unable to save supplementary project data to \"%1\".").arg(path), QString());
    });
    connect(project, &Project::Project::assetsNotFound, this, &MainWindow::showRelinkDialog);
    connect(project, &Project::Project::fontsNotFound, this, &MainWindow::showMissingFontsDialog);

    m_form->viewer->setProject(project);

    for (const QMetaObject::Connection &connection : qAsConst(m_projectConnections))
        disconnect(connection);
    // The connections of the project before are cut before the engine gets the new project. Left
    // in place they would add up, and each result would be handled once for every project opened
    // so far.
    m_projectConnections.clear();
    m_renderEngine->setProject(project);
    m_thumbnailer->forgetOwed();
    // A screen render of the project before that is still under way ends without a result here.
    m_activity->setScreenRendering(false);

    // A screen render is marked as running from the engine's own signal and cleared in
    // showScreenRenderResult, so renders that start without a request from this window turn the
    // spinner as well.
    m_projectConnections << connect(m_renderEngine, &RenderEngine::screenRenderStarted, project,
                                    [this] { m_activity->setScreenRendering(true); });
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForPrint, project,
                                    [this](RenderResultPtr result) { handlePrintRenderResult(result); });
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForExport, project,
                                    [this](RenderResultPtr result) { handleExportRenderResult(result); });
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, m_form->viewer,
                                    &Viewer::newRenderAvailable);
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen,
                                    [this](RenderResultPtr result) { showScreenRenderResult(result); });

    m_form->layerTool->forgetRender();
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, m_form->layerTool,
                                    &LayerTool::newRenderAvailable);
    m_projectConnections << connect(m_form->layerTool, &LayerTool::requestRender, m_renderEngine,
                                    &RenderEngine::requestRenderForScreen);
    // Whether the histogram is showing is stored in the project, and the canvas is rendered again
    // because the tool gets its data from a screen render.
    m_projectConnections << connect(m_form->layerTool, &LayerTool::toolChanged, project, [this, project] {
        project->setLayerToolHistogram(m_form->layerTool->mode() == LayerTool::Histogram);
        m_renderEngine->requestRenderForScreen();
    });

    connect(project, &Project::Project::zoomLevelFixedChanged, m_renderEngine, &RenderEngine::requestRenderForScreen);
    // Turning the fit on needs a render at the new zoom. Turning it off asks for nothing here,
    // since a fixed level announces itself through its own signal, connected just above.
    connect(project, &Project::Project::zoomToFitChanged, m_renderEngine, [this](bool shouldZoomToFit) {
        if (shouldZoomToFit)
            m_renderEngine->requestRenderForScreen();
    });
    connect(project, &Project::Project::renderChanged, m_renderEngine, &RenderEngine::requestRenderForScreen);

    QUndoStack *stack = project->undoStack();
    m_historyWindow->setStack(stack);
    connect(stack, &QUndoStack::canUndoChanged, m_form->undoButton, &QWidget::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, m_form->redoButton, &QWidget::setEnabled);
    // The stack reports only changes, so the buttons have to be set once by hand; otherwise they
    // would keep the state the project before left them in.
    m_form->undoButton->setEnabled(stack->canUndo());
    m_form->redoButton->setEnabled(stack->canRedo());
    // Both steps take the route through stepHistory, which refuses a step inside another. The
    // buttons, the menu actions and the history menus all use it; only the operation on the stack
    // differs.
    const auto undoStep = [this] { stepHistory([](QUndoStack *stack) { stack->undo(); }); };
    const auto redoStep = [this] { stepHistory([](QUndoStack *stack) { stack->redo(); }); };
    // The project is the context, so these connections end with it. With the window as context
    // they would pile up, and after three projects one press would step back three times.
    connect(m_form->undoButton, &QAbstractButton::released, project, undoStep);
    connect(m_form->redoButton, &QAbstractButton::released, project, redoStep);
    connect(m_form->undoButton, &LongPushButton::longReleased, project, [this] { showUndoMenu(); });
    connect(m_form->redoButton, &LongPushButton::longReleased, project, [this] { showRedoMenu(); });

    // The stack's own actions keep their texts and enabled states; their steps go through the window.
    QAction *undo = stack->createUndoAction(this, tr("Undo"));
    QAction *redo = stack->createRedoAction(this, tr("Redo"));
    // Qt connects a stack's action straight to the stack. That link is cut and the guarded step
    // put in its place; with both, one shortcut would undo two commands.
    disconnect(undo, &QAction::triggered, stack, nullptr);
    disconnect(redo, &QAction::triggered, stack, nullptr);
    connect(undo, &QAction::triggered, project, undoStep);
    connect(redo, &QAction::triggered, project, redoStep);
    // Rebinding replaces whatever the ids referred to before, so a lookup finds the action of this
    // project's stack.
    m_actionController->rebindAction(ActionController::Undo, undo, ActionController::Global);
    m_actionController->rebindAction(ActionController::Redo, redo, ActionController::Global);
    addAction(undo);
    addAction(redo);
    // The actions live as long as the project they serve.
    connect(project, &QObject::destroyed, undo, &QObject::deleteLater);
    connect(project, &QObject::destroyed, redo, &QObject::deleteLater);

    connect(project, &Project::Project::layersChanged, this, [this] { updateOutputActions(); });
    connect(project, &Project::Project::viewerModeChanged, this, &MainWindow::showViewerMode);
    // The tool in force is the project's own (select, for a new one), whatever the project before
    // used or the export tab set: the canvas acts with it and the buttons light it.
    m_savedViewerMode = project->viewerMode();
    // Set by hand because taking over a project changes no mode and sends no signal. On the export
    // tab the overlay is left alone: showBatchTab has put it into a mode of its own, which ends
    // when the edit tab returns.
    showViewerMode(project->viewerMode());
    if (m_form->tabWidget->currentIndex() == 0)
        m_form->viewer->overlay()->setViewerMode(project->viewerMode());
    connect(project, &Project::Project::zoomLevelFixedChanged, this, &MainWindow::updateZoomDisplay);
    connect(project, &Project::Project::zoomToFitChanged, this, &MainWindow::showZoomToFit);

    // A layer search belongs to the project it was typed for: every project shows all its layers.
    m_form->layerSearch->clear();
    m_form->layerListView->setProject(project);
    connect(m_form->layerListView, &LayerList::imageNotImported, project, [this](const QString &error) {
        showErrorModal(this, QStringLiteral("Import image failed"), error, QString());
    });
    connect(project, &Project::Project::layerSelectionChanged, this, &MainWindow::updateLayerControls);

    setPanelsProject(project);

    // The previous project's batcher may still be winding down a cancelled run: it goes later.
    if (m_batcher)
        m_batcher->deleteLater();
    // Deferred deletions happen in the order they were asked for, so the old batcher goes before
    // the exporter it was given.
    if (m_exporter)
        m_exporter->deleteLater();
    m_exporter = new Project::Export::Exporter();
    // A batcher is tied to one project and is made anew each time, together with its exporter. Its
    // signals drive the progress display from batchStarted through batchJobDone to batchCompleted
    // or batchCancelled.
    m_batcher = new Project::Export::Batcher(project, m_renderEngine, m_exporter);
    connect(m_batcher, &Project::Export::Batcher::processingStarted, this, &MainWindow::batchStarted);
    connect(m_batcher, &Project::Export::Batcher::jobProcessed, this, &MainWindow::batchJobDone);
    connect(m_batcher, &Project::Export::Batcher::processingCancelled, this, &MainWindow::batchCancelled);
    connect(m_batcher, &Project::Export::Batcher::processingCompleted, this, &MainWindow::batchCompleted);
    // The start button and the window both outlive the project, so the connection must be recorded
    // and cut; otherwise one click would call startBatch several times after a few projects. The
    // stop button refers to this batcher itself, not to whichever one m_batcher names later.
    m_projectConnections << connect(m_form->exportStartButton, &QAbstractButton::released, this, &MainWindow::startBatch);
    Project::Export::Batcher *batcher = m_batcher;
    m_projectConnections << connect(m_form->exportStopButton, &QAbstractButton::released, batcher,
                                    [batcher] { batcher->cancel(); });
    connect(project, &Project::Project::importFailed, this, &MainWindow::reportImportFailure);
}

// The last step of creating or opening a project: it brings the panels, the zoom display and the
// view menu into line with the project and the view state, then shows the edit page. openProject
// leaves the overlay on hold until this function has run.
void MainWindow::applyViewState(Project::Project *project, const QVariantMap &viewState)
{
    updateLayerControls();
    m_form->layerTool->setMode(project->layerToolHistogram() ? LayerTool::Histogram : LayerTool::None);
    m_form->viewer->setViewState(viewState);
    if (project->zoomToFit()) {
        // The viewer has just taken the fit zoom; a viewport of the size it had for the project
        // before announces no new one, so the button is named here.
        const QSignalBlocker blocker(m_actionController->boundAction(ActionController::ZoomFit, ActionController::Project));
        showZoomToFit(true);
    } else {
        updateZoomDisplay(project->zoomLevel());
    }
    // Sets a tick without reporting it. The values have just been read from the viewer, and a
    // signal would pass them back as if the user had chosen them. An id with nothing bound is
    // skipped.
    const auto check = [this](int id, bool checked) {
        if (QAction *action = m_actionController->boundAction(id, ActionController::Project)) {
            const QSignalBlocker blocker(action);
            action->setChecked(checked);
        }
    };
    Viewer *viewer = m_form->viewer;
    check(ActionController::HighlightWarnings, viewer->highlightWarningsEnabled());
    check(ActionController::ShadowWarnings, viewer->shadowWarningsEnabled());
    check(ActionController::GridCrosshair, viewer->crosshairGridEnabled());
    check(ActionController::GridThirds, viewer->ruleOfThirdsGridEnabled());
    // Each channel is set, not just the chosen one: with signals blocked the exclusive group does
    // not hear of the change and would not clear the entry ticked before.
    for (int mode = 0; mode <= Viewer::LuminanceChannel; ++mode)
        check(ActionController::ChannelAll + mode, viewer->viewMode() == mode);

    // The overlay may follow the project again from here, now that the zoom and the view state are
    // in place. It is reloaded at the very end, after the page is shown and the edit tab is back,
    // so it is built for the state the user will see.
    viewer->overlay()->acceptUpdates();
    showEditScreen();
    m_form->tabToggleButton->setChecked(false);
    viewer->overlay()->reloadProject();
}

// Decides the output commands in one place; it runs when the activities change, when layers come
// or go and when a page or tab is shown. All three need a project with layers and no batch
// running. Export and Print also wait for a running export or print, while "add to export list"
// does not, but is offered on the edit tab only.
void MainWindow::updateOutputActions()
{
    Project::Project *project = currentProject();
    const bool enabled = project && project->hasLayers() && !m_activity->batchRunning();
    // Export and Print wait for every file of an export or batch, and for a print's render.
    setOutputActionsEnabled(enabled && !m_activity->outputRunning());
    m_actionController->setActionEnabled(ActionController::AddToExportList,
                                         enabled && m_form->tabWidget->currentIndex() == 0, ActionController::Project);
}

void MainWindow::updateZoomDisplay(float zoomLevel)
{
    // The button names a step only when the level is exactly that step; a level between steps shows nothing.
    m_form->zoomButton->setText(Project::Project::zoomLevels().value(zoomLevel));
    // Stays null for a level between the steps. At 1.0 the entry for 100% is found and ticked; at
    // 0.8 nothing is found and each entry loses its tick. "Scale to fit" is in the same menu and
    // is cleared too, as the zoom is now a fixed one.
    QAction *step = nullptr;
    for (const auto &zoomId : mainWindowZoomIds()) {
        if (mainWindowSameZoom(zoomId.first, zoomLevel))
            step = m_actionController->boundAction(zoomId.second, ActionController::Project);
    }
    // Each entry is set by hand: with its signals blocked the exclusive group would not clear the others.
    for (QAction *action : m_zoomMenu->actions()) {
        const QSignalBlocker blocker(action);
        if (action->isCheckable())
            action->setChecked(action == step);
    }
}

void MainWindow::showZoomToFit(bool shouldZoomToFit)
{
    Project::Project *project = currentProject();
    if (!shouldZoomToFit || !project)
        return;
    const float zoom = project->zoomLevel();
    // The two decimals are dropped only when the factor itself is a whole number: 2.0 gives "200",
    // while 0.5 gives "50.00" and 0.3333 gives "33.33".
    const QString percentage = std::ceil(zoom) == zoom ? QString::number(double(zoom) * 100, 'f', 0)
                                                       : QString::number(double(zoom) * 100, 'f', 2);
    m_form->zoomButton->setText(QStringLiteral("Fit (") + percentage + QStringLiteral("%)"));
    // setChecked sends toggled but not triggered, and zoomToFit is connected to triggered, so
    // ticking the entry does not set the zoom again.
    m_actionController->boundAction(ActionController::ZoomFit, ActionController::Project)->setChecked(true);
}

// Render results -----------------------------------------------------------------------------------

bool MainWindow::renderInProgress()
{
    return m_activity->busy();
}

// Runs on each change of the tracker. An animation already turning is left alone, so a second
// activity that starts meanwhile does not set it back to its beginning.
void MainWindow::updateActivityIndicator()
{
    // Turns while anything renders or writes: one render's end is not the end of an export or batch
    // that still runs.
    if (!m_activity->busy())
        m_form->activityIndicator->stopAnimation();
    else if (!m_form->activityIndicator->isAnimating())
        m_form->activityIndicator->startAnimation();
}

void MainWindow::showScreenRenderResult(const RenderResultPtr &result)
{
    // Comes before the test for a result: a render that ended without one has ended all the same,
    // and the spinner would otherwise turn on.
    m_activity->setScreenRendering(false);
    if (!result)
        return;
    const auto figure = [](float value, const char *unit) {
        return QString::number(double(value), 'g', 6) + QLatin1String(unit);
    };
    // Bytes become megabytes of 1048576, so 536870912 is shown as "512MB". The render time is
    // turned from nanoseconds into milliseconds, and 6000 by 4000 pixels are shown as "24MP".
    m_form->renderMemoryUsedText->setText(figure(float(quint64(result->gpuMemoryUsage())) * (1.0f / 1048576.0f), "MB"));
    m_form->renderTimeText->setText(QStringLiteral("R:") + figure(float(result->timing().nanoseconds) * 1e-6f, "ms"));
    m_form->megapixelText->setText(figure(float(result->width() * result->height()) * 1e-6f, "MP"));

    // The messages are sorted by level before anything is shown, so that one render brings up one
    // box for all its errors instead of a box for each. Warnings go to the message bar at once, as
    // they do not stop the work.
    QStringList errors;
    bool outOfMemory = false;
    QStringList failedPrograms;
    for (const RenderMessage &message : result->messages()) {
        switch (message.level) {
        case RenderMessage::Warning:
            m_messageBar->showMessage(message.text);
            break;
        // In a screen result this level carries programs that failed to load. Their texts are not
        // shown; that there are any is enough to raise the box at the end, which refers the user
        // to the log.
        case RenderMessage::Info:
            failedPrograms.append(message.text);
            break;
        case RenderMessage::Error:
            // These two OpenCL error names mean that memory ran out on the device. One of them
            // among the errors is enough to replace the general error box with the one that
            // suggests a smaller canvas.
            outOfMemory = outOfMemory || message.text.contains(QStringLiteral("CL_OUT_OF_RESOURCES"))
                          || message.text.contains(QStringLiteral("CL_MEM_OBJECT_ALLOCATION_FAILURE"));
            LOG_CRITICAL("render") << message.text;
            errors.append(message.text);
            break;
        default:
            break;
        }
    }
    namePlaceholders(*result);
    if (outOfMemory) {
        showErrorModal(this, QStringLiteral("Insufficient graphics memory"),
                       QStringLiteral("Brelvo has run out of available graphics memory. Consider reducing the size of your "
                                      "canvas and using lower resolution images. See the <a href=\"%1\">hardware "
                                      "requirements</a> for details.").arg(mainWindowRequirementsUrl),
                       QString());
    } else if (!errors.isEmpty()) {
        // The log is off unless the user turned it on: the box itself says what went wrong.
        showErrorModal(this, QStringLiteral("GPU Error"),
                       QStringLiteral("GPU errors occurred:<br>%1<br>Consider saving your current project to prevent "
                                      "data loss.").arg(mainWindowReasonLines(errors)),
                       QString(), 5000);
    }
    // Independent of the boxes above: a render can fail for lack of memory and have programs that
    // did not load, and the user is then told both.
    if (!failedPrograms.isEmpty()) {
        showErrorModal(this, QStringLiteral("Program load failure"),
                       QStringLiteral("Some programs failed to load, see log for details. Please <a href=\"%1\">report "
                                      "this bug</a> to the developers.").arg(mainWindowSupportUrl),
                       QString(), 5000);
    }
}

void MainWindow::namePlaceholders(const RenderResult &result)
{
    // Every render that draws a placeholder says so again, and a render draws only what changed: each
    // picture is named once per opening, keyed by the picture. An unreadable one is named in the words its
    // asset's own error uses, and keyed by them, so that the two are one notice.
    for (const RenderPlaceholder &placeholder : result.placeholders()) {
        // A missing picture is keyed by its own name, not by the note shown, so the same picture
        // is not announced again if the wording of its note differs.
        if (placeholder.missing) {
            m_messageBar->showMessageOnce(placeholder.picture, placeholder.note());
        } else {
            const QString message = Project::AssetItemImage::unreadableMessage(placeholder.picture);
            m_messageBar->showMessageOnce(message, message);
        }
    }
}

void MainWindow::showCanvasSizeWarning(int requiredWidth, int requiredHeight)
{
    // Undo and redo replay the document and never ask; a Yes pushed inside a step would also delete the
    // command the stack is still carrying out.
    if (m_historyStepRunning) {
        LOG_WARNING("ui_main-window") << QStringLiteral("Canvas size question raised by an undo or redo, not asked");
        return;
    }
    // Undo and redo are refused while the question is open. A step taken under it would change the
    // document that the answer is about to change.
    const QScopedValueRollback<bool> historyBusy(m_historyBusy, true);
    // A picture larger than the device draws a canvas is offered the largest canvas of its proportions
    // that it draws, and fills it.
    const PictureCanvas canvas(QSize(requiredWidth, requiredHeight));
    // The box is a temporary that lives until the end of this statement; the answer is kept as the
    // button exec() returned.
    const int answer = mainWindowQuestion(this, tr("Canvas size mismatch"),
                                          tr("Do you want to resize the canvas to %1 x %2?")
                                              .arg(canvas.size().width())
                                              .arg(canvas.size().height()),
                                          QDialogButtonBox::Yes | QDialogButtonBox::No)
                           ->exec();
    // Asked for again after the question, since its event loop may have closed the project. A Yes
    // without a project has nothing left to resize.
    Project::Project *project = currentProject();
    if (answer == QDialogButtonBox::Yes && project) {
        // The canvas and the layer are changed through the undo stack, so the user can take the
        // answer back. The new size goes first, and the scale is then pushed for the layer whose
        // picture raised the question.
        project->undoStack()->push(
            new Project::Commands::CanvasSizeChange(project, canvas.size().width(), canvas.size().height(), false));
        canvas.pushLayerScales(project, {project->layerAskingForCanvas()});
    }
}

template <typename Step>
void MainWindow::stepHistory(Step step)
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    // Undoing can open dialogs, and their event loop accepts the shortcut again. A second step
    // inside the first would move the stack while it is still carrying out a command, so it is
    // refused and logged.
    if (m_historyBusy) {
        LOG_INFO("ui_main-window") << QStringLiteral("Undo or redo refused while another one or its question is under way");
        return;
    }
    // Two marks with different reach. m_historyBusy covers a step and also the canvas question,
    // and turns further steps away. m_historyStepRunning covers the step alone and tells
    // showCanvasSizeWarning that a replay raised the signal. Both go back to their old values on
    // return.
    const QScopedValueRollback<bool> historyBusy(m_historyBusy, true);
    const QScopedValueRollback<bool> stepRunning(m_historyStepRunning, true);
    step(project->undoStack());
}

// Warns when the device reports less than 4 GiB of memory and returns the amount in mebibytes
// either way.
int MainWindow::showMemoryRequirementsWarning()
{
    const quint64 memory = App::SystemInfo::openCLGlobalMemorySize();
    const int mebibytes = int(memory / 1048576);
    // 4294967296 bytes are exactly 4096 MiB and pass without a warning; one byte less brings it
    // up.
    if (memory >= 4294967296ull)
        return mebibytes;
    // Under one mebibyte, which includes a device that reports 0, a figure would say nothing, so
    // the text goes without one. 2147483648 bytes give "only 2048MB of".
    const QString amount = mebibytes <= 0 ? QStringLiteral("insuffcient") : QStringLiteral("only %1MB of").arg(mebibytes);
    const QString message =
        QStringLiteral("The graphics card in this computer has %1 video RAM available.\nYou may experience performance or "
                       "crashing issues.\nBrelvo Pro requires the following:").arg(amount)
        + QStringLiteral("\n\n - 2048MB (2GB) for projects with a canvas or images under 24 megapixels.\n - 4096MB (4GB) for "
                         "projects with a canvas or images over 24 megapixels.")
        + QStringLiteral("\n\nFor more information, check our requirements: ") + mainWindowRequirementsUrl + QStringLiteral(".");
    showErrorModal(this, QStringLiteral("Warning: You have less video memory than Brelvo supports"), message,
                   QStringLiteral("mimimum_specs_not_met"));
    return mebibytes;
}

void MainWindow::setOutputActionsEnabled(bool enabled)
{
    m_actionController->setActionEnabled(ActionController::Print, enabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Export, enabled, ActionController::Project);
}

void MainWindow::exportCanvas()
{
    exportCanvasWithPath(QString());
}

// Orders one export: checks that nothing else is being written, settles format and file name,
// stores the order and asks for the render. The rest happens in handleExportRenderResult when that
// render arrives. An empty path means that the user is asked for one.
void MainWindow::exportCanvasWithPath(const QString &filePath)
{
    Project::Project *project = currentProject();
    if (!m_renderEngine || !project)
        return;
    // One export at a time, and none while a batch runs.
    if (refuseWhileOutputRuns(QStringLiteral("exporting.")))
        return;
    // A project that has never been exported has no format yet, so the settings dialog comes
    // first. If it is left without choosing one, the export is dropped; the name dialog below
    // needs the format for its filter and extension.
    if (!project->exportFormat()) {
        auto *dialog = new ExportSettingsDialog(project, this);
        TransientWindow::makeWindowModal(dialog);
        dialog->exec();
        delete dialog;
        if (!project->exportFormat())
            return;
    }
    QString fileName = filePath;
    // The dialog starts from the project's own path with the document extension taken out, so the
    // export is offered beside the project and under its name.
    if (fileName.isEmpty()) {
        QString start = project->filePath();
        start.remove(App::documentExtension);
        const Project::Export::Format *format = project->exportFormat();
        fileName = SaveFileDialog::ask(this, tr("Export Location"), start, mainWindowExportFilter(*format),
                                       format->extension());
    }
    if (fileName.isEmpty())
        return;
    // The dialogs above run the event loop, in which another export or a batch may have started.
    if (refuseWhileOutputRuns(QStringLiteral("exporting.")))
        return;
    App::Settings::instance().setValue(QStringLiteral("project/exportDir"), QFileInfo(fileName).absolutePath(), App::Override);
    // The file is written as asked now: a change of the export settings, or an undo, while the
    // canvas renders applies to the next export.
    m_pendingExport = std::make_unique<PendingExport>();
    // Each export gets a fresh id, which travels with the render request and comes back in the
    // result. It is how a result is told from one that belongs to another request.
    m_pendingExport->id = QUuid::createUuid();
    m_pendingExport->path = fileName;
    m_pendingExport->format = Project::Export::Exporter::formatSettings(project->exportFormat());
    m_pendingExport->credits = Project::Export::Exporter::currentCredits();
    m_pendingExport->dotsPerInch = project->dpi();
    // Marked as running before the render is asked for, so the end of the output cannot arrive
    // before its beginning. From here until endOutput no other export, print or batch is accepted.
    m_activity->beginOutput(ActivityTracker::Output::Export);
    m_renderEngine->requestRenderForExport(m_pendingExport->id, project);
}

void MainWindow::handleExportRenderResult(const RenderResultPtr &result)
{
    // A result is taken only if an export is waiting and the ids agree. Anything else is left
    // alone, and the waiting order stays in place for its own result.
    if (!result || !m_pendingExport || result->requestId() != m_pendingExport->id)
        return;
    // Moving the order out empties m_pendingExport, so a result with the same id that came again
    // would find nothing waiting and be ignored.
    const std::unique_ptr<PendingExport> order = std::move(m_pendingExport);
    if (!result->hasFailures()) {
        // Writing goes on after this function has returned. The watcher tells the GUI thread when
        // the file is done, and the handler holds a copy of the result pointer, which keeps the
        // bitmap alive until then.
        auto *watcher = new QFutureWatcher<QList<QString>>(this);
        const QString fileName = QFileInfo(order->path).fileName();
        // The export's pixels belong to it until its file is written.
        connect(watcher, &QFutureWatcher<QList<QString>>::finished, this, [this, watcher, result, fileName] {
            // A file that could not be written is reported, never passed over as done.
            const QList<QString> errors = watcher->result();
            for (const QString &error : errors) {
                LOG_WARNING("ui_main-window") << QStringLiteral("Export failed:") << error;
                m_messageBar->showMessage(error);
            }
            // A file written with a placeholder in it is no silent success either.
            if (errors.isEmpty()) {
                for (const QString &note : result->placeholderNotes())
                    m_messageBar->showMessage(tr("Exported \"%1\". %2").arg(fileName, note));
            }
            watcher->deleteLater();
            // The pixels are given up before the output is declared ended, because the end lets
            // the next output start, which will need memory for a canvas of its own.
            result->releaseBitmap();
            m_activity->endOutput();
        });
        // The task is kept in a member so that the destructor can wait for it. Path, format,
        // credits and resolution all come from the order and not from the project, which may have
        // changed since.
        m_exportTask = m_exporter->exportImage(
            result->bitmap(), {result->workingProfile(), result->renderingIntent(), order->dotsPerInch}, order->path,
            order->format, Project::Export::MetadataWriter(), order->credits);
        // The future is set after the finished handler is connected, so even a task that is
        // already done is reported.
        watcher->setFuture(m_exportTask);
        return;
    }
    failOutputRender(result, QStringLiteral("Export failed"),
                     QStringLiteral("The canvas could not be rendered, so no file was written:"));
}

// The common end of an export or print whose canvas could not be rendered. The output is ended
// before the box is shown: otherwise the commands would stay locked for as long as the user leaves
// the box open.
void MainWindow::failOutputRender(const RenderResultPtr &result, const QString &title, const QString &outcome)
{
    const QStringList reasons = result->failureTexts();
    LOG_WARNING("ui_main-window") << title << reasons.join(QStringLiteral("; "));
    m_activity->endOutput();
    showErrorModal(this, title, outcome + QStringLiteral("<br>") + mainWindowReasonLines(reasons), QString());
}

// Asks for a render and returns; the print dialog appears when handlePrintRenderResult receives
// it. The checks come before beginOutput, so a refusal or a missing printer leaves no output
// marked as running.
void MainWindow::startPrint()
{
    if (refuseWhileOutputRuns(QStringLiteral("printing.")))
        return;
    if (!Project::Export::printersAvailable()) {
        showErrorModal(this, QStringLiteral("Print"),
                       QStringLiteral("There are no compatible printers detected on your computer. Please check your printer "
                                      "is connected and switched on."),
                       QString());
        return;
    }
    m_activity->beginOutput(ActivityTracker::Output::Print);
    // The id is stored before the request goes out, because the result is recognised by comparing
    // with it.
    m_pendingPrintId = QUuid::createUuid();
    m_renderEngine->requestRenderForPrint(m_pendingPrintId);
}

void MainWindow::handlePrintRenderResult(const RenderResultPtr &result)
{
    if (!result || result->requestId() != m_pendingPrintId)
        return;
    Project::Project *project = currentProject();
    // A render without failures is still useless if the project has gone or the bitmap is missing,
    // so those cases take the failure path at the end, which also ends the output.
    if (!result->hasFailures() && project && result->bitmap()) {
        // The render hands paper the canvas flattened over white, as it hands files without transparency.
        // The bitmap goes right after: converting it where it is spares a copy of the whole canvas.
        const QImage image = result->convertToSrgbImage(result->bitmap());
        // A print counts as an output only until its render has been turned into an image. It has
        // to end here, since queueWindowDialog can keep this function waiting until the user has
        // finished with the dialog.
        m_activity->endOutput();
        auto *dialog = new PrintSettingsDialog(QPixmap::fromImage(image), project, this);
        // The dialog has its own pixmap by now, so the bitmap of the full canvas is not kept in
        // memory while the user chooses print settings.
        result->releaseBitmap();
        // What is printed with a placeholder in it is said, as of a file exported with one.
        for (const QString &note : result->placeholderNotes())
            m_messageBar->showMessage(tr("To print: %1").arg(note));
        queueWindowDialog(QStringLiteral("print-settings"), dialog);
        return;
    }
    failOutputRender(result, QStringLiteral("Print failed"),
                     QStringLiteral("The canvas could not be rendered, so nothing was printed:"));
}

// Adding layers and importing images ---------------------------------------------------------------

void MainWindow::addLayer(Project::Layer *layer, int index)
{
    // Needs an open project and does not test for one; the callers have done so. The layer is
    // handed over with this call.
    currentProject()->pushLayerAdd(layer, index, false);
}

template <typename MakeLayer>
void MainWindow::addLayerAtSelection(const QString &logEntry, QWidget *button, MakeLayer makeLayer)
{
    // The shared part of the buttons that add a layer. The layer is made by the caller's function
    // only after a project has been found, so nothing is created without one, and it is inserted
    // at the place of the first selected layer.
    LOG_INFO("ui_main-window") << logEntry;
    Project::Project *project = currentProject();
    if (!project)
        return;
    addLayer(makeLayer(project), project->firstSelectedIndex(0));
    // A button that kept the focus would be pressed again by the next Space, adding another layer
    // instead of reaching the canvas.
    if (button->hasFocus())
        button->clearFocus();
}

void MainWindow::addTextLayer(const QString &text)
{
    addLayerAtSelection(QStringLiteral("addTextLayer()"), m_form->textButton,
                        [&text](Project::Project *project) { return new Project::TextLayer(text, project); });
}

void MainWindow::addTextLayer()
{
    addTextLayer(QStringLiteral("Text"));
}

void MainWindow::addSolidLayer()
{
    addLayerAtSelection(QStringLiteral("addSolidLayer()"), m_form->solidButton,
                        [](Project::Project *project) { return new Project::SolidLayer(project); });
}

void MainWindow::addAdjustmentLayer()
{
    addLayerAtSelection(QStringLiteral("addAdjustmentLayer()"), m_form->adjustmentButton,
                        [](Project::Project *project) { return new Project::AdjustmentLayer(project); });
}

void MainWindow::addImageLayer()
{
    LOG_INFO("ui_main-window") << QStringLiteral("addImageLayer()");
    // The menu is made for each click, so its folders and drives are those of the moment. exec()
    // returns when it has closed, with the chosen folder already handled through openDirectory;
    // the menu is deleted from the event loop afterwards.
    auto *menu = new ImageImportMenu(currentProject(), this);
    connect(menu, &ImageImportMenu::openDirectory, this, [this](const QString &path) { showOpenImageDialog(path); });
    menu->exec(m_form->imageButton->mapToGlobal(QPoint(0, m_form->imageButton->height())));
    menu->deleteLater();
}

void MainWindow::showOpenImageDialog()
{
    showOpenImageDialog(QString());
}

void MainWindow::showOpenImageDialog(const QString &directory)
{
    FileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const QString &extension : Project::AssetManager::supportedExtensions())
        patterns.append(QLatin1Char('*') + extension);
    dialog.setNameFilter(QStringLiteral("Supported types (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    // A remembered folder may have been deleted or be on a drive that is no longer there. The
    // dialog then opens at the Pictures folder.
    dialog.setDirectory(!directory.isEmpty() && QDir(directory).exists() ? directory : ImageImportMenu::picturesFolder());
    if (dialog.exec() != QDialog::Accepted)
        return;
    importSelectedImageFiles(dialog.selectedFiles());
    const QString folder = dialog.directory().absolutePath();
    // Any local folder is remembered; the dialog opens there next time.
    if (QDir::isAbsolutePath(folder) && !folder.startsWith(QStringLiteral("//")))
        App::Settings::instance().setValue(QStringLiteral("project/importDir"), folder, App::User);
}

void MainWindow::importSelectedImageFiles(const QStringList &fileList)
{
    Project::Project *project = currentProject();
    // Nothing to do without a project or files; below this line the list has at least one entry,
    // which the calls to first() depend on.
    if (!project || fileList.isEmpty())
        return;
    // An import asked for before a close began may run under the close's question, which runs the event
    // loop: its pictures would go into the project asked about.
    const QString pictures = fileList.size() < 2 ? QFileInfo(fileList.first()).fileName()
                                                 : QStringLiteral("%1 pictures").arg(fileList.size());
    if (refuseWhileClosing(QStringLiteral("importing ") + pictures + QLatin1Char('.')))
        return;
    // One file is read straight away and placed at the selection, which the index -1 asks for. Two
    // or more go to a dialog where they can be arranged together.
    if (fileList.size() < 2)
        importImageLayer(project, fileList.first(), -1);
    else
        queueWindowDialog(QStringLiteral("multi-import-import"), new MultiImageImportDialog(fileList, project, this));
}

void MainWindow::dropImage(const QString &filename)
{
    // Read once the drop is over: the picture takes a while, and the program it came from waits for the drop.
    QTimer::singleShot(0, this, [this, filename, project = QPointer<Project::Project>(currentProject()),
                                 dropHandled = KeysAtDrop::handlingGoesOn()] {
        // The picture belongs to the project it was dropped on. If another project has become
        // current before the event loop got here, the drop is forgotten. The captured handle ends
        // the handling of the drop when this function object is destroyed, also on that path.
        if (project && project == currentProject())
            importImageLayer(project, filename, 0);
    });
}

// A negative index places the layer at the first selected one; any other is limited to the number
// of layers, so 5 in a project of three layers becomes 3. The project is guarded, since reading
// the file may run the event loop, and the layer is added only if it still exists.
void MainWindow::importImageLayer(Project::Project *project, const QString &filename, int index)
{
    const QPointer<Project::Project> importing = project;
    Project::ImageLayer *layer = importedImageLayer(project, filename);
    if (layer && importing)
        importing->pushLayerAdd(layer, index < 0 ? importing->firstSelectedIndex(0) : qMin(index, importing->layerCount()), false);
}

// Reads one file and makes a layer that is not yet part of the project; the caller adds it or
// deletes it. Each refusal is reported to the user here, so a null result needs no further
// message.
Project::ImageLayer *MainWindow::importedImageLayer(Project::Project *project, const QString &filename)
{
    PictureImport import(project);
    const QList<Project::AssetItemPtr> assets = import.read({filename}, [](int) { return true; });
    for (const PictureImport::Refusal &refusal : import.refusals())
        reportImportFailure(refusal.reason, refusal.file);
    return assets.isEmpty() ? nullptr : new Project::ImageLayer(assets.first(), project);
}

void MainWindow::dropUrls(const QList<QUrl> &urls)
{
    if (!currentProject() || urls.isEmpty())
        return;
    QStringList files;
    for (const QUrl &url : urls)
        files.append(url.toLocalFile());
    // Several files go to the import dialog. A single file takes the short way below, after the
    // drop has ended.
    if (files.size() > 1) {
        queueWindowDialog(QStringLiteral("multi-image-import"), new MultiImageImportDialog(files, currentProject(), this));
        return;
    }
    // Read once the drop is over, as a dropped picture's data is.
    QTimer::singleShot(0, this, [this, files, project = QPointer<Project::Project>(currentProject()),
                                 dropHandled = KeysAtDrop::handlingGoesOn()] {
        if (project && project == currentProject())
            importSelectedImageFiles(files);
    });
}

// Replaces any box that is still open, so there is one at most. A maximum of 0 gives the range 0
// to 0, Qt's convention for work of unknown length; a counted import passes its number of
// pictures. The user cannot cancel from this box.
void MainWindow::openImportingDialog(const QString &title, const QString &message, int maximum)
{
    closeImportingDialog();
    m_importingDialog = new ProgressBox(this);
    m_importingDialog->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    m_importingDialog->setFixedWidth(300);
    m_importingDialog->setCancelable(false);
    m_importingDialog->setTitle(title);
    m_importingDialog->setMessage(message);
    m_importingDialog->setRange(0, maximum);
    m_importingDialog->setValue(0);
    m_importingDialog->open();
}

void MainWindow::closeImportingDialog()
{
    if (!m_importingDialog)
        return;
    // Hidden at once and deleted from the event loop, because the call may come from a signal
    // while the box is still in use. The pointer is cleared straight away, so later progress finds
    // no box instead of a dying one.
    m_importingDialog->hide();
    m_importingDialog->deleteLater();
    m_importingDialog = nullptr;
}

void MainWindow::showImportingDialog(const QString &filename, qlonglong filesize, const QString &type)
{
    if (filesize >= mainWindowLargeImportBytes)
        openImportingDialog(tr("Importing image"), tr("Processing %1 (%2)…").arg(filename, type), 0);
}

// Also ends a counted import: with the expected number at 0, loads that still arrive are treated
// as single ones.
void MainWindow::hideImportingDialog()
{
    m_importExpected = 0;
    closeImportingDialog();
}

// Begins a counted import. The three numbers are set before the box opens, and until the expected
// number is 0 again the other handlers count instead of opening boxes of their own.
void MainWindow::assetImportMultiple(int count)
{
    m_importExpected = count;
    m_importStarted = 0;
    m_importFinished = 0;
    openImportingDialog(tr("Importing images"), tr("Starting import…"), count);
}

void MainWindow::assetImportStarted(Project::AssetId, const QString &filename, qlonglong filesize, const QString &type)
{
    // In a counted import the box is already open and only its text changes: the second of three
    // pictures shows "Processing 2 of 3". The test for the box is needed because it may have been
    // closed in the meantime.
    if (m_importExpected > 0) {
        ++m_importStarted;
        if (m_importingDialog) {
            m_importingDialog->setMessage(tr("Processing %1 of %2…\n\n%3 (%4)")
                                              .arg(m_importStarted).arg(m_importExpected).arg(filename, type));
        }
        return;
    }
    showImportingDialog(filename, filesize, type);
}

// Moves the bar on and ends the counted import when all pictures have finished, or when one
// finishes after the last has started. Read one after another, three pictures end it at the third
// completion. A load outside a counted import simply closes the box its start may have opened.
void MainWindow::assetImportCompleted(Project::AssetId)
{
    if (m_importExpected > 0) {
        if (m_importingDialog)
            m_importingDialog->setValue(m_importStarted);
        ++m_importFinished;
        if (m_importStarted == m_importExpected || m_importFinished == m_importExpected) {
            m_importExpected = 0;
            closeImportingDialog();
        }
        return;
    }
    hideImportingDialog();
}

// A failed picture counts as done; otherwise the count would never be complete and the box would
// stay open.
void MainWindow::assetImportFailed(Project::AssetId assetId)
{
    assetImportCompleted(assetId);
}

void MainWindow::assetImportAlreadyLoaded(Project::AssetId assetId)
{
    // Other loads are counted as started by assetImportStarted. A picture that is already loaded
    // is counted here, so that the total still comes out right.
    if (m_importExpected > 0)
        ++m_importStarted;
    assetImportCompleted(assetId);
}

void MainWindow::reportImportFailure(const QString &error, const QString &filename)
{
    // Without a file name the error is shown as it stands; with one the message begins with it.
    // The progress box is closed as well, and a counted import ends with it.
    showErrorModal(this, QStringLiteral("Import image failed"),
                   filename.isEmpty() ? error : QStringLiteral("'%1' failed to import. %2").arg(filename, error), QString());
    hideImportingDialog();
}

void MainWindow::showRelinkDialog(const QList<Project::AssetItemPtr> &assets)
{
    queueWindowDialog(QStringLiteral("relink-images"), new RelinkImageDialog(assets, currentProject(), this));
}

void MainWindow::showMissingFontsDialog(const QList<QPair<QString, QString>> &layersAndFonts)
{
    queueWindowDialog(QStringLiteral("missing-fonts"), new MissingFontsDialog(layersAndFonts, this));
}

// Panels by layer and the edit commands ------------------------------------------------------------

void MainWindow::setPanelsProject(Project::Project *project)
{
    // Null is a valid argument and detaches the panels: updateLayerControls passes it after a
    // project has been closed, so that no panel keeps a pointer to it.
    m_form->contentWidget->setProject(project);
    m_form->masksWidget->setProject(project);
    m_form->effectsWidget->setProject(project);
    m_form->transformControlsWidget->setProject(project);
    m_form->textControlsWidget->setProject(project);
    m_form->outputWidget->setProject(project);
    m_form->metadataWidget->setProject(project);
    m_form->batchWidget->setProject(project);
}

// Brings the tool panels into line with the selection. They can show one layer, so with none or
// several selected they are emptied and hidden. It runs when the selection changes, when a project
// has been closed and as part of applyViewState.
void MainWindow::updateLayerControls()
{
    Project::Project *project = currentProject();
    const bool oneLayer = project && project->hasSelectedLayers() && project->selectedLayers().size() <= 1;
    // A control of the layer left behind goes with its panels' rows; its keys go to the list of layers
    // rather than to nothing, which the next activation would hand to the window's first button.
    keepKeysOnTheLayers(focusWidget());
    // Without a project oneLayer is false as well, so the branch below then empties and hides the
    // panels.
    if (!project)
        setPanelsProject(nullptr);
    if (!oneLayer) {
        m_form->contentWidget->updateSelectedLayer(nullptr);
        m_form->masksWidget->updateSelectedLayer(nullptr);
        m_form->effectsWidget->updateSelectedLayer(nullptr);
        m_form->transformControlsWidget->updateSelectedLayer(nullptr);
        m_form->textControlsWidget->updateSelectedLayer(nullptr);
        for (QWidget *panel : toolPanels())
            panel->hide();
        activatePanel(false, false);
        return;
    }
    // Painting is held back while the panels change one by one, so the user sees the finished
    // column rather than each step. The timer at the end switches it on again, so a new return
    // between the two would leave the window frozen.
    setUpdatesEnabled(false);
    activatePanel(true, true);
    Project::Layer *layer = project->firstSelectedLayer();
    const int type = layer->type();
    // Solid and adjustment layers have no contents to list. The masks, effects and transform
    // panels apply to all kinds of layer and are shown in any case.
    const bool hasContents = type == Project::Layer::Image || type == Project::Layer::Text;
    auto *textLayer = type == Project::Layer::Text ? qobject_cast<Project::TextLayer *>(layer) : nullptr;
    m_form->contentWidget->updateSelectedLayer(layer);
    m_form->contentWidget->setVisible(hasContents);
    m_form->masksWidget->updateSelectedLayer(layer);
    m_form->masksWidget->show();
    m_form->effectsWidget->updateSelectedLayer(layer);
    m_form->effectsWidget->show();
    m_form->transformControlsWidget->updateSelectedLayer(layer);
    m_form->transformControlsWidget->show();
    m_form->textControlsWidget->updateSelectedLayer(textLayer);
    m_form->textControlsWidget->setVisible(textLayer != nullptr);
    // Deactivating the panels deselects the layer's masks and effects: an answer to the user's
    // choice of another layer, not to a project opening with the selection it was saved with.
    if (!m_opening)
        deactivateToolPanels();
    // Painting starts again 10 ms later from the event loop, when the layout changes caused above
    // have had a chance to settle.
    QTimer::singleShot(10, this, [this] { setUpdatesEnabled(true); });
}

// Called while the old focus still stands, before the panels take in the new layer. Keys outside
// the tool panels are left where they are. The decision itself is queued, because only then is it
// known whether the focused row has survived; the guarded pointer reads null if it was deleted.
void MainWindow::keepKeysOnTheLayers(QWidget *keys)
{
    if (!inToolPanel(keys))
        return;
    // Rows of the panels may go only once this turn of the event loop ends.
    QMetaObject::invokeMethod(
        this,
        [this, keys = QPointer<QWidget>(keys)] {
            if (keys && keys->isVisibleTo(this))
                return;
            // Keys a panel gave a row of the new layer stay there.
            QWidget *now = focusWidget();
            if (now && now->isVisibleTo(this) && inToolPanel(now))
                return;
            m_form->layerListView->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

template <typename PanelAction, typename LayerAction>
void MainWindow::actOnActiveItems(PanelAction onPanel, LayerAction onLayers)
{
    // The panels are tried in a fixed order, masks, effects, outputs, and the layer list gets the
    // command when none of them is active. The panels have different types, so the callers pass
    // generic lambdas, and each panel has to offer the member they call.
    if (m_form->masksWidget->isActive())
        onPanel(*m_form->masksWidget);
    else if (m_form->effectsWidget->isActive())
        onPanel(*m_form->effectsWidget);
    else if (m_form->outputWidget->isActive())
        onPanel(*m_form->outputWidget);
    else
        onLayers();
}

void MainWindow::handleCopy()
{
    actOnActiveItems([](auto &panel) { panel.copyItems(); },
                     [this] { m_form->layerListView->copySelectedItems(); });
}

void MainWindow::handleCut()
{
    actOnActiveItems([](auto &panel) { panel.cutItems(); },
                     [this] { m_form->layerListView->cutSelectedItems(); });
}

void MainWindow::handleDelete()
{
    // The contents panel only deletes; it ranks after the masks panel.
    if (!m_form->masksWidget->isActive() && m_form->contentWidget->isActive()) {
        m_form->contentWidget->deleteItems();
        return;
    }
    actOnActiveItems([](auto &panel) { panel.deleteItems(); },
                     [this] { m_form->layerListView->deleteSelectedItems(); });
}

void MainWindow::handleDuplicate()
{
    actOnActiveItems([](auto &panel) { panel.duplicateItems(); },
                     [this] { m_form->layerListView->duplicateSelectedItems(); });
}

// Has to name every kind of data that handlePaste can use, since Paste is disabled for anything
// else. A clipboard without data gives false.
bool MainWindow::canPaste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    return data->hasImage() || data->hasUrls() || data->hasText()
           || data->hasFormat(QStringLiteral("application/com.tallux.brelvo.layer"))
           || data->hasFormat(QStringLiteral("application/com.tallux.brelvo.mask"))
           || data->hasFormat(QStringLiteral("application/com.tallux.brelvo.effect"))
           || data->hasFormat(QStringLiteral("application/com.tallux.brelvo.batch.output"));
}

void MainWindow::handlePaste()
{
    Project::Project *project = currentProject();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!project || !data)
        return;
    // The first kind that fits wins, and the order matters. File managers usually offer a copied
    // file both as an address and as text; taken as an address it becomes a picture layer, not a
    // text layer with a path in it. The program's own formats come last, so they are reached only
    // when none of the general kinds is present.
    if (data->hasUrls()) {
        const QPointer<Project::Project> pasting = project;
        // Each file is imported before the next is looked at, and an import may run the event
        // loop. The guarded pointer stops the rest if the project goes meanwhile.
        for (const QUrl &url : data->urls()) {
            if (pasting)
                importImageLayer(pasting, url.toLocalFile(), -1);
        }
    } else if (data->hasImage()) {
        const QVariant imageData = data->imageData();
        const QImage image = imageData.canConvert<QImage>() ? imageData.value<QImage>() : QImage();
        if (image.isNull()) {
            showError(this, tr("Failed to paste image data."));
            return;
        }
        // A second paste names a file of its own: the earlier layer keeps its image.
        const QString path = Project::ProjectFile::pastedImagePath(project->filesFolder(), QDateTime::currentDateTime());
        // The picture is written to the project's folder first, because layers are made from
        // files. If that fails no layer is added and the user is told.
        if (!image.save(path, "PNG")) {
            showErrorModal(this, QStringLiteral("Import image failed"), tr("Unable to save the pasted image."), QString());
            return;
        }
        dropImage(path);
    } else if (data->hasText()) {
        addTextLayer(data->text());
    } else if (data->hasFormat(QStringLiteral("application/com.tallux.brelvo.layer"))) {
        m_form->layerListView->pasteItems();
    } else if (data->hasFormat(QStringLiteral("application/com.tallux.brelvo.mask"))) {
        // A copied mask can belong to a layer or to an effect: with effects selected it is pasted
        // into them, otherwise into the layer's own masks.
        if (m_form->effectsWidget->hasSelectedItems())
            m_form->effectsWidget->pasteItems();
        else
            m_form->masksWidget->pasteItems();
    } else if (data->hasFormat(QStringLiteral("application/com.tallux.brelvo.effect"))) {
        m_form->effectsWidget->pasteItems();
    } else if (data->hasFormat(QStringLiteral("application/com.tallux.brelvo.batch.output"))) {
        // The tab is shown first, so the user sees where the output lands. The button is then set
        // with its signals blocked, as its toggled signal would run showBatchTab a second time.
        showBatchTab();
        const QSignalBlocker blocker(m_form->tabToggleButton);
        m_form->tabToggleButton->setChecked(true);
        m_form->outputWidget->pasteItems();
    }
}

// Lists the steps that can be undone or redone, nearest first; choosing one goes through all steps
// up to it. With five commands and the stack at 3, the undo menu lists commands 2, 1, 0 and goes
// to those positions; the redo menu lists 3 and 4 and goes to positions 4 and 5.
void MainWindow::showHistoryMenu(bool undo)
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    QUndoStack *stack = project->undoStack();
    QMenu menu(this);
    // Undoing a command goes back to the state before it; redoing one goes to the state after it.
    const auto addStep = [this, &menu, stack](int index, int targetIndex) {
        // An ampersand in a menu text marks a shortcut letter and vanishes. Doubling it keeps
        // names such as "Black & White" intact.
        connect(menu.addAction(stack->command(index)->actionText().replace(QLatin1Char('&'), QStringLiteral("&&"))),
                &QAction::triggered, stack,
                [this, targetIndex] { stepHistory([targetIndex](QUndoStack *stack) { stack->setIndex(targetIndex); }); });
    };
    if (undo) {
        for (int index = stack->index() - 1; index >= 0; --index)
            addStep(index, index);
    } else {
        for (int index = stack->index(); index < stack->count(); ++index)
            addStep(index, index + 1);
    }
    // The menu opens at the lower left corner of the button that was held, and exec() keeps it
    // alive on the stack until it closes.
    QWidget *button = undo ? static_cast<QWidget *>(m_form->undoButton) : static_cast<QWidget *>(m_form->redoButton);
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}

void MainWindow::showUndoMenu()
{
    showHistoryMenu(true);
}

void MainWindow::showRedoMenu()
{
    showHistoryMenu(false);
}

void MainWindow::addBatchItem()
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    queueWindowDialog(QStringLiteral("custom-export-item"), new CustomExportItemCreateDialog(project, this));
}

void MainWindow::showExportSettings()
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    queueWindowDialog(QStringLiteral("export-settings"), new ExportSettingsDialog(project, this));
}

// Secondary monitor --------------------------------------------------------------------------------

void MainWindow::showPreviewWindow()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showPreviewWindow()");
    if (!m_previewWindow) {
        // Made on first use and without a parent, so it can stand on another screen as a window of
        // its own; hidePreviewWindow or the destructor has to delete it. If the user merely closes
        // it, the object stays and is shown again next time with its connections in place.
        m_previewWindow = new PreviewWindow();
        m_previewWindow->setProject(currentProject());
        // The preview takes the keyboard when it opens: the key that opened it closes it from there too.
        if (QAction *secondMonitor =
                m_actionController->boundAction(ActionController::SecondaryMonitor, ActionController::Project))
            m_previewWindow->addAction(secondMonitor);
        // Covers the window being closed from its own side: the menu entry must lose its tick, or
        // the next click would try to hide a window that is already gone from the screen.
        connect(m_previewWindow, &QDialog::finished, this, [this] {
            if (QAction *action = m_actionController->boundAction(ActionController::SecondaryMonitor, ActionController::Project)) {
                const QSignalBlocker blocker(action);
                action->setChecked(false);
            }
        });
        connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, m_previewWindow, &PreviewWindow::updatePreview);
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    App::Settings &settings = App::Settings::instance();
    const QVariant geometry = settings.value(QStringLiteral("ui/previewWindowGeometry"));
    // With a single screen the preview opens as an ordinary window, whatever was saved, since full
    // screen would cover the program.
    if (screens.size() == 1) {
        m_previewWindow->show();
    } else if (!geometry.isValid() || geometry.isNull()) {
        QScreen *chosen = nullptr;
        for (QScreen *screen : screens) {
            if (screen == QGuiApplication::primaryScreen())
                continue;
            // Starts with the first screen that is not the main one and changes only to a later
            // one that is at least as wide and has a higher pixel ratio. After a 1920 wide screen
            // at ratio 1, one of 2560 at ratio 1 is passed over, while 2560 at ratio 2 is taken.
            if (!chosen || (screen->geometry().width() >= chosen->geometry().width()
                            && screen->devicePixelRatio() > chosen->devicePixelRatio()))
                chosen = screen;
        }
        if (chosen)
            m_previewWindow->placeOnScreen(chosen);
        m_previewWindow->showFullScreen();
    } else {
        // The geometry is restored before the window state, so that full screen or maximised
        // applies to the screen where the window was last.
        m_previewWindow->restoreWindowGeometry(geometry.toByteArray());
        if (settings.value(QStringLiteral("ui/previewWindowFullscreen")).toBool())
            m_previewWindow->showFullScreen();
        else if (settings.value(QStringLiteral("ui/previewWindowMaximised")).toBool())
            m_previewWindow->showMaximized();
        else
            m_previewWindow->show();
    }
    // A result that already exists fills the window at once. Only if there is none is a render
    // asked for, and it arrives through the connection made above.
    if (m_renderEngine->latestScreenResult())
        m_previewWindow->updatePreview(m_renderEngine->latestScreenResult());
    else
        m_renderEngine->requestRenderForScreen();
}

void MainWindow::hidePreviewWindow()
{
    if (!m_previewWindow)
        return;
    LOG_INFO("ui_main-window") << QStringLiteral("hidePreviewWindow()");
    // The steps run in this order because each needs the window intact: no more results, then its
    // place saved while it is still open, then close and delete. The cleared pointer makes
    // showPreviewWindow create a new one.
    disconnect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, m_previewWindow, &PreviewWindow::updatePreview);
    m_previewWindow->saveWindowState();
    m_previewWindow->close();
    delete m_previewWindow;
    m_previewWindow = nullptr;
}

// Batch run and export tab -------------------------------------------------------------------------

void MainWindow::updateBatchCount()
{
    if (m_batcher)
        m_form->exportCountLabel->setText(m_batcher->summary(m_form->batchWidget->contentExportMode() == BatchControls::ContentVariations));
}

void MainWindow::updateBatchOutputs()
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    // Batch mode (numbered files, the pattern locked) is for a project without content variations:
    // its item count is then no more than its image and text layers, each showing its one item. Solid
    // and adjustment layers hold no items, so they do not count, or a solid background would take the
    // file names from the variations of the layers above it.
    const QList<LayerPtr> layers = project->layers();
    // Three picture layers with one item each and a solid background give 3 content layers and 3
    // items, so batch mode is on. Give one of them a second item and there are 4 items against 3
    // layers: the project has variations, and batch mode goes off.
    const auto contentLayers = std::count_if(layers.begin(), layers.end(), [](LayerPtr layer) { return layer->isMulti(); });
    const bool batchMode = contentLayers >= project->itemCount();
    for (Project::Export::BatchOutput *output : project->batchOutputs())
        output->setBatchMode(batchMode);
}

// Turns the window into the export tab: the canvas becomes a plain picture to pan, the editing
// tools are disabled and the item count follows the project. showEditTab undoes these steps, so a
// change here usually needs its counterpart there.
void MainWindow::showBatchTab()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showBatchTab()");
    Project::Project *project = currentProject();
    m_form->viewer->overlay()->setViewerAndBatchMode(0, true);
    setEditFilterInstalled(false);
    // Has to be read before the project is set to pan further down; showEditTab gives this tool
    // back to the user.
    if (project)
        m_savedViewerMode = project->viewerMode();
    m_form->tabWidget->setCurrentIndex(1);
    deactivateToolPanels();
    updateBatchOutputs();
    m_form->metadataWidget->updateFromProject();
    m_form->batchWidget->updateContentVariations();
    updateBatchCount();
    if (project) {
        // An output added here, and a layer given or left with several items, sets the outputs' mode
        // like showing the tab does; the count follows every change of what a batch would export.
        m_batchCountConnections << connect(project, &Project::Project::layersChanged, this, &MainWindow::updateBatchOutputs);
        m_batchCountConnections << connect(project, &Project::Project::batchOutputsChanged, this, &MainWindow::updateBatchOutputs);
        // Slots run in the order they were connected. The outputs' mode is updated by the
        // connections above, so the count is taken when the mode is already right.
        m_batchCountConnections << connect(project, &Project::Project::layersChanged, this, &MainWindow::updateBatchCount);
        m_batchCountConnections << connect(project, &Project::Project::batchOutputsChanged, this, &MainWindow::updateBatchCount);
        m_batchCountConnections << connect(project, &Project::Project::batchItemsChanged, this, &MainWindow::updateBatchCount);
    }
    m_batchCountConnections << connect(m_form->batchWidget, &BatchControls::contentExportModeChanged, this,
                                       &MainWindow::updateBatchCount);
    // These commands act on the editing view, which this tab does not show. showEditTab enables
    // the view commands again by name, while "add to export list" comes back through
    // updateOutputActions.
    for (int id : {ActionController::AddToExportList, ActionController::HighlightWarnings, ActionController::ShadowWarnings,
                   ActionController::GridCrosshair, ActionController::GridThirds, ActionController::SecondaryMonitor})
        m_actionController->setActionEnabled(id, false, ActionController::Project);
    m_form->selectModeButton->setEnabled(false);
    m_form->panModeButton->setEnabled(false);
    m_form->viewButton->setEnabled(false);
    if (project)
        project->setViewerMode(0);
    // The tab shows the canvas plainly; the channel view and warnings the project keeps stay its own,
    // so looking at the tab changes nothing of the project.
    m_form->viewer->setPlainView(true);
    m_form->viewer->overlay()->setInteractive(false);
}

void MainWindow::showEditTab()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showEditTab()");
    Project::Project *project = currentProject();
    // The overlay leaves batch mode with the tool saved when the export tab was opened; the
    // project gets the same one further down, so the two agree.
    m_form->viewer->overlay()->setViewerAndBatchMode(m_savedViewerMode, false);
    setEditFilterInstalled(true);
    // Cut when the tab is left, since the count is not visible then. Kept, they would be doubled
    // the next time the tab is shown.
    for (const QMetaObject::Connection &connection : qAsConst(m_batchCountConnections))
        disconnect(connection);
    m_batchCountConnections.clear();
    // The page must be switched before updateOutputActions runs, because that function reads the
    // index to decide whether "add to export list" is offered.
    m_form->tabWidget->setCurrentIndex(0);
    m_form->outputWidget->deactivate();
    updateOutputActions();
    for (int id : {ActionController::HighlightWarnings, ActionController::ShadowWarnings, ActionController::GridCrosshair,
                   ActionController::GridThirds, ActionController::SecondaryMonitor})
        m_actionController->setActionEnabled(id, true, ActionController::Project);
    m_form->selectModeButton->setEnabled(true);
    m_form->panModeButton->setEnabled(true);
    if (project)
        project->setViewerMode(m_savedViewerMode);
    m_form->viewer->setPlainView(false);
    m_form->viewButton->setEnabled(true);
    m_form->viewer->overlay()->setInteractive(true);
}

void MainWindow::startBatch()
{
    if (!m_batcher)
        return;
    // A batch that cannot begin reports it by an exception, which must not travel on through Qt's
    // signal handling. It is caught here and its text, read as UTF-8, is shown to the user.
    try {
        m_batcher->process(m_form->batchWidget->contentExportMode() == BatchControls::ContentVariations);
    } catch (const Project::Export::BatchException &exception) {
        showErrorModal(this, QStringLiteral("Batch processing failed"), QString::fromUtf8(exception.what()), QString());
    }
}

void MainWindow::setBatchLockedActionsEnabled(bool enabled)
{
    // While a batch runs, the commands that would replace or close the project, add to it or
    // change its export settings are off. Paste comes back only if the clipboard holds something
    // usable. Export and Print are not listed, as updateOutputActions handles them through the
    // activity tracker.
    for (int id : {ActionController::New, ActionController::Open, ActionController::Quit, ActionController::ApplicationSettings})
        m_actionController->setActionEnabled(id, enabled, ActionController::Global);
    for (int id : {ActionController::Close, ActionController::Import, ActionController::ExportSettings})
        m_actionController->setActionEnabled(id, enabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Paste, enabled && canPaste(), ActionController::Project);
}

QList<QWidget *> MainWindow::batchGuardedButtons() const
{
    // The buttons that lead away from the export tab. They stay enabled during a batch but are
    // watched by the event filter, so a click or key on them asks whether to interrupt instead of
    // being ignored without explanation.
    return {m_form->homeScreenButton, m_form->projectButton, m_form->tabToggleButton};
}

void MainWindow::batchStarted(int jobCount)
{
    m_batchTimer.restart();
    // A count of 0 means that the number of images is not known beforehand. The bar then gets the
    // range 0 to 0, which Qt shows as a moving bar without a percentage, and the label counts
    // without a total.
    if (jobCount > 0) {
        m_form->exportProgressLabel->setText(tr("Exporting image 1 of %1").arg(jobCount));
        m_form->exportProgressBar->setRange(0, jobCount);
        m_form->exportProgressBar->setValue(0);
    } else {
        m_form->exportProgressLabel->setText(tr("Exporting image 1..."));
        m_form->exportProgressBar->setRange(0, 0);
    }
    m_form->exportScrollArea->setEnabled(false);
    setBatchLockedActionsEnabled(false);
    m_activity->setBatchRunning(true);
    // The filters are installed for the length of the run and taken off in endBatch, so at other
    // times these buttons cost nothing extra.
    for (QWidget *widget : batchGuardedButtons())
        widget->installEventFilter(this);
    m_form->exportControls->hide();
    m_form->exportProgress->show();
}

// Follows the two cases of batchStarted: with a known total both label and bar move on, without
// one only the label counts up.
void MainWindow::batchJobDone(int jobNo, int jobCount)
{
    if (jobCount > 0) {
        m_form->exportProgressLabel->setText(tr("Exporting image %1 of %2").arg(jobNo).arg(jobCount));
        // A new value repaints the bar at once, and a repaint at once composes the whole window with the
        // canvas: jobs that end together, as when every file of a run is already there, would each wait
        // for one. The bar shows its latest value with the window's next paint instead.
        m_form->exportProgressBar->setUpdatesEnabled(false);
        m_form->exportProgressBar->setValue(jobNo);
        m_form->exportProgressBar->setUpdatesEnabled(true);
    } else {
        m_form->exportProgressLabel->setText(tr("Exporting image %1...").arg(jobNo));
    }
}

void MainWindow::endBatch()
{
    // Undoes what batchStarted set up, for a finished run and a cancelled one alike. Clearing the
    // batch flag sends the tracker's signal, and through it Export and Print become available
    // again if the project allows them.
    m_form->exportProgress->hide();
    updateBatchCount();
    m_form->exportControls->show();
    m_form->exportScrollArea->setEnabled(true);
    setBatchLockedActionsEnabled(true);
    m_activity->setBatchRunning(false);
    for (QWidget *widget : batchGuardedButtons())
        widget->removeEventFilter(this);
}

void MainWindow::batchCancelled()
{
    endBatch();
}

void MainWindow::batchCompleted()
{
    // Read first, so that closing dialogs and restoring the controls do not count towards the time
    // reported.
    const quint64 elapsed = quint64(m_batchTimer.elapsed());
    // If the question whether to interrupt is still open, it has lost its meaning and is closed
    // without an answer.
    if (m_batchInterruptDialog && m_batchInterruptDialog->isVisible())
        closeBatchInterruptDialog();
    // The window is made usable before the report is queued, because queueing may not return until
    // the user has closed the report.
    endBatch();
    queueWindowDialog(QStringLiteral("batch-completed"), new BatchCompletedDialog(m_batcher, elapsed, this));
}

void MainWindow::closeBatchInterruptDialog()
{
    // Needs an open dialog: both callers have tested the pointer. Deletion is deferred because
    // exec() of that very dialog may still be on the call stack.
    m_batchInterruptDialog->close();
    m_batchInterruptDialog->deleteLater();
    m_batchInterruptDialog = nullptr;
}

int MainWindow::showBatchInterruptDialog()
{
    // A question still open from an earlier click is replaced, so there is one at most.
    if (m_batchInterruptDialog)
        closeBatchInterruptDialog();
    auto *dialog = new BatchInterruptDialog(this);
    m_batchInterruptDialog = dialog;
    TransientWindow::makeWindowModal(dialog);
    Project::Export::Batcher *batcher = m_batcher;
    // Accepting cancels the batcher this question was asked about. With the batcher as context,
    // the connection disappears if it is deleted while the dialog is open.
    connect(dialog, &QDialog::accepted, batcher, [batcher] { batcher->cancel(); });
    return dialog->exec();
}

// Secondary dialogs --------------------------------------------------------------------------------

void MainWindow::queueWindowDialog(const QString &key, QDialog *dialog)
{
    // The dialog belongs to the manager after this call and may already be shown, closed and
    // deleted when it returns. Callers therefore set up and connect a dialog completely beforehand
    // and do not touch it afterwards.
    TransientWindow::makeWindowModal(dialog);
    DialogManager::instance()->queueDialog(key, dialog);
}

void MainWindow::showAboutDialog()
{
    queueWindowDialog(QStringLiteral("about-dialog"), new AboutDialog(this));
}

void MainWindow::showCanvasSettings()
{
    if (!currentProject())
        return;
    auto *dialog = new CanvasSettingsDialog(currentProject(), this);
    // Has to be set before the dialog is queued, as it may run to its end inside that call.
    dialog->setAvailableGpuMemory(m_renderEngine->gpuMemoryBudget());
    queueWindowDialog(QStringLiteral("canvas-settings"), dialog);
}

void MainWindow::showDiagnosticsDialog()
{
    queueWindowDialog(QStringLiteral("diagnostics"), new DiagnosticsDialog(this));
}

void MainWindow::showLogDialog()
{
    queueWindowDialog(QStringLiteral("log"), new LogDialog(this));
}

void MainWindow::showOptions()
{
    // The options can be opened from the home screen too, where the project passed is null. Its
    // accepted signal is connected before it is queued, so that the changes are applied when the
    // user confirms.
    auto *dialog = new OptionsDialog(currentProject(), this);
    dialog->setAvailableGpuMemory(m_renderEngine->gpuMemoryBudget());
    connect(dialog, &QDialog::accepted, this, &MainWindow::optionsChanged);
    queueWindowDialog(QStringLiteral("options"), dialog);
}

void MainWindow::optionsChanged()
{
    m_form->appLogo->setPixmap(m_application->logo());
    const std::shared_ptr<App::ImageCache> cache = m_application->imageCache();
    App::Settings &settings = App::Settings::instance();
    // Both cache settings are compared with what the cache uses now, so confirming the options
    // without touching them leaves the cache alone.
    const qint64 maxSize = settings.value(QStringLiteral("cache/maxSize")).toLongLong();
    if (maxSize != cache->maxSize())
        cache->setMaxSize(maxSize);
    const QDir folder(settings.value(QStringLiteral("cache/dir")).toString());
    if (folder != cache->cacheDir())
        cache->setCacheDir(folder);
}

// Benchmark ----------------------------------------------------------------------------------------

void MainWindow::runBenchmark()
{
    // The benchmark works on six pictures of fixed names in the user's documents. All of them must
    // be there before it starts; if one is missing, the box lists the whole set of paths, so the
    // user can see what is expected.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Test Images/");
    const QStringList cases{QStringLiteral("8MP"),  QStringLiteral("12MP"), QStringLiteral("16MP"),
                            QStringLiteral("24MP"), QStringLiteral("36MP"), QStringLiteral("48MP")};
    QStringList files;
    bool complete = true;
    for (const QString &name : cases) {
        files.append(folder + name + QStringLiteral(".jpg"));
        complete = complete && QFileInfo::exists(files.last());
    }
    if (complete) {
        // Three rounds of six pictures make 18 runs.
        runBenchmarkCase(3, cases);
        return;
    }
    showErrorModal(this, QStringLiteral("Missing test images."),
                   QStringLiteral("Please ensure that the following files exist:\n") + files.join(QLatin1Char('\n')), QString());
}

void MainWindow::startBenchmarkProject()
{
    newProject();
    // The zoom is fixed at 100% so that the runs do not depend on the size of the window.
    currentProject()->setZoomLevelFixed(1.0f, true);
}

void MainWindow::runBenchmarkCase(int repeatEach, const QStringList &testCases)
{
    QStringList runs;
    // The rounds follow one another: all sizes from 8MP to 48MP, then all of them again, so the
    // runs of one size are spread over the whole benchmark instead of standing side by side.
    for (int repeat = 0; repeat < repeatEach; ++repeat)
        runs.append(testCases);
    startBenchmarkProject();
    runSingleBenchmark(runs, 0, {});
}

void MainWindow::runSingleBenchmark(const QStringList &testCase, int index, const QList<BenchmarkTestResult> &resultList)
{
    // A run the program quits in the middle of goes with the window.
    auto *benchmark = new Benchmark(resultList, this);
    // The benchmark learns of finished renders from the engine. The runs form a chain of
    // callbacks: this function starts one, finishBenchmarkCase closes its project, and
    // continueBenchmark starts the next with the results so far, so the event loop is free between
    // the steps.
    connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, benchmark, &Benchmark::renderFinished);
    auto *watcher = new QFutureWatcher<void>(this);
    // The application waits for its pool threads when it ends; the one waiting for this run must
    // not wait for ever (the start-up guard's quit, or the user's, comes in the middle of a run), and
    // it has stopped looking at the run before the window frees it.
    const QPointer<QFutureWatcher<void>> waiting(watcher);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, benchmark, [benchmark, waiting] {
        benchmark->stop();
        if (waiting)
            waiting->waitForFinished();
    });
    benchmark->start(currentProject(), testCase.at(index));
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, benchmark, index, testCase] {
        watcher->deleteLater();
        finishBenchmarkCase(benchmark, index, testCase);
    });
    // The waiting is done on a pool thread, because the renders are reported through the GUI
    // thread, which would otherwise be blocked. The handler is connected before the future is set,
    // so a very short run is noticed too.
    watcher->setFuture(QtConcurrent::run([benchmark] { benchmark->waitForFinished(); }));
}

void MainWindow::finishBenchmarkCase(Benchmark *benchmark, int index, const QStringList &testCase)
{
    // Copied before the project is closed, then handed from step to step, while the benchmark
    // object itself is deleted in continueBenchmark.
    const QList<BenchmarkTestResult> results = benchmark->results();
    closeProject(false);
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, benchmark, index, testCase, results] {
        watcher->deleteLater();
        continueBenchmark(benchmark, index, testCase, results);
    });
    // A pause of one second between closing one project and opening the next, spent on a pool
    // thread so that the window keeps answering.
    watcher->setFuture(QtConcurrent::run([] { QThread::sleep(1); }));
}

void MainWindow::continueBenchmark(Benchmark *benchmark, int index, const QStringList &testCase,
                                   const QList<BenchmarkTestResult> &results)
{
    // The engine outlives each run, so its link to this benchmark is cut before the object is
    // deleted. The results are safe in the list passed along.
    disconnect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, benchmark, &Benchmark::renderFinished);
    delete benchmark;
    // With 18 runs the index goes from 0 to 17; at 17 the test fails and the results are shown.
    if (index + 1 < testCase.size()) {
        startBenchmarkProject();
        runSingleBenchmark(testCase, index + 1, results);
        return;
    }
    const QString text = Benchmark::resultsText(results);
    if (m_application->benchmarkRequested()) {
        // A benchmark asked for on the command line leaves its figures on standard output.
        std::fputs(qPrintable(text), stdout);
        std::fflush(stdout);
        // Ends the program with code 0 half a second later, from the event loop, after the output
        // has been flushed.
        QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
        return;
    }
    auto *dialog = new BenchmarkResults(text, this);
    // Shown without blocking, so the dialog deletes itself when it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
