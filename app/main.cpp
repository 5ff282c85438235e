#include "app/Constants.h"
#include "app/Log.h"
#include "app/Settings.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(App::organizationName);
    QCoreApplication::setOrganizationDomain(App::organizationDomain);
    QCoreApplication::setApplicationName(App::applicationName);
    QCoreApplication::setApplicationVersion(App::applicationVersion);
    QCoreApplication application(argc, argv);

    App::LoggerThread::instance().setEnabled(
        App::Settings::instance().value(QStringLiteral("logging/enabled")).toBool());
    LOG_INFO("core_bootstrap") << QStringLiteral("Program started, version: %1 (%2)")
                                      .arg(App::applicationVersion, App::buildRevision);
    App::LoggerThread::instance().flush();
    return 0;
}
