#include "tests/support/TestDesktops.h"

#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"
#include "tests/support/XvfbServer.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const testDesktopVariable = "BRELVO_TEST_DESKTOP";

QString testDesktopName()
{
    return QString::fromLocal8Bit(qgetenv(testDesktopVariable));
}

const int crashedRun = -1;

// Runs this test program again on the desktop, in a test root of that desktop's name below this one's, and
// gives its exit status: 1 when it did not run, crashedRun when a signal ended it. The run ends with this process,
// however this one ends. Everything the child needs is made before the fork.
int runOnDesktop(char *argv[], const QString &desktop)
{
    std::vector<std::string> settings{std::string(testDesktopVariable) + '=' + desktop.toStdString(),
                                      "BRELVO_TEST_ROOT="
                                          + (TestSupport::testRoot() + QLatin1Char('/') + desktop).toStdString()};
    std::vector<char *> environment;
    for (std::string &setting : settings)
        environment.push_back(&setting[0]);
    for (char **inherited = environ; *inherited; ++inherited) {
        if (std::strncmp(*inherited, "BRELVO_TEST_ROOT=", 17) != 0)
            environment.push_back(*inherited);
    }
    environment.push_back(nullptr);
    std::printf("The run on the desktop %s:\n", qPrintable(desktop));
    std::fflush(stdout);
    const pid_t test = getpid();
    const pid_t child = fork();
    if (child == 0) {
        if (!TiedProcess::tieToParent(test, SIGKILL))
            _exit(127);
        execve("/proc/self/exe", argv, environment.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "The run on the desktop %s was ended by signal %d (%s).\n", qPrintable(desktop),
                     WTERMSIG(status), strsignal(WTERMSIG(status)));
        return crashedRun;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Starts the desktop's window manager on the server; true also for none.
bool startWindowManager(XvfbServer &server, const QString &name)
{
    if (name == QLatin1String("none"))
        return true;
    if (name == QLatin1String("openbox"))
        return server.startWindowManager(XvfbServer::WindowManager::Openbox);
    if (name == QLatin1String("kwin"))
        return server.startWindowManager(XvfbServer::WindowManager::KWin);
    std::fprintf(stderr, "No window manager %s: a desktop runs none, openbox or kwin.\n", qPrintable(name));
    return false;
}

} // namespace

namespace TestDesktops {

bool onOneDesktop()
{
    return !testDesktopName().isEmpty();
}

QString windowManager()
{
    return testDesktopName().section(QLatin1Char('-'), 0, 0);
}

int ratio()
{
    return testDesktopName().section(QLatin1Char('-'), 1).toInt();
}

int run(int argc, char *argv[], const QStringList &desktops, const std::function<int(int, char **)> &runTest)
{
    TestSupport::prepareEnvironment();
    if (!onOneDesktop()) {
        QStringList failed;
        for (const QString &desktop : desktops) {
            const int status = runOnDesktop(argv, desktop);
            if (status != 0)
                failed.append(desktop);
            if (status == crashedRun)
                break;
        }
        if (!failed.isEmpty())
            std::fprintf(stderr, "Failed on the desktops %s.\n", qPrintable(failed.join(QStringLiteral(", "))));
        return failed.isEmpty() ? 0 : 1;
    }
    if (ratio() != 1 && ratio() != 2) {
        std::fprintf(stderr, "No desktop %s: a desktop is named manager-ratio, the ratio 1 or 2.\n",
                     qPrintable(testDesktopName()));
        return 1;
    }
    XvfbServer server;
    if (!server.start({ratio() == 2 ? QStringLiteral("3840x2160x24") : QStringLiteral("1920x1080x24")}))
        return 1;
    if (!startWindowManager(server, windowManager()))
        return 1;
    // The programs the test starts scale their windows by the ratio, as on such a screen.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(ratio()));
    return runTest(argc, argv);
}

} // namespace TestDesktops
