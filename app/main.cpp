#include "app/Application.h"
#include "app/Constants.h"
#include "app/CrashHandler.h"
#include "app/Dpi.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/Utilities.h"
#include "automation/AutomationServer.h"
#include "automation/JsonClient.h"
#include "automation/OutputHolds.h"
#include "project/AssetItem.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/StoppableDecode.h"
#include "render/RenderEngine.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/EffectFactory.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/MessageDialog.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QMessageBox>
#include <QOpenGLTexture>
#include <QPixmapCache>
#include <QSurfaceFormat>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the work after the automation reply has gone out, in a later pass of the event loop.
void runLater(std::function<void()> work)
{
    QTimer::singleShot(0, std::move(work));
}

// Runs the opening or import once the reply has gone out; while the window closes its project, or itself,
// the request is refused with an answer saying so, as the window refuses it (MainWindow::closeUnderWay).
QtJson::JsonObject openLater(MainWindow *window, const QString &refusal, std::function<void()> open)
{
    if (window->closeUnderWay())
        return makeErrorResult(QStringLiteral("CloseUnderWay"), refusal);
    runLater(std::move(open));
    return QVariantMap();
}

QtJson::JsonObject openFileLater(MainWindow *window, const QVariantMap &arguments,
                                 const std::function<void(MainWindow *, const QString &)> &open)
{
    const QString path = arguments.value(QStringLiteral("path")).toString();
    return openLater(window, QStringLiteral("Not opened while the project closes: %1").arg(path),
                     [window, path, open] { open(window, path); });
}

void registerAutomationHandlers(MainWindow *window)
{
    registerCustomFunction(QStringLiteral("export_canvas"), [window](const QVariantMap &arguments) {
        const QString path = arguments.value(QStringLiteral("path")).toString();
        runLater([window, path] { window->exportCanvasWithPath(path); });
        return QVariantMap();
    });
    registerCustomFunction(QStringLiteral("import_image"), [window](const QVariantMap &arguments) {
        return openFileLater(window, arguments, [](MainWindow *opener, const QString &path) { opener->openImage(path); });
    });
    registerCustomFunction(QStringLiteral("open_project"), [window](const QVariantMap &arguments) {
        return openFileLater(window, arguments, [](MainWindow *opener, const QString &path) { opener->openProject(path); });
    });
    registerCustomFunction(QStringLiteral("import_multiple_image"), [window](const QVariantMap &arguments) {
        const QStringList images = arguments.value(QStringLiteral("images")).toStringList();
        return openLater(window,
                         QStringLiteral("Not imported while the project closes: %1").arg(images.join(QStringLiteral(", "))),
                         [window, images] { window->importSelectedImageFiles(images); });
    });
    registerCustomFunction(QStringLiteral("render_in_progress"), [window](const QVariantMap &) {
        return QVariantMap{{QStringLiteral("inProgress"), window->renderInProgress()}};
    });
    // Export and print results kept back and let go, and the render thread kept inside an output's render,
    // so a journey can overlap them with other steps. None of it stops the program for long: another
    // project, a close or the end lets go of everything, and a render or a result is kept a minute at most.
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(window->renderEngine());
    // Each result goes on by itself once "limitMs" (a minute without one) have passed; the reply names the
    // limit that applies.
    registerCustomFunction(QStringLiteral("hold_outputs"), [holds](const QVariantMap &arguments) {
        const int limitMs = holds->holdResults(arguments.value(QStringLiteral("count")).toInt(),
                                               arguments.value(QStringLiteral("limitMs"), RenderHold::longestHoldMs).toInt());
        return QVariantMap{{QStringLiteral("limitMs"), limitMs}};
    });
    // Without a count, every result kept back goes on and nothing more is held.
    registerCustomFunction(QStringLiteral("release_outputs"), [holds](const QVariantMap &arguments) {
        const int count = arguments.value(QStringLiteral("count"), -1).toInt();
        runLater([holds, count] { holds->releaseResults(count); });
        return QVariantMap();
    });
    registerCustomFunction(QStringLiteral("held_outputs"), [holds](const QVariantMap &) {
        return QVariantMap{{QStringLiteral("held"), holds->heldResults()}};
    });
    // The render goes on when let go, or once "limitMs" have passed; the reply names the limit that applies.
    registerCustomFunction(QStringLiteral("hold_output_render"), [holds](const QVariantMap &arguments) {
        const int limitMs = holds->holdNextRender(arguments.value(QStringLiteral("limitMs")).toInt());
        return QVariantMap{{QStringLiteral("limitMs"), limitMs}};
    });
    registerCustomFunction(QStringLiteral("release_output_render"), [holds](const QVariantMap &) {
        holds->releaseRender();
        return QVariantMap();
    });
    registerCustomFunction(QStringLiteral("held_output_render"), [holds](const QVariantMap &) {
        return QVariantMap{{QStringLiteral("held"), holds->renderHeld()}};
    });
    // The first screen render of the project set next, in which its pictures load, goes on when let go, or
    // once "limitMs" have passed; the reply names the limit that applies.
    registerCustomFunction(QStringLiteral("hold_project_render"), [holds](const QVariantMap &arguments) {
        const int limitMs = holds->holdNextProjectRender(arguments.value(QStringLiteral("limitMs")).toInt());
        return QVariantMap{{QStringLiteral("limitMs"), limitMs}};
    });
    registerCustomFunction(QStringLiteral("release_project_render"), [holds](const QVariantMap &) {
        holds->releaseProjectRender();
        return QVariantMap();
    });
    registerCustomFunction(QStringLiteral("held_project_render"), [holds](const QVariantMap &) {
        return QVariantMap{{QStringLiteral("held"), holds->projectRenderHeld()}};
    });
    // The next load of a picture's pixels goes on, once the window was told of it, when let go, or once
    // "limitMs" have passed; the reply names the limit that applies.
    registerCustomFunction(QStringLiteral("hold_picture_load"), [holds](const QVariantMap &arguments) {
        const int limitMs = holds->holdNextPictureLoad(arguments.value(QStringLiteral("limitMs")).toInt());
        return QVariantMap{{QStringLiteral("limitMs"), limitMs}};
    });
    registerCustomFunction(QStringLiteral("release_picture_load"), [holds](const QVariantMap &) {
        holds->releasePictureLoad();
        return QVariantMap();
    });
    registerCustomFunction(QStringLiteral("held_picture_load"), [holds](const QVariantMap &) {
        return QVariantMap{{QStringLiteral("held"), holds->pictureLoadHeld()}};
    });
    // The next read of a picture's thumbnail goes on when let go, or once "limitMs" have passed; the reply
    // names the limit that applies.
    registerCustomFunction(QStringLiteral("hold_picture_preview"), [holds](const QVariantMap &arguments) {
        const int limitMs = holds->holdNextPicturePreview(arguments.value(QStringLiteral("limitMs")).toInt());
        return QVariantMap{{QStringLiteral("limitMs"), limitMs}};
    });
    registerCustomFunction(QStringLiteral("release_picture_preview"), [holds](const QVariantMap &) {
        holds->releasePicturePreview();
        return QVariantMap();
    });
    registerCustomFunction(QStringLiteral("held_picture_preview"), [holds](const QVariantMap &) {
        return QVariantMap{{QStringLiteral("held"), holds->picturePreviewHeld()}};
    });
    // The current project's document as the project file holds it, as compact text; empty without a project.
    registerCustomFunction(QStringLiteral("project_document"), [](const QVariantMap &) {
        const Project::Project *project = qobject_cast<App::Application *>(QCoreApplication::instance())->currentProject();
        const QByteArray document = project ? QJsonDocument(project->toJson()).toJson(QJsonDocument::Compact) : QByteArray();
        return QVariantMap{{QStringLiteral("document"), QString::fromUtf8(document)}};
    });
}

} // namespace

int main(int argc, char *argv[])
{
    CLContext::startDrivers();

    // The web engine's remote debugging lets any local process drive its pages, so it is offered
    // to developers who ask for it, never on an ordinary run.
    if (qEnvironmentVariableIsSet("BRELVO_WEB_DEBUGGING"))
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(App::freeTcpPort()));
    qputenv("GPU_FORCE_64BIT_PTR", "1");

    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);

    qRegisterMetaType<Project::AssetId>("AssetId");
    RenderEngine::registerMetaTypes();
    qRegisterMetaType<unsigned int>("GLuint");
    qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>("std::shared_ptr<QOpenGLTexture>");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QPixmapCache::setCacheLimit(102400);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    enablePerMonitorDpiAwareness();

    App::Application application(argc, argv);

    const QString specification = CLContext::checkMinimumSpecification();
    if (!specification.isEmpty()) {
        LOG_CRITICAL_ALWAYS("core_bootstrap") << specification;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("OpenCL Error"), specification, QMessageBox::Close);
        box.exec();
        return 1;
    }

    App::startCrashHandler();
    App::LoggerThread::instance().setEnabled(
        App::Settings::instance().value(QStringLiteral("logging/enabled"), false).toBool());

    // Effects read from project files and the clipboard are made by the plug-in registry.
    Project::Layer::setEffectCreator([](const QString &effectId) { return EffectFactory::instance().create(effectId); });

    MainWindow window;
    // The server comes up before the start-up options are carried out, so that a client can also
    // answer a box that a start-up request raises before the window shows.
    if (qgetenv("TLTEST_ACTIVATION") == "activate") {
        startAutomationServer(false);
        const QHostAddress host = automationHostFromEnvironment();
        if (!host.isNull() && !host.isLoopback()) {
            LOG_WARNING("core_bootstrap") << QStringLiteral("The automation server listens beyond this machine on")
                                          << host.toString();
        }
        registerAutomationHandlers(&window);
    }
    QObject::connect(&application, &App::Application::projectOpenRequest, &window, &MainWindow::closeAndOpenProject,
                     Qt::QueuedConnection);
    QObject::connect(&application, &App::Application::imageOpenRequest, &window, &MainWindow::openImage,
                     Qt::QueuedConnection);
    QObject::connect(&application, &App::Application::nonExistingFileRequest, &application, [&window](const QString &path) {
        showErrorModal(&window, QStringLiteral("File not found"),
                       QStringLiteral("Unable to open the file ") + path + QStringLiteral(" as it does not exist."), QString());
    });
    QObject::connect(&application, &App::Application::badOpenRequest, &application, [&window](const QString &path) {
        showErrorModal(&window, QStringLiteral("File error"), QStringLiteral("Unable to open the file ") + path, QString());
    });
    QObject::connect(&application, &App::Application::newProjectRequest, &application, [&window] { window.newProject(); });
    // A picture still being decoded as the program ends (on the render thread, for an import or a thumbnail)
    // is not wanted any more: the threads that decode are waited for only until their next read of the file.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { Project::StoppableDecode::stopAll(); });
    application.processStartupOptions();

    LOG_INFO("core_bootstrap") << QStringLiteral("Program started, version: %1 (%2)")
                                      .arg(App::applicationVersion, App::buildRevision);
    window.show();

    return application.exec();
}
