#include "tests/support/TestDesktops.h"

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"
#include "tests/support/XvfbServer.h"

#include <QByteArray>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const testDesktopVariable = "BRELVO_TEST_DESKTOP";
// Set where every desktop must run: on a machine where the window managers were installed for the tests.
const char *const everyDesktopVariable = "BRELVO_TEST_EVERY_DESKTOP";

QString testDesktopName()
{
    return QString::fromLocal8Bit(qgetenv(testDesktopVariable));
}

const int crashedRun = -1;

// Runs this test program again on the desktop, in a test root of that desktop's name below this one's and
// with a share of its own of the time the test may still wait, equal with the runsAfter desktops to be
// run after it, and gives its exit status: 1 when it did not run, crashedRun when a signal ended it. The
// run ends with this process, however this one ends. Everything the child needs is made before the fork.
int runOnDesktop(char *argv[], const QString &desktop, int runsAfter)
{
    std::vector<std::string> settings{std::string(testDesktopVariable) + '=' + desktop.toStdString(),
                                      "BRELVO_TEST_ROOT="
                                          + (TestSupport::testRoot() + QLatin1Char('/') + desktop).toStdString()};
    for (const QByteArray &setting : TestLimits::ownRunEnvironment(runsAfter))
        settings.push_back(setting.toStdString());
    std::vector<char *> environment;
    for (std::string &setting : settings)
        environment.push_back(&setting[0]);
    for (char **inherited = environ; *inherited; ++inherited) {
        const auto replaced = [inherited](const std::string &setting) {
            return std::strncmp(*inherited, setting.c_str(), setting.find('=') + 1) == 0;
        };
        if (std::none_of(settings.begin(), settings.end(), replaced))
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
        QStringList notRun;
        for (int index = 0; index < desktops.size(); ++index) {
            const int status = runOnDesktop(argv, desktops.at(index), int(desktops.size()) - index - 1);
            if (status == notRunStatus)
                notRun.append(desktops.at(index));
            else if (status != 0)
                failed.append(desktops.at(index));
            if (status == crashedRun)
                break;
        }
        if (!notRun.isEmpty())
            std::fprintf(stderr, "Not run on the desktops %s.\n", qPrintable(notRun.join(QStringLiteral(", "))));
        if (!failed.isEmpty())
            std::fprintf(stderr, "Failed on the desktops %s.\n", qPrintable(failed.join(QStringLiteral(", "))));
        // A failure is told whatever did not run beside it.
        return !failed.isEmpty() ? 1 : !notRun.isEmpty() ? notRunStatus : 0;
    }
    if (ratio() != 1 && ratio() != 2) {
        std::fprintf(stderr, "No desktop %s: a desktop is named manager-ratio, the ratio 1 or 2.\n",
                     qPrintable(testDesktopName()));
        return 1;
    }
    const QString managerName = windowManager();
    const QHash<QString, XvfbServer::WindowManager> managers{{QStringLiteral("openbox"), XvfbServer::WindowManager::Openbox},
                                                             {QStringLiteral("kwin"), XvfbServer::WindowManager::KWin},
                                                             {QStringLiteral("xfwm4"), XvfbServer::WindowManager::Xfwm4},
                                                             {QStringLiteral("metacity"), XvfbServer::WindowManager::Metacity}};
    const bool managed = managerName != QLatin1String("none");
    if (managed && !managers.contains(managerName)) {
        std::fprintf(stderr, "No window manager %s: a desktop runs none, openbox, kwin, xfwm4 or metacity.\n",
                     qPrintable(managerName));
        return 1;
    }
    const XvfbServer::WindowManager manager = managers.value(managerName);
    // A machine without the desktop's window manager cannot show this desktop: the run says so rather than fail,
    // unless the window managers were installed for the tests, where one missing is a fault of the machine.
    if (managed && QStandardPaths::findExecutable(XvfbServer::program(manager)).isEmpty()) {
        if (qEnvironmentVariableIsSet(everyDesktopVariable)) {
            std::fprintf(stderr, "Failed on the desktop %s: no program %s on the PATH, and %s asks for every desktop.\n",
                         qPrintable(testDesktopName()), qPrintable(XvfbServer::program(manager)), everyDesktopVariable);
            return 1;
        }
        std::fprintf(stderr, "Not run on the desktop %s: no program %s on the PATH.\n", qPrintable(testDesktopName()),
                     qPrintable(XvfbServer::program(manager)));
        return notRunStatus;
    }
    XvfbServer server;
    if (!server.start({ratio() == 2 ? QStringLiteral("3840x2160x24") : QStringLiteral("1920x1080x24")}))
        return 1;
    if (managed && !server.startWindowManager(manager))
        return 1;
    // The programs the test starts scale their windows by the ratio, as on such a screen.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(ratio()));
    return runTest(argc, argv);
}

} // namespace TestDesktops
