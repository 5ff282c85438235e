#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The X server of a test's own, as the test runner meets it when the test crashes: the runner reads the
// test's output until it ends, so a server that kept it or outlived the test would keep the runner
// waiting for a test that is gone. Nor does the server keep any other file the test has open.

namespace {

const char *const roleVariable = "BRELVO_TEST_XVFB_ROLE";
// The file the test keeps open while its server starts.
const char *const keptFileVariable = "BRELVO_TEST_XVFB_KEPT_FILE";
// Where the test keeps a second descriptor of that file: above the one the server reports its display on,
// and the highest descriptor the test opens.
constexpr int highDescriptor = 900;
char **programArguments = nullptr;

#if defined(__x86_64__)
constexpr __u32 auditArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 auditArchitecture = AUDIT_ARCH_AARCH64;
#else
// The filter below names the processor it runs on; elsewhere the refused row is skipped.
constexpr __u32 auditArchitecture = 0;
#endif

// From here on the system answers close_range for this process and the programs it starts as a
// kernel without that call does, with ENOSYS, and ends a process that closes a descriptor above
// `highest`; the limit of open descriptors is raised as far as the system lets. A server that closes
// the test's descriptors one by one up to that limit then ends before it starts. False, with the
// reason, when any of it cannot be arranged.
bool refuseCloseRangeUnderAHighLimit(int highest)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 4),
        // The descriptor is an int: its low 32 bits, a negative one left alone.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x80000000u, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, __u32(highest), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Up to the kernel's ceiling where this process may raise its hard limit, else up to the hard limit.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    unsigned long ceiling = 0;
    if (FILE *file = std::fopen("/proc/sys/fs/nr_open", "r")) {
        if (std::fscanf(file, "%lu", &ceiling) != 1)
            ceiling = 0;
        std::fclose(file);
    }
    const rlimit atCeiling{ceiling, ceiling};
    if (ceiling > limit.rlim_max && setrlimit(RLIMIT_NOFILE, &atCeiling) == 0)
        limit = atCeiling;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= rlim_t(highest) + 1) {
        std::printf("the limit of open descriptors stays at %lu\n", static_cast<unsigned long>(limit.rlim_cur));
        return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::printf("could not refuse close_range: %s\n", std::strerror(errno));
        return false;
    }
    if (close_range(highest + 1, highest + 1, 0) == 0 || errno != ENOSYS) {
        std::printf("close_range is still answered\n");
        return false;
    }
    return true;
}

// Starts the server, says so and returns once the test's input ends; false when it did not start.
bool serveUntilInputEnds(XvfbServer &server)
{
    if (!server.start({QStringLiteral("640x480x24")}))
        return false;
    std::printf("started\n");
    std::fflush(stdout);
    char go = 0;
    while (read(STDIN_FILENO, &go, 1) > 0) {
    }
    return true;
}

// The test that keeps one of its files open, without closing it on exec, at a descriptor below the
// one its server reports the display on and at one above it, while its server runs; it stops the
// server and ends once its input ends.
int startWhileKeepingAFileOpen(bool withoutCloseRange)
{
    if (withoutCloseRange && !refuseCloseRangeUnderAHighLimit(highDescriptor))
        return 2;
    const int kept = open(std::getenv(keptFileVariable), O_RDONLY);
    if (kept < 0 || dup2(kept, highDescriptor) != highDescriptor) {
        std::printf("could not open the kept file: %s\n", std::strerror(errno));
        return 2;
    }
    XvfbServer server;
    return serveUntilInputEnds(server) ? 0 : 1;
}

// The test that crashes: starts its server, says so, and aborts once its input ends.
int crashWhileTheServerRuns()
{
    XvfbServer server;
    if (!serveUntilInputEnds(server))
        return 1;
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

// How many of the process's descriptors are open on the file.
int descriptorsOn(pid_t pid, const QString &path)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    int count = 0;
    for (const QString &entry : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += QFile::symLinkTarget(folder + QLatin1Char('/') + entry) == path ? 1 : 0;
    return count;
}

// The test program run again in a role, in a folder of its own, with its output a pipe as the
// runner's and its input a pipe whose end lets it go on. The run and its server end with this object
// when the case leaves them running.
class RoleRun
{
public:
    RoleRun(const std::string &role, const QString &folder, const std::vector<std::string> &variables = {})
    {
        std::vector<std::string> environment{std::string(roleVariable) + "=" + role,
                                             "BRELVO_TEST_ROOT=" + folder.toStdString()};
        environment.insert(environment.end(), variables.begin(), variables.end());
        for (char **entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "BRELVO_TEST_ROOT=", 17) != 0)
                environment.emplace_back(*entry);
        }
        std::vector<char *> pointers;
        for (std::string &variable : environment)
            pointers.push_back(&variable[0]);
        pointers.push_back(nullptr);
        int output[2];
        int input[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return;
        if (pipe2(input, O_CLOEXEC) != 0) {
            close(output[0]);
            close(output[1]);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            dup2(output[1], STDERR_FILENO);
            execve("/proc/self/exe", programArguments, pointers.data());
            _exit(127);
        }
        close(output[1]);
        close(input[0]);
        m_output = output[0];
        m_input = input[1];
    }

    ~RoleRun()
    {
        letGo();
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_server > 0 && !hasEnded(m_server))
            kill(m_server, SIGKILL);
        if (m_output >= 0)
            close(m_output);
    }

    RoleRun(const RoleRun &) = delete;
    RoleRun &operator=(const RoleRun &) = delete;

    pid_t pid() const { return m_pid; }
    QString said() const { return QString::fromLocal8Bit(m_said); }

    // Waits until the run says its server started; the server's process id, 0 when it started none.
    pid_t waitForServer()
    {
        if (m_pid <= 0)
            return 0;
        readUntil(m_output, &m_said, [this] { return m_said.contains("started\n"); }, QDeadlineTimer(TestLimits::waitMs()));
        m_server = m_said.contains("started\n") ? childOf(m_pid) : 0;
        return m_server;
    }

    // Ends the run's input: it goes on to its end.
    void letGo()
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
    }

    // Reads the run's output until it ends; false when it stays open past the deadline.
    bool outputEnds() { return readUntil(m_output, &m_said, [] { return false; }, QDeadlineTimer(TestLimits::waitMs())); }

    // Waits for the run to end and returns its wait status.
    int waitForEnd()
    {
        int status = 0;
        m_reaped = waitpid(m_pid, &status, 0) == m_pid;
        return status;
    }

private:
    pid_t m_pid = -1;
    pid_t m_server = 0;
    int m_input = -1;
    int m_output = -1;
    bool m_reaped = false;
    QByteArray m_said;
};

} // namespace

class XvfbServerTest : public QObject
{
    Q_OBJECT

private slots:
    void crashedTestLeavesNeitherItsOutputNorItsServer();
    void serverKeepsNoneOfTheTestsFiles_data();
    void serverKeepsNoneOfTheTestsFiles();
};

void XvfbServerTest::crashedTestLeavesNeitherItsOutputNorItsServer()
{
    RoleRun run("crash", TestSupport::testRoot() + QStringLiteral("/crashed"));
    QVERIFY(run.pid() > 0);
    const pid_t server = run.waitForServer();
    QVERIFY2(server > 0, qPrintable(QStringLiteral("the test started no server: ") + run.said()));
    run.letGo();
    QVERIFY2(run.outputEnds(),
             qPrintable(QStringLiteral("the test's output stayed open after it crashed: ") + run.said()));
    const int status = run.waitForEnd();
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
             qPrintable(QStringLiteral("the test did not crash as meant: ") + run.said()));
    BRELVO_TRY_VERIFY2(hasEnded(server), "the server outlived the test that started it");
}

void XvfbServerTest::serverKeepsNoneOfTheTestsFiles_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("close_range answered") << QStringLiteral("keep");
    if (auditArchitecture != 0)
        QTest::newRow("close_range refused, descriptor limit raised") << QStringLiteral("keep-without-close-range");
}

// A test holds a file open at two descriptors that survive exec, one below and one above the
// descriptor on which its server reports the display; the server holds neither, also on a system
// that refuses close_range as an older kernel does, where the server closes only the descriptors the
// test has open however high the limit of open descriptors is.
void XvfbServerTest::serverKeepsNoneOfTheTestsFiles()
{
    QFETCH(QString, role);
    // The run starts in an empty folder of its own; the file lies beside it.
    QFile file(TestSupport::testRoot() + QLatin1Char('/') + role + QStringLiteral("-kept"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString kept = QFileInfo(file).canonicalFilePath();

    RoleRun run(role.toStdString(), TestSupport::testRoot() + QLatin1Char('/') + role,
                {std::string(keptFileVariable) + "=" + kept.toStdString()});
    QVERIFY(run.pid() > 0);
    const pid_t server = run.waitForServer();
    QVERIFY2(server > 0, qPrintable(QStringLiteral("the test started no server: ") + run.said()));
    QCOMPARE(descriptorsOn(run.pid(), kept), 2);
    QCOMPARE(descriptorsOn(server, kept), 0);
    run.letGo();
    QVERIFY2(run.outputEnds(), qPrintable(QStringLiteral("the test's output stayed open: ") + run.said()));
    const int status = run.waitForEnd();
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("the test failed: ") + run.said()));
    BRELVO_TRY_VERIFY2(hasEnded(server), "the server outlived the test that started it");
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    const QByteArray role = qgetenv(roleVariable);
    if (role == "crash")
        return crashWhileTheServerRuns();
    if (role == "keep" || role == "keep-without-close-range")
        return startWhileKeepingAFileOpen(role == "keep-without-close-range");
    programArguments = argv;
    QCoreApplication app(argc, argv);
    XvfbServerTest test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_xvfbserver.moc"
