// Starts the crash handler, then crashes: "segv" by writing to a page that may not be touched, "abort"
// by aborting. Any other argument exits with status 2 without crashing.

#include "app/Constants.h"
#include "app/CrashHandler.h"
#include "app/LoggerThread.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <cstdlib>

#include <sys/mman.h>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    // The same identity as the test that runs it, so the crash folder is the one it looks in.
    QCoreApplication::setOrganizationName(App::organizationName);
    QCoreApplication::setOrganizationDomain(App::organizationDomain);
    QCoreApplication::setApplicationName(App::applicationName);
    QCoreApplication::setApplicationVersion(App::applicationVersion);
    QGuiApplication application(argc, argv);

    // No core file: the report is what is looked at.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    const QString how = QCoreApplication::arguments().value(1);
    App::startCrashHandler();
    // The log is written on its own thread: let the start-up lines out before the crash.
    App::LoggerThread::instance().flush();
    if (how == QLatin1String("segv")) {
        // A mapped page without access rather than a null pointer: the undefined-behaviour checks of the
        // sanitizer build would stop a null write before it reached the handler.
        void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return 3;
        *static_cast<volatile int *>(page) = 1;
    } else if (how == QLatin1String("abort")) {
        std::abort();
    }
    return 2;
}
