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
    QString outcome = QStringLiteral("No main window in this build: nothing to show.");
    int status = 0;
    QObject::connect(&application, &App::Application::nonExistingFileRequest, [&](const QString &path) {
        outcome = QStringLiteral("Unable to open the file ") + path + QStringLiteral(" as it does not exist.");
        status = 1;
    });
    QObject::connect(&application, &App::Application::badOpenRequest, [&](const QString &path) {
        outcome = QStringLiteral("Unable to open the file ") + path;
        status = 1;
    });
    QObject::connect(&application, &App::Application::projectOpenRequest, [&](const QString &path) {
        outcome = QStringLiteral("No main window in this build: cannot open the project ") + path;
        status = 1;
    });
    QObject::connect(&application, &App::Application::imageOpenRequest, [&](const QString &path) {
        outcome = QStringLiteral("No main window in this build: cannot open the image ") + path;
        status = 1;
    });
    QObject::connect(&application, &App::Application::newProjectRequest, [&] {
        outcome = QStringLiteral("No main window in this build: cannot create a project.");
        status = 1;
    });
    QObject::connect(&application, &App::Application::benchmarkRequest, [&] {
        outcome = QStringLiteral("No main window in this build: cannot run the benchmark.");
        status = 1;
    });
    application.processStartupOptions();
    if (application.startupTestRequested()) {
        outcome = QStringLiteral("No main window in this build: cannot run the start-up test.");
        status = 1;
    }

    LOG_INFO("core_bootstrap") << QStringLiteral("Program started, version: %1 (%2)")
                                      .arg(App::applicationVersion, App::buildRevision);
    mainReport(outcome);
    App::LoggerThread::instance().flush();
    return status;
}
