#include "app/Application.h"
#include "app/Constants.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "project/Layer.h"
#include "render/plugin-host/EffectFactory.h"

#include <QCoreApplication>
#include <QPixmapCache>

#include <cstdio>

namespace {

void mainReport(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

// Until the main window exists the program parses its command line and checks the file it names,
// then says what it could not do and ends; it never shows an empty window.
int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QPixmapCache::setCacheLimit(102400);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

    App::Application application(argc, argv);

    App::LoggerThread::instance().setEnabled(
        App::Settings::instance().value(QStringLiteral("logging/enabled"), false).toBool());

    // Effects read from project files and the clipboard are made by the plug-in registry.
    Project::Layer::setEffectCreator([](const QString &effectId) { return EffectFactory::instance().create(effectId); });

    // A plain start has nothing to show yet and ends normally; a request that cannot be met ends with 1.
    QString unmetRequest;
    QObject::connect(&application, &App::Application::nonExistingFileRequest, [&](const QString &path) {
        unmetRequest = QStringLiteral("Unable to open the file ") + path + QStringLiteral(" as it does not exist.");
    });
    QObject::connect(&application, &App::Application::badOpenRequest, [&](const QString &path) {
        unmetRequest = QStringLiteral("Unable to open the file ") + path;
    });
    QObject::connect(&application, &App::Application::projectOpenRequest, [&](const QString &path) {
        unmetRequest = QStringLiteral("No main window in this build: cannot open the project ") + path;
    });
    QObject::connect(&application, &App::Application::imageOpenRequest, [&](const QString &path) {
        unmetRequest = QStringLiteral("No main window in this build: cannot open the image ") + path;
    });
    QObject::connect(&application, &App::Application::newProjectRequest, [&] {
        unmetRequest = QStringLiteral("No main window in this build: cannot create a project.");
    });
    QObject::connect(&application, &App::Application::benchmarkRequest, [&] {
        unmetRequest = QStringLiteral("No main window in this build: cannot run the benchmark.");
    });
    application.processStartupOptions();
    if (application.startupTestRequested())
        unmetRequest = QStringLiteral("No main window in this build: cannot run the start-up test.");

    LOG_INFO("core_bootstrap") << QStringLiteral("Program started, version: %1 (%2)")
                                      .arg(App::applicationVersion, App::buildRevision);
    mainReport(unmetRequest.isEmpty() ? QStringLiteral("No main window in this build: nothing to show.") : unmetRequest);
    App::LoggerThread::instance().flush();
    return unmetRequest.isEmpty() ? 0 : 1;
}
