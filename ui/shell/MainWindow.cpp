// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"

#include "ui/shell/MainWindow.h"

#include "app/Application.h"
#include "app/Constants.h"
#include "app/Dpi.h"
#include "app/ImageCache.h"
#include "app/Log.h"
#include "app/ProjectCache.h"
#include "app/Settings.h"
#include "project/AdjustmentLayer.h"
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/commands/LayerAdd.h"
#include "project/export/Exporter.h"
#include "render/RenderEngine.h"
#include "render/export/Batcher.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/shell/MessageBar.h"
#include "ui/shell/ProjectList.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperNotifications.h"
#include "ui/widgets/ActionButton.h"
#include "ui/widgets/ActivityIndicator.h"
#include "ui/widgets/LongPushButton.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ProgressBox.h"
#include "ui/widgets/SearchInput.h"

#include <FreeImage.h>

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include <cmath>

namespace {

// The unsaved-changes question of the window's close event is asked once per process.
bool mainWindowCloseConfirmed = false;

constexpr int mainWindowLargeImportBytes = 4000000;
constexpr int mainWindowPleaseWaitMs = 2500;
constexpr int mainWindowThumbnailSize = 400;

// Roles of a clicked button as MessageDialog records them.
constexpr int mainWindowRoleNone = -1;
constexpr int mainWindowRoleReject = 1;

const QList<int> &mainWindowTemplateIds()
{
    static const QList<int> ids{2000, 2001, 2002, 2004, 2003, 2005, 2006, 3000, 3001, 3002,
                                3003, 4001, 4000, 5000, 5001, 5002, 5003, 5004, 6000, 6001};
    return ids;
}

QString mainWindowProjectFilter(const char *pattern)
{
    return QCoreApplication::translate("MainWindow", pattern).arg(App::applicationName, App::documentExtension);
}

QString mainWindowPicturesFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    return folders.isEmpty() ? QString() : folders.first();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_form(new MainWindowForm)
    , m_application(qobject_cast<App::Application *>(QCoreApplication::instance()))
{
    Q_INIT_RESOURCE(mainwindow);
    connect(m_application, &QGuiApplication::applicationStateChanged, this, &MainWindow::handleApplicationStateChange);
    m_actionController = m_application->actionController();
    const std::shared_ptr<StyleHelper> styleHelper = m_application->styleHelper();

    m_form->setupUi(this);
    installEventFilter(this);
    m_form->profilingInfo->hide();

    for (int id : mainWindowTemplateIds())
        m_canvasTemplates.append(Project::ProjectTemplate::forId(id));
    m_form->homeProjects->setTemplates(m_canvasTemplates);

    QPalette palette = QGuiApplication::palette();
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(Qt::transparent));
    QApplication::setPalette(palette);

    styleHelper->setDpiScale(windowScaleFactor(this));
    setStyleSheet(styleHelper->styleSheet());

    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this,
            [this] { setStyleSheet(m_application->styleHelper()->styleSheet()); });

    m_messageBar = new MessageBar(m_form->viewerContainer, this);

    createMenus();
    setWindowTitle(App::applicationName);
    m_form->appLogo->setPixmap(m_application->logo());

    connect(m_form->homeProjects, &ProjectList::newProject, this, [this] { newProject(); });
    connect(m_form->homeProjects, &ProjectList::newProjectFromTemplate, this,
            [this](const Project::ProjectTemplatePtr &projectTemplate) { newProject(projectTemplate); });
    connect(m_form->homeProjects, &ProjectList::openProjectDialog, this, &MainWindow::showOpenProjectDialog);
    connect(m_form->homeProjects, &ProjectList::openProject, this, &MainWindow::openProject);
    connect(m_form->homeScreenButton, &QAbstractButton::released, this, [this] { closeProject(true); });

    auto *closeAction = new QAction(this);
    m_actionController->bindAction(ActionController::Close, closeAction, ActionController::Project);
    connect(closeAction, &QAction::triggered, this, [this] { closeProject(true); });
    addAction(closeAction);

    m_form->exportCanvasButton->setAction(m_actionController->boundAction(ActionController::Export, ActionController::Project));
    m_form->printButton->setAction(m_actionController->boundAction(ActionController::Print, ActionController::Project));
    m_form->addToExportListButton->setAction(
        m_actionController->boundAction(ActionController::AddToExportList, ActionController::Project));

    connect(m_form->panModeButton, &QAbstractButton::toggled, this, &MainWindow::panModeToggled);
    connect(m_form->tabToggleButton, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            showBatchTab();
        else
            showEditTab();
    });

    updateLayout();
    connect(StyleHelperNotifications::instance(), &StyleHelperNotifications::updated, this, &MainWindow::updateLayout);

    m_form->layerSearch->setPlaceholderText(tr("Search layers"));
    connect(m_form->imageButton, &QAbstractButton::released, this, &MainWindow::addImageLayer);
    connect(m_form->solidButton, &QAbstractButton::released, this, &MainWindow::addSolidLayer);
    connect(m_form->textButton, &QAbstractButton::released, this, [this] { addTextLayer(QStringLiteral("Text")); });
    connect(m_form->adjustmentButton, &QAbstractButton::released, this, &MainWindow::addAdjustmentLayer);

    auto *insertTextAction = new QAction(this);
    m_actionController->bindAction(ActionController::Insert_Text, insertTextAction, ActionController::Layer);
    connect(insertTextAction, &QAction::triggered, this, [this] { addTextLayer(QStringLiteral("Text")); });
    addAction(insertTextAction);

    Project::AssetNotifications *notifications = Project::AssetNotifications::instance();
    connect(notifications, &Project::AssetNotifications::batchLoadQueued, this, &MainWindow::assetImportMultiple);
    connect(notifications, &Project::AssetNotifications::loadStarted, this, &MainWindow::assetImportStarted);
    connect(notifications, &Project::AssetNotifications::loadSuccess, this, &MainWindow::assetImportCompleted);
    connect(notifications, &Project::AssetNotifications::loadFailed, this, &MainWindow::assetImportFailed);
    connect(notifications, &Project::AssetNotifications::loadAlreadyDone, this, &MainWindow::assetImportAlreadyLoaded);
    connect(notifications, &Project::AssetNotifications::error, m_messageBar, &MessageBar::showMessage);
    connect(notifications, &Project::AssetNotifications::requestRender, this, [this] {
        m_renderEngine->requestRenderForScreen();
    });

    m_form->exportProgress->hide();
    m_form->toolsScrollArea->installEventFilter(this);

    m_initialProject = new Project::Project();
    m_renderEngine = new RenderEngine(m_initialProject);

    if (m_application->startupTestRequested()) {
        newProject();
        QTimer::singleShot(1000, [] {
            LOG_INFO("core_bootstrap") << QStringLiteral("Startup test successful, shutting down.");
            QCoreApplication::quit();
        });
    } else {
        showHomeScreen();
    }

    restoreWindowState();

    const QString cacheError = m_application->imageCache()->errorString();
    if (!cacheError.isEmpty())
        showErrorModalSimple(this, QStringLiteral("Image cache"), QStringLiteral("Image caching encountered an error: ") + cacheError);
}

MainWindow::~MainWindow()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_projectConnections))
        disconnect(connection);
    delete m_batcher;
    delete m_exporter;
    delete m_renderEngine;
    delete m_initialProject;
    delete m_form;
}

Project::Project *MainWindow::currentProject() const
{
    return m_application->currentProject();
}

// Menus --------------------------------------------------------------------------------------------

void MainWindow::createMenus()
{
    createProjectMenu();
    createZoomMenu();

    const auto windowAction = [this](const QString &text, int id, int group, auto handler) {
        auto *action = new QAction(text, this);
        m_actionController->bindAction(id, action, group);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    auto *addToExportList = new QAction(this);
    m_actionController->bindAction(ActionController::AddToExportList, addToExportList, ActionController::Project);
    windowAction(tr("Zoom in"), ActionController::ZoomIn, ActionController::Project, [this] {
        if (currentProject())
            currentProject()->zoomIn();
    });
    windowAction(tr("Zoom out"), ActionController::ZoomOut, ActionController::Project, [this] {
        if (currentProject())
            currentProject()->zoomOut();
    });
    QAction *timing = windowAction(tr("Show render timing"), ActionController::ShowRenderTiming, ActionController::Global,
                                   [this] { m_form->profilingInfo->setVisible(m_form->profilingInfo->isHidden()); });
    timing->setCheckable(true);
}

void MainWindow::createProjectMenu()
{
    m_projectMenu = new QMenu(this);
    m_projectMenu->setProperty("qaid", QStringLiteral("edit-page__project-menu__menu"));
    m_form->projectButton->setMenu(m_projectMenu);
    m_form->projectButton->showCaret();

    const auto menuAction = [this](const QString &text, int id, int group, auto handler) {
        QAction *action = m_projectMenu->addAction(text);
        m_actionController->bindAction(id, action, group);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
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
    menuAction(tr("Save"), ActionController::Save, ActionController::Project, [this] {
        if (currentProject() && currentProject()->modified())
            saveProject(false);
    });
    menuAction(tr("Save as"), ActionController::SaveAs, ActionController::Project, [this] { saveProject(true); });
    m_projectMenu->addSeparator();
    menuAction(tr("Import to project"), ActionController::Import, ActionController::Project, [this] {
        showOpenImageDialog(App::Settings::instance().value(QStringLiteral("project/importDir"), mainWindowPicturesFolder()).toString());
    });
    m_projectMenu->addSeparator();
    menuAction(tr("Quit"), ActionController::Quit, ActionController::Global, [this] {
        if (closeProject(true))
            QCoreApplication::quit();
    });
}

void MainWindow::createZoomMenu()
{
    m_zoomMenu = new QMenu(tr("Zoom"), this);
    m_zoomMenu->setProperty("qaid", QStringLiteral("edit-page__zoom-levels-menu"));
    m_form->zoomButton->setMenu(m_zoomMenu);
    m_form->zoomButton->showCaret();
    connect(m_form->zoomButton2, &QAbstractButton::released, m_form->zoomButton, &MenuButton::showMenu);

    static const QList<QPair<float, int>> zoomIds{
        {0.0625f, ActionController::Zoom6_25}, {0.125f, ActionController::Zoom12_5}, {0.25f, ActionController::Zoom25},
        {0.333f, ActionController::Zoom33_3},  {0.5f, ActionController::Zoom50},     {0.666f, ActionController::Zoom66_6},
        {0.75f, ActionController::Zoom75},     {1.0f, ActionController::Zoom100},    {2.0f, ActionController::Zoom200},
        {4.0f, ActionController::Zoom400},     {8.0f, ActionController::Zoom800},    {16.0f, ActionController::Zoom1600},
        {32.0f, ActionController::Zoom3200}};
    auto *group = new QActionGroup(m_zoomMenu);
    group->setExclusive(true);
    const QMap<float, QString> levels = Project::Project::zoomLevels();
    for (auto level = levels.cbegin(); level != levels.cend(); ++level) {
        if (level.key() == 0.0f)
            continue;
        QAction *action = m_zoomMenu->addAction(level.value());
        action->setCheckable(true);
        action->setData(QVariant::fromValue(level.key()));
        action->setShortcutVisibleInContextMenu(true);
        group->addAction(action);
        for (const auto &zoomId : zoomIds) {
            if (std::abs(zoomId.first - level.key()) * 100000 <= std::min(std::abs(zoomId.first), std::abs(level.key())))
                m_actionController->bindAction(zoomId.second, action, ActionController::Project);
        }
        addAction(action);
        connect(action, &QAction::triggered, this, [this, action] {
            if (currentProject())
                currentProject()->setZoomLevelFixed(action->data().toFloat(), true);
        });
    }
    m_zoomMenu->addSeparator();
    QAction *fit = m_zoomMenu->addAction(tr("Scale to fit"));
    fit->setCheckable(true);
    group->addAction(fit);
    m_actionController->bindAction(ActionController::ZoomFit, fit, ActionController::Project);
    fit->setShortcutVisibleInContextMenu(true);
    addAction(fit);
    connect(fit, &QAction::triggered, this, [this](bool checked) {
        if (currentProject())
            currentProject()->setZoomToFit(checked);
    });
}

void MainWindow::setZoomMenuEnabled(bool enabled)
{
    for (QAction *action : m_zoomMenu->actions())
        action->setEnabled(enabled);
}

// Screens, input and layout ------------------------------------------------------------------------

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
            QStringLiteral("contentWidget"), QStringLiteral("textControlsWidget"), QStringLiteral("masksWidget"),
            QStringLiteral("effectsWidget"), QStringLiteral("transformControlsWidget"), QStringLiteral("outputWidget"),
            QStringLiteral("metadataWidget"), QStringLiteral("batchWidget"), QStringLiteral("exportStartButton"),
            QStringLiteral("exportStopButton")};
}

void MainWindow::showEditScreen()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showEditScreen()");
    Project::Project *project = currentProject();
    const bool hasLayers = project && project->hasLayers();

    m_form->home->setEnabled(false);
    m_form->edit->setEnabled(true);
    m_form->pages->setCurrentIndex(1);
    m_messageBar->show();

    for (int group : {ActionController::Project, ActionController::Layer, ActionController::Mask,
                      ActionController::Effect, ActionController::Output})
        m_actionController->setGroupEnabled(group, true);
    m_actionController->setActionEnabled(ActionController::Cut, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Copy, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Paste, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Duplicate, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Delete, false, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Export, hasLayers, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::AddToExportList, hasLayers, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Print, hasLayers, ActionController::Project);
    setZoomMenuEnabled(true);
    setWindowTitle(project ? project->name() : QString());

    m_focusChain.clear();
    for (const QString &name : focusChainNames(true)) {
        if (auto *widget = findChild<QWidget *>(name))
            m_focusChain.append(widget);
    }
    m_form->selectModeButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showHomeScreen()
{
    LOG_INFO("ui_main-window") << QStringLiteral("showHomeScreen()");
    m_messageBar->hide();
    for (int group : {ActionController::Project, ActionController::Layer, ActionController::Mask,
                      ActionController::Effect, ActionController::Output})
        m_actionController->setGroupDisabled(group, true);
    setZoomMenuEnabled(false);
    m_form->edit->setEnabled(false);
    m_form->home->setEnabled(true);
    m_form->pages->setCurrentIndex(0);
    m_form->homeProjects->refreshProjects();

    m_focusChain.clear();
    for (const QString &name : focusChainNames(false)) {
        if (auto *widget = findChild<QWidget *>(name))
            m_focusChain.append(widget);
    }
    if (!m_focusChain.isEmpty())
        m_focusChain.first()->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::focusNextPrevChild(bool next)
{
    const int count = m_focusChain.size();
    int position = 0;
    if (QWidget *focus = QApplication::focusWidget()) {
        position = m_focusChain.indexOf(focus);
        if (position < 0 && focus->parentWidget()) {
            position = m_focusChain.indexOf(focus->parentWidget());
            if (position < 0 && focus->parentWidget()->parentWidget())
                position = m_focusChain.indexOf(focus->parentWidget()->parentWidget());
        }
    }
    const auto tryFocus = [this](int index) {
        QWidget *candidate = m_focusChain.at(index);
        if (!candidate->isVisible() || !candidate->isEnabled())
            return false;
        candidate->setFocus(Qt::OtherFocusReason);
        return true;
    };
    if (next) {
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

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Show) {
            const int screen = QApplication::desktop()->screenNumber(this);
            if (screen != m_lastScreenNumber) {
                m_lastScreenNumber = screen;
                QTimer::singleShot(50, this, &MainWindow::refreshDpi);
            }
        } else if (event->type() == QEvent::Hide) {
            m_lastScreenNumber = -1;
        }
    }

    if (m_form->pages->currentIndex() == 1 && !m_form->tabToggleButton->isChecked()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        const bool press = event->type() == QEvent::KeyPress;
        (press ? m_form->panModeButton : m_form->selectModeButton)->setChecked(true);
        if (currentProject())
            currentProject()->setViewerMode(press ? 0 : 1);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::refreshDpi()
{
    const std::shared_ptr<StyleHelper> styleHelper = m_application->styleHelper();
    styleHelper->setDpiScales(windowScaleFactor(m_form->appLogo), devicePixelRatioF());
    m_form->appLogo->setPixmap(m_application->logo());
}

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

void MainWindow::showEditTab()
{
    m_form->tabWidget->setCurrentIndex(0);
    updateOutputActions();
}

void MainWindow::showBatchTab()
{
    m_form->tabWidget->setCurrentIndex(1);
    updateOutputActions();
}

void MainWindow::updateLayerControls()
{
}

void MainWindow::panModeToggled(bool isToggled)
{
    if (currentProject())
        currentProject()->setViewerMode(isToggled ? 0 : 1);
}

// Project lifecycle --------------------------------------------------------------------------------

void MainWindow::newProject(const Project::ProjectTemplatePtr &projectTemplate)
{
    LOG_INFO("ui_main-window") << QStringLiteral("newProject()")
                               << (projectTemplate ? projectTemplate->label() : QStringLiteral("(no template)"));
    Project::Project *project = nullptr;
    if (projectTemplate) {
        project = new Project::Project(*projectTemplate);
    } else {
        App::Settings &settings = App::Settings::instance();
        const int width = settings.contains(QStringLiteral("canvas/defaultWidth"))
                              ? settings.value(QStringLiteral("canvas/defaultWidth")).toInt() : 0;
        const int height = settings.contains(QStringLiteral("canvas/defaultHeight"))
                               ? settings.value(QStringLiteral("canvas/defaultHeight")).toInt() : 0;
        project = width != 0 && height != 0 ? new Project::Project(QSize(width, height)) : new Project::Project();
    }
    m_thumbnailPending = false;
    m_form->layerSearch->clear();
    m_application->setCurrentProject(project);
    setProject(project);
    m_renderEngine->requestRenderForScreen();
    applyViewState(project, QVariantMap());
}

void MainWindow::newProject()
{
    newProject(Project::ProjectTemplatePtr());
}

bool MainWindow::openProject(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    m_thumbnailPending = false;
    m_opening = true;
    LOG_INFO("ui_main-window") << QStringLiteral("openProject()") << fileName;

    auto *project = new Project::Project();
    m_application->setCurrentProject(project);
    setProject(project);
    QVariantMap viewer;
    const bool opened = project->open(fileName, viewer);
    if (opened) {
        setWindowTitle(project->name());
        m_renderEngine->requestRenderForScreen();
        applyViewState(project, viewer);
        if (App::ProjectCache *cache = App::ProjectCache::shared())
            cache->scanForNewProjects();
    } else {
        showHomeScreen();
    }
    m_opening = false;
    return opened;
}

void MainWindow::closeAndOpenProject(const QString &filename)
{
    if (!m_opening && closeProject(true))
        openProject(filename);
}

bool MainWindow::openImage(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    LOG_INFO("ui_main-window") << QStringLiteral("openImage") << fileName;
    bool newlyMade = false;
    if (!currentProject()) {
        m_thumbnailPending = false;
        auto *project = new Project::Project();
        m_application->setCurrentProject(project);
        setProject(project);
        disconnect(project, &Project::Project::canvasSizeMismatch, this, &MainWindow::showCanvasSizeWarning);
        newlyMade = true;
    }
    showEditScreen();
    Project::Project *project = currentProject();
    try {
        const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(fileName), project);
        if (newlyMade)
            project->setCanvasSize(QSize(layer->contentWidth(), layer->contentHeight()), true);
        addLayer(layer, 0);
    } catch (const Project::AssetException &exception) {
        showErrorModal(this, QStringLiteral("Import image failed"), QString::fromUtf8(exception.what()), QString());
    }
    return true;
}

bool MainWindow::closeProject(bool askToSave)
{
    LOG_INFO("ui_main-window") << QStringLiteral("closeProject()");
    QString subject;
    if (m_exportInProgress)
        subject = QStringLiteral("An export");
    if (m_batchInProgress)
        subject = QStringLiteral("A batch");
    if (!subject.isEmpty()) {
        showErrorModal(this, QStringLiteral("Please wait"),
                       subject + QStringLiteral(" is still in progress. Please wait before ") + QStringLiteral("closing this project."),
                       QString(), mainWindowPleaseWaitMs);
        return false;
    }
    Project::Project *project = currentProject();
    if (askToSave && project && project->modified()) {
        const int role = showCloseProjectDialog();
        if (role == mainWindowRoleNone || role == mainWindowRoleReject)
            return false;
        // A cancelled save dialog or a failed write keeps the project open: its edits would be lost.
        if ((role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole) && !saveProject(false))
            return false;
    }
    m_renderEngine->freeGpuMemory(true);
    m_application->resetCurrentProject();
    setWindowTitle(App::applicationName);
    updateLayerControls();
    for (int id : {ActionController::Undo, ActionController::Redo}) {
        if (QAction *action = m_actionController->boundAction(id, ActionController::Global))
            removeAction(action);
        m_actionController->unbindAction(id, ActionController::Global);
    }
    showHomeScreen();
    return true;
}

int MainWindow::showCloseProjectDialog()
{
    auto *dialog = new MessageDialog(this);
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setTitle(tr("You have unsaved changes in your project"));
    dialog->setMessage(tr("Do you want to save your project first?"));
    dialog->setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    dialog->setPrimaryButton(QDialogButtonBox::Yes);
    dialog->exec();
    const int role = dialog->buttonRole();
    delete dialog;
    return role;
}

bool MainWindow::saveProject(bool saveAs)
{
    LOG_INFO("ui_main-window") << QStringLiteral("saveProject()") << saveAs;
    Project::Project *project = currentProject();
    if (!project)
        return false;
    QString path = project->filePath();
    if (saveAs || !QFileInfo::exists(path)) {
        path = QFileDialog::getSaveFileName(this, tr("Save project"), project->filePath(),
                                            mainWindowProjectFilter("%1 (*%2);;All Files (*)"));
    }
    if (path.isEmpty())
        return false;
    makeThumbnail();
    if (!project->save(path, QVariantMap()))
        return false;
    setWindowTitle(project->name());
    return true;
}

void MainWindow::makeThumbnail()
{
    Project::Project *project = currentProject();
    m_renderEngine->lockRender();
    const RenderResultPtr result = m_renderEngine->latestScreenResult();
    if (renderInProgress() || !result || result->hasMessages()) {
        m_thumbnailPending = true;
        m_renderEngine->unlockRender();
        return;
    }
    FIBITMAP *bitmap = result->copyBitmap();
    m_renderEngine->unlockRender();
    if (!bitmap) {
        m_thumbnailPending = true;
        return;
    }
    FIBITMAP *thumbnail = FreeImage_MakeThumbnail(bitmap, mainWindowThumbnailSize, TRUE);
    FreeImage_Unload(bitmap);
    if (!thumbnail) {
        m_thumbnailPending = true;
        return;
    }
    ColorManagement::convertBitmap(thumbnail, project->workspaceProfile(), project->renderingIntent(),
                                   FreeImage_GetImageType(thumbnail), ColorManagement::E_SRGB);
    FreeImage_FlipVertical(thumbnail);
    project->setThumbnail(QPixmap::fromImage(Project::AssetItemImage::bitmapToQImage(thumbnail)));
    FreeImage_Unload(thumbnail);
}

void MainWindow::showOpenProjectDialog()
{
    if (m_opening)
        return;
    App::Settings &settings = App::Settings::instance();
    const QString file = QFileDialog::getOpenFileName(this, tr("Load project"),
                                                      settings.value(QStringLiteral("project/openDir")).toString(),
                                                      mainWindowProjectFilter("%1 (*%2);;%1 Files (*%2)"));
    if (file.isEmpty() || !closeProject(true))
        return;
    openProject(file);
    settings.setValue(QStringLiteral("project/openDir"), QFileInfo(file).absolutePath(), App::User);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Export and batch tasks write through the engine and the project: the window may not go first.
    if (m_exportInProgress || m_batchInProgress) {
        showErrorModal(this, QStringLiteral("Please wait"),
                       QString(m_batchInProgress ? "A batch" : "An export")
                           + QStringLiteral(" is still in progress. Please wait before ") + QStringLiteral("closing this project."),
                       QString(), mainWindowPleaseWaitMs);
        event->ignore();
        return;
    }
    Project::Project *project = currentProject();
    if (!mainWindowCloseConfirmed && project && project->modified()) {
        const int role = showCloseProjectDialog();
        if (role == mainWindowRoleNone || role == mainWindowRoleReject) {
            event->ignore();
            return;
        }
        if ((role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole) && !saveProject(false)) {
            event->ignore();
            return;
        }
        event->accept();
        mainWindowCloseConfirmed = true;
    }
    saveWindowState();
    QMainWindow::closeEvent(event);
}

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
    if (!project)
        return;
    LOG_INFO("ui_main-window") << QStringLiteral("setProject()") << project->name();

    connect(project, &Project::Project::canvasSizeMismatch, this, &MainWindow::showCanvasSizeWarning);
    connect(project, &Project::Project::projectNotReadable, this, [this](const QString &filename, const QString &error) {
        showErrorModal(this, QStringLiteral("Project not loaded"),
                       QStringLiteral("Unable to open \"%1\". %2").arg(filename, error), QString());
    });
    connect(project, &Project::Project::projectNotWritable, this, [this](const QString &filename) {
        showErrorModal(this, QStringLiteral("Project not saved"), QStringLiteral("Unable to save file \"%1\".").arg(filename), QString());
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

    for (const QMetaObject::Connection &connection : qAsConst(m_projectConnections))
        disconnect(connection);
    m_projectConnections.clear();
    m_renderEngine->setProject(project);

    m_projectConnections << connect(m_renderEngine, &RenderEngine::screenRenderStarted, project, [this] {
        m_screenRenderInProgress = true;
    });
    m_projectConnections << connect(m_renderEngine, &RenderEngine::screenRenderStarted, m_form->activityIndicator,
                                    &ActivityIndicator::startAnimation);
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen, m_form->activityIndicator,
                                    &ActivityIndicator::stopAnimation);
    m_projectConnections << connect(m_renderEngine, &RenderEngine::finishedRenderingForScreen,
                                    [this](RenderResultPtr result) { showScreenRenderResult(result); });

    connect(project, &Project::Project::zoomLevelFixedChanged, m_renderEngine, &RenderEngine::requestRenderForScreen);
    connect(project, &Project::Project::zoomToFitChanged, m_renderEngine, [this](bool shouldZoomToFit) {
        if (shouldZoomToFit)
            m_renderEngine->requestRenderForScreen();
    });
    connect(project, &Project::Project::renderChanged, m_renderEngine, &RenderEngine::requestRenderForScreen);

    QUndoStack *stack = project->undoStack();
    connect(stack, &QUndoStack::canUndoChanged, m_form->undoButton, &QWidget::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, m_form->redoButton, &QWidget::setEnabled);
    m_form->undoButton->setEnabled(stack->canUndo());
    m_form->redoButton->setEnabled(stack->canRedo());
    connect(m_form->undoButton, &QAbstractButton::released, stack, &QUndoStack::undo);
    connect(m_form->redoButton, &QAbstractButton::released, stack, &QUndoStack::redo);

    QAction *undo = stack->createUndoAction(this, tr("Undo"));
    QAction *redo = stack->createRedoAction(this, tr("Redo"));
    m_actionController->rebindAction(ActionController::Undo, undo, ActionController::Global);
    m_actionController->rebindAction(ActionController::Redo, redo, ActionController::Global);
    addAction(undo);
    addAction(redo);
    // The actions live as long as the project they serve.
    connect(project, &QObject::destroyed, undo, &QObject::deleteLater);
    connect(project, &QObject::destroyed, redo, &QObject::deleteLater);

    connect(project, &Project::Project::layersChanged, this, [this] { updateOutputActions(); });
    connect(project, &Project::Project::viewerModeChanged, this, [this](int mode) {
        // The buttons show the mode without reporting it back as a new choice.
        const QSignalBlocker panBlocker(m_form->panModeButton);
        const QSignalBlocker selectBlocker(m_form->selectModeButton);
        if (mode == 0)
            m_form->panModeButton->setChecked(true);
        else if (mode == 1)
            m_form->selectModeButton->setChecked(true);
    });
    connect(project, &Project::Project::zoomLevelFixedChanged, this, &MainWindow::updateZoomDisplay);
    connect(project, &Project::Project::zoomToFitChanged, this, &MainWindow::showZoomToFit);
    connect(project, &Project::Project::layerSelectionChanged, this, &MainWindow::updateLayerControls);

    delete m_batcher;
    delete m_exporter;
    m_exporter = new Project::Export::Exporter();
    m_batcher = new Project::Export::Batcher(project, m_renderEngine, m_exporter);
    connect(project, &Project::Project::importFailed, this, &MainWindow::reportImportFailure);
}

void MainWindow::applyViewState(Project::Project *project, const QVariantMap &viewState)
{
    Q_UNUSED(viewState)
    updateLayerControls();
    if (project->zoomToFit()) {
        const QSignalBlocker blocker(m_actionController->boundAction(ActionController::ZoomFit, ActionController::Project));
        m_actionController->boundAction(ActionController::ZoomFit, ActionController::Project)->setChecked(true);
        m_form->zoomButton->setText(tr("Fit"));
    } else {
        updateZoomDisplay(project->zoomLevel());
    }
    showEditScreen();
    m_form->tabToggleButton->setChecked(false);
}

void MainWindow::updateOutputActions()
{
    Project::Project *project = currentProject();
    const bool enabled = project && project->hasLayers() && !m_batchInProgress;
    m_actionController->setActionEnabled(ActionController::Print, enabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::Export, enabled, ActionController::Project);
    m_actionController->setActionEnabled(ActionController::AddToExportList,
                                         enabled && m_form->tabWidget->currentIndex() == 0, ActionController::Project);
}

void MainWindow::updateZoomDisplay(float zoomLevel)
{
    for (QAction *action : m_zoomMenu->actions()) {
        if (!action->data().isValid() || action->data().toFloat() != zoomLevel)
            continue;
        const QSignalBlocker blocker(action);
        action->setChecked(true);
        m_form->zoomButton->setText(action->text());
    }
}

void MainWindow::showZoomToFit(bool shouldZoomToFit)
{
    Project::Project *project = currentProject();
    if (!shouldZoomToFit || !project)
        return;
    const float zoom = project->zoomLevel();
    const QString percentage = std::ceil(zoom) == zoom ? QString::number(double(zoom) * 100, 'f', 0)
                                                       : QString::number(double(zoom) * 100, 'f', 2);
    m_form->zoomButton->setText(QStringLiteral("Fit (") + percentage + QStringLiteral("%)"));
    m_actionController->boundAction(ActionController::ZoomFit, ActionController::Project)->setChecked(true);
}

// Render results -----------------------------------------------------------------------------------

bool MainWindow::renderInProgress()
{
    return m_screenRenderInProgress || m_exportInProgress || m_batchInProgress;
}

void MainWindow::showScreenRenderResult(const RenderResultPtr &result)
{
    m_screenRenderInProgress = false;
    if (m_thumbnailPending && result && !result->hasMessages()) {
        m_thumbnailPending = false;
        saveProject(false);
    }
}

void MainWindow::showCanvasSizeWarning(int requiredWidth, int requiredHeight)
{
    LOG_INFO("ui_main-window") << QStringLiteral("Canvas size mismatch") << requiredWidth << requiredHeight;
}

// Adding layers and importing images ---------------------------------------------------------------

void MainWindow::addLayer(Project::Layer *layer, int index)
{
    Project::Project *project = currentProject();
    project->undoStack()->push(new Project::Commands::LayerAdd(project, layer, index, false));
}

void MainWindow::addTextLayer(const QString &text)
{
    LOG_INFO("ui_main-window") << QStringLiteral("addTextLayer()");
    Project::Project *project = currentProject();
    if (!project)
        return;
    addLayer(new Project::TextLayer(text, project), project->firstSelectedIndex(0));
    if (m_form->textButton->hasFocus())
        m_form->textButton->clearFocus();
}

void MainWindow::addTextLayer()
{
    addTextLayer(QStringLiteral("Text"));
}

void MainWindow::addSolidLayer()
{
    LOG_INFO("ui_main-window") << QStringLiteral("addSolidLayer()");
    Project::Project *project = currentProject();
    if (!project)
        return;
    addLayer(new Project::SolidLayer(project), project->firstSelectedIndex(0));
    if (m_form->solidButton->hasFocus())
        m_form->solidButton->clearFocus();
}

void MainWindow::addAdjustmentLayer()
{
    LOG_INFO("ui_main-window") << QStringLiteral("addAdjustmentLayer()");
    Project::Project *project = currentProject();
    if (!project)
        return;
    addLayer(new Project::AdjustmentLayer(project), project->firstSelectedIndex(0));
    if (m_form->adjustmentButton->hasFocus())
        m_form->adjustmentButton->clearFocus();
}

void MainWindow::addImageLayer()
{
    LOG_INFO("ui_main-window") << QStringLiteral("addImageLayer()");
    showOpenImageDialog(App::Settings::instance().value(QStringLiteral("project/importDir"), mainWindowPicturesFolder()).toString());
}

void MainWindow::showOpenImageDialog()
{
    showOpenImageDialog(QString());
}

void MainWindow::showOpenImageDialog(const QString &directory)
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const QString &extension : Project::AssetManager::supportedExtensions())
        patterns.append(QLatin1Char('*') + extension);
    dialog.setNameFilter(QStringLiteral("Supported types (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog.setDirectory(!directory.isEmpty() && QDir(directory).exists() ? directory : mainWindowPicturesFolder());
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
    if (!project || fileList.isEmpty())
        return;
    // Each image becomes a layer of its own, the first file on top.
    for (auto file = fileList.crbegin(); file != fileList.crend(); ++file)
        project->addImageLayer(*file, false);
}

void MainWindow::dropImage(const QString &filename)
{
    Project::Project *project = currentProject();
    if (!project)
        return;
    try {
        const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
        addLayer(new Project::ImageLayer(assets->assetForFile(filename), project), 0);
    } catch (const Project::AssetException &exception) {
        showErrorModal(this, QStringLiteral("Import image failed"), QString::fromUtf8(exception.what()), QString());
    }
}

void MainWindow::dropUrls(const QList<QUrl> &urls)
{
    if (!currentProject() || urls.isEmpty())
        return;
    QStringList files;
    for (const QUrl &url : urls)
        files.append(url.toLocalFile());
    importSelectedImageFiles(files);
}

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
    m_importingDialog->hide();
    m_importingDialog->deleteLater();
    m_importingDialog = nullptr;
}

void MainWindow::showImportingDialog(const QString &filename, qlonglong filesize, const QString &type)
{
    if (filesize >= mainWindowLargeImportBytes)
        openImportingDialog(tr("Importing image"), tr("Processing %1 (%2)…").arg(filename, type), 0);
}

void MainWindow::hideImportingDialog()
{
    m_importExpected = 0;
    closeImportingDialog();
}

void MainWindow::assetImportMultiple(int count)
{
    m_importExpected = count;
    m_importStarted = 0;
    m_importFinished = 0;
    openImportingDialog(tr("Importing images"), tr("Starting import…"), count);
}

void MainWindow::assetImportStarted(Project::AssetId, const QString &filename, qlonglong filesize, const QString &type)
{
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

void MainWindow::assetImportFailed(Project::AssetId assetId)
{
    assetImportCompleted(assetId);
}

void MainWindow::assetImportAlreadyLoaded(Project::AssetId assetId)
{
    if (m_importExpected > 0)
        ++m_importStarted;
    assetImportCompleted(assetId);
}

void MainWindow::reportImportFailure(const QString &error, const QString &filename)
{
    showErrorModal(this, QStringLiteral("Import image failed"),
                   filename.isEmpty() ? error : QStringLiteral("'%1' failed to import. %2").arg(filename, error), QString());
    hideImportingDialog();
}

void MainWindow::showRelinkDialog(const QList<Project::AssetItemPtr> &assets)
{
    QStringList files;
    for (const Project::AssetItemPtr &asset : assets)
        files.append(asset->fileName());
    m_messageBar->showMessage(tr("Images not found: %1").arg(files.join(QStringLiteral(", "))));
}

void MainWindow::showMissingFontsDialog(const QList<QPair<QString, QString>> &layersAndFonts)
{
    QStringList fonts;
    for (const auto &layerAndFont : layersAndFonts)
        fonts.append(QStringLiteral("%1 (%2)").arg(layerAndFont.second, layerAndFont.first));
    m_messageBar->showMessage(tr("Fonts not found: %1").arg(fonts.join(QStringLiteral(", "))));
}
