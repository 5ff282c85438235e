// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"

#include "app/Application.h"

#include "app/Constants.h"
#include "app/ImageCache.h"
#include "app/Log.h"
#include "app/ProjectCache.h"
#include "app/Settings.h"
#include "project/AssetManager.h"
#include "project/Project.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/ModalKeyboardFocus.h"
#include "ui/shell/StyleHelper.h"
#include "ui/shell/StyleHelperProxyStyle.h"
#include "ui/shell/ValueFinishTracker.h"
#include "ui/widgets/ApplicationLogo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace App {

// The services are built in order of need: the image cache before the project cache that is handed
// it, and the style helper before the proxy style. The command line is dealt with before any of
// them exists, because parsing can end the process from inside the call.
Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The parser's version output reads the name and version from the application object, so they
    // are set before it runs.
    setOrganizationName(App::organizationName);
    setOrganizationDomain(App::organizationDomain);
    setApplicationName(App::applicationName);
    setApplicationVersion(App::applicationVersion);

    const QStringList arguments = QCoreApplication::arguments();
    QCommandLineParser parser;
    parser.setApplicationDescription(App::applicationName);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption fileOption({QStringLiteral("f"), QStringLiteral("file")},
                                        QStringLiteral("Open project or image file"), QStringLiteral("file"));
    const QCommandLineOption newOption({QStringLiteral("n"), QStringLiteral("new")},
                                       QStringLiteral("Create blank project and start editing"));
    const QCommandLineOption benchmarkOption({QStringLiteral("b"), QStringLiteral("benchmark")},
                                             QStringLiteral("Launches and runs a benchmark"));
    const QCommandLineOption startupTestOption(QStringLiteral("test-startup"),
                                               QStringLiteral("Run the startup test on the application"));
    parser.addOption(fileOption);
    parser.addOption(newOption);
    parser.addOption(benchmarkOption);
    parser.addOption(startupTestOption);
    parser.process(arguments);

    m_file = parser.value(fileOption);
    // A single bare argument counts as the file. One path after the program name makes two
    // arguments and is taken; two paths make three, and neither is.
    if (m_file.isEmpty() && arguments.size() == 2)
        m_file = arguments.last();
    m_newProject = parser.isSet(newOption);
    m_startupTest = parser.isSet(startupTestOption);
    m_benchmark = parser.isSet(benchmarkOption);

    m_valueFinishes = new ValueFinishTracker(this);
    new ModalKeyboardFocus(this);
    m_actionController = std::make_shared<ActionController>();
    ActionController::setShared(m_actionController);
    m_imageCache = std::make_shared<ImageCache>();
    ImageCache::setShared(m_imageCache);
    ProjectCacheWorker::FileReaders readers;
    readers.isCompatibleFile = &Project::Project::isCompatibleFile;
    readers.readThumbnail = &Project::Project::readThumbnail;
    // Held by plain pointer because the destructor deletes it only if its work has stopped in
    // time.
    m_projectCache = new ProjectCache(readers, m_imageCache);
    ProjectCache::setShared(m_projectCache);
    m_styleHelper = std::make_shared<StyleHelper>(QStringLiteral(":/stylesheet/stylesheet.qss"));
    StyleHelper::setShared(m_styleHelper);

    // The application takes ownership of the style object, so it is not deleted here.
    setStyle(new StyleHelperProxyStyle(m_styleHelper));
    for (Qt::UIEffect effect : {Qt::UI_General, Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                                Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        setEffectEnabled(effect, false);
}

Application::~Application()
{
    // Queued image work is finished first, while every service is still in place.
    m_imageCache->waitForWorker();
    ImageCache::setShared(nullptr);
    ProjectCache::setShared(nullptr);
    // A write of the project index in progress is let finish, within a bound: a hung disk must not
    // keep the program from ending.
    if (m_projectCache->stopAndWait(projectCacheStopMilliseconds)) {
        // Deleted only once it has stopped. Otherwise the object is deliberately left allocated,
        // since its running work may still use it.
        delete m_projectCache;
    } else {
        LOG_WARNING("core_bootstrap") << QStringLiteral("Project cache still busy at exit, left running");
    }
    m_projectCache = nullptr;
    // The project goes before the style helper, image cache and action controller members are
    // released, so its destructor still runs with them alive.
    delete m_currentProject;
    m_currentProject = nullptr;

    StyleHelper::setShared(nullptr);
    m_styleHelper.reset();
    m_imageCache.reset();
    ActionController::setShared(nullptr);
    m_actionController.reset();
}

// Null is accepted and leaves no project open. The project passed must not be the current one,
// which is deleted first.
void Application::setCurrentProject(Project::Project *project)
{
    if (m_currentProject) {
        LOG_INFO("core_bootstrap") << QStringLiteral("Reset current project");
        delete m_currentProject;
        // Cleared at once, so that code asking for the current project before the new one is
        // assigned finds null and not a deleted object.
        m_currentProject = nullptr;
    }
    // One project's creator, copyright and export folder must not be written into the next one;
    // the new project imports its own overrides when it is opened.
    Settings::instance().clearOverrides();
    LOG_INFO("core_bootstrap") << QStringLiteral("setCurrentProject()") << (project ? project->name() : QString());
    m_currentProject = project;
}

// Unlike setCurrentProject(nullptr), this does nothing when no project is open, so the settings
// overrides then stay as they are.
void Application::resetCurrentProject()
{
    if (!m_currentProject)
        return;
    LOG_INFO("core_bootstrap") << QStringLiteral("Reset current project");
    delete m_currentProject;
    m_currentProject = nullptr;
    Settings::instance().clearOverrides();
}

// At most one request goes out, in the order startup test, new project, benchmark, file. With both
// the new and file options given, the file is not opened.
void Application::processStartupOptions()
{
    if (m_startupTest) {
        // The mode is set before a request is emitted, so a receiver can already read it.
        setProperty("mode", QStringLiteral("startupTest"));
        LOG_INFO("core_bootstrap") << QStringLiteral("Running in startup test mode.");
        return;
    }
    setProperty("mode", QStringLiteral("normal"));
    if (m_newProject) {
        emit newProjectRequest();
    } else if (m_benchmark) {
        // A time limit of 300000 ms, five minutes: if the event loop is still running then, the
        // process ends with exit code 1.
        QTimer::singleShot(300000, [] { QCoreApplication::exit(1); });
        emit benchmarkRequest();
    } else if (!m_file.isEmpty()) {
        openFile(m_file);
    }
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Events can arrive during construction, before the tracker is made; they are passed straight
    // on.
    if (!m_valueFinishes)
        return QApplication::notify(receiver, event);
    m_valueFinishes->eventComing(receiver, event);
    const bool result = QApplication::notify(receiver, event);
    // Delivery may have destroyed the receiver, as a deferred delete does, so this call cannot
    // count on a living object.
    m_valueFinishes->eventDelivered(receiver, event);
    return result;
}

// Exactly one signal is emitted for each call. Existence is tested first, then the project
// extension, then the image formats.
void Application::openFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    // The constant starts with a dot while suffix() has none, hence mid(1) in the comparison
    // below. Lower-casing the suffix lets upper-case extensions match as well.
    if (!info.exists()) {
        emit nonExistingFileRequest(filePath);
    } else if (info.suffix().toLower() == documentExtension.mid(1)) {
        LOG_INFO("core_bootstrap") << QStringLiteral("loading project ") << filePath;
        emit projectOpenRequest(filePath);
    } else if (Project::AssetManager::isSupportedFile(filePath)) {
        LOG_INFO("core_bootstrap") << QStringLiteral("loading image ") << filePath;
        emit imageOpenRequest(filePath);
    } else {
        LOG_INFO("core_bootstrap") << QStringLiteral("error loading ") << filePath
                                   << QStringLiteral("file extension not supported");
        emit badOpenRequest(filePath);
    }
}

// A DPI scale of 1.25 rounds up to 2, which is used at a device pixel ratio of 1; a ratio of 3
// would win over it.
QPixmap Application::logo() const
{
    // The logo keeps its logical size, so a screen of higher density than the DPI scale asks for still
    // gets a rendition sharp at its own pixel density.
    return applicationLogo(std::max(std::ceil(m_styleHelper->dpiScale()), m_styleHelper->devicePixelRatio()));
}

// Defined here because the conversion to QObject needs the full Project class, which the header
// only declares.
QObject *Application::currentProjectObject() const
{
    return m_currentProject;
}

} // namespace App
