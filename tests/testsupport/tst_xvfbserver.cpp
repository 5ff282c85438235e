#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The X server of a test's own, as the test runner meets it when the test crashes: the runner reads the
// test's output until it ends, so a server that kept it or outlived the test would keep the runner
// waiting for a test that is gone.

namespace {

const char *const roleVariable = "BRELVO_TEST_XVFB_ROLE";
char **programArguments = nullptr;

// The test that crashes: starts its server, says so, and aborts once its input ends.
int crashWhileTheServerRuns()
{
    XvfbServer server;
    if (!server.start({QStringLiteral("640x480x24")}))
        return 1;
    std::printf("started\n");
    std::fflush(stdout);
    char go = 0;
    while (read(STDIN_FILENO, &go, 1) > 0) {
    }
    const rlimit noCoreFile{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);
    std::abort();
}

// Reads the descriptor until `enough` holds for what was read, it ends or the deadline passes; true
// when it ended.
bool readUntil(int fd, QByteArray *read, const std::function<bool()> &enough, QDeadlineTimer deadline)
{
    char buffer[4096];
    while (!enough() && !deadline.hasExpired()) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, int(qMin<qint64>(deadline.remainingTime(), 1000))) <= 0)
            continue;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count > 0)
            read->append(buffer, int(count));
    }
    return false;
}

// The fields of the process's status line after its name: state, parent, ...; empty when it is gone.
QList<QByteArray> statusOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(") ") + 2).split(' ');
}

// A child of the process, from the system's list of processes; 0 when it has none.
pid_t childOf(pid_t parent)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const pid_t pid = pid_t(entry.toInt());
        if (pid > 0 && statusOf(pid).value(1).toInt() == parent)
            return pid;
    }
    return 0;
}

// Whether the process has ended: gone, or ended and waiting to be reaped by whoever adopted it.
bool hasEnded(pid_t pid)
{
    const QByteArray state = statusOf(pid).value(0);
    return state.isEmpty() || state == "Z" || state == "X";
}

} // namespace

class XvfbServerTest : public QObject
{
    Q_OBJECT

private slots:
    void crashedTestLeavesNeitherItsOutputNorItsServer();
};

void XvfbServerTest::crashedTestLeavesNeitherItsOutputNorItsServer()
{
    // The test runs again as the crashing test, in a folder of its own, its output a pipe as the runner's.
    std::vector<std::string> environment{std::string(roleVariable) + "=crash",
                                         "BRELVO_TEST_ROOT=" + (TestSupport::testRoot() + QStringLiteral("/crashed")).toStdString()};
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "BRELVO_TEST_ROOT=", 17) != 0)
            environment.emplace_back(*entry);
    }
    std::vector<char *> variables;
    for (std::string &variable : environment)
        variables.push_back(&variable[0]);
    variables.push_back(nullptr);
    int output[2];
    int input[2];
    QVERIFY(pipe2(output, O_CLOEXEC) == 0 && pipe2(input, O_CLOEXEC) == 0);
    const pid_t test = fork();
    if (test == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        execve("/proc/self/exe", programArguments, variables.data());
        _exit(127);
    }
    close(output[1]);
    close(input[0]);
    // Closing the input lets the test crash.
    auto crash = qScopeGuard([fd = input[1]] { close(fd); });
    const auto closeOutput = qScopeGuard([fd = output[0]] { close(fd); });
    QVERIFY(test > 0);
    bool reaped = false;
    const auto reap = qScopeGuard([test, &reaped] {
        if (!reaped) {
            kill(test, SIGKILL);
            waitpid(test, nullptr, 0);
        }
    });

    QByteArray said;
    readUntil(output[0], &said, [&said] { return said.contains("started\n"); }, QDeadlineTimer(120000));
    const pid_t server = said.contains("started\n") ? childOf(test) : 0;
    // A server left behind by a failure here is ended all the same.
    const auto endServer = qScopeGuard([server] {
        if (server > 0 && !hasEnded(server))
            kill(server, SIGKILL);
    });
    QVERIFY2(server > 0, qPrintable(QStringLiteral("the test started no server: ") + QString::fromLocal8Bit(said)));
    crash.dismiss();
    close(input[1]);
    const bool ended = readUntil(output[0], &said, [] { return false; }, QDeadlineTimer(120000));
    QVERIFY2(ended, qPrintable(QStringLiteral("the test's output stayed open after it crashed: ") + QString::fromLocal8Bit(said)));
    int status = 0;
    QCOMPARE(waitpid(test, &status, 0), test);
    reaped = true;
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
             qPrintable(QStringLiteral("the test did not crash as meant: ") + QString::fromLocal8Bit(said)));
    QTRY_VERIFY2(hasEnded(server), "the server outlived the test that started it");
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    if (qEnvironmentVariableIsSet(roleVariable))
        return crashWhileTheServerRuns();
    programArguments = argv;
    QCoreApplication app(argc, argv);
    XvfbServerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xvfbserver.moc"
