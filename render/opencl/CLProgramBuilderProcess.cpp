#include "render/opencl/CLProgramBuilderProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QVector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How long a killed builder is waited for. One stuck in the kernel ends only when it leaves it, which
// the program does not wait for when it quits.
const int builderProcessKillWaitMs = 1000;

void builderProcessClose(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Appends what the descriptor holds now; closes it at its end. True when it read something.
bool builderProcessRead(int &fd, QByteArray *into)
{
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof(buffer));
    if (count > 0)
        into->append(buffer, int(count));
    else if (count == 0 || (errno != EINTR && errno != EAGAIN))
        builderProcessClose(fd);
    return count > 0;
}

// Takes what the descriptor holds, then closes it.
void builderProcessDrain(int &fd, QByteArray *into)
{
    while (fd >= 0 && builderProcessRead(fd, into)) {
    }
    builderProcessClose(fd);
}

} // namespace

CLProgramBuilderProcess::~CLProgramBuilderProcess()
{
    kill();
}

bool CLProgramBuilderProcess::start(const QString &executable, const QByteArray &input, QString *failure)
{
    // The input goes through a socket, whose writes can be told not to raise SIGPIPE when the
    // builder ends before it has read everything.
    int inputPair[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("no pipes: ") + QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {inputPair[0], inputPair[1], outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    // A process group of its own, so that ending the builder ends whatever it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const QByteArray path = QFile::encodeName(executable);
    char *const arguments[] = {const_cast<char *>(path.constData()), nullptr};
    const int status = ::posix_spawn(&m_pid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(inputPair[1]);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    m_inputFd = inputPair[0];
    m_outputFd = outputPipe[0];
    m_errorFd = errorPipe[0];
    if (status != 0) {
        m_pid = -1;
        closeInput();
        builderProcessClose(m_outputFd);
        builderProcessClose(m_errorFd);
        *failure = executable + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(status));
        return false;
    }
    for (int fd : {m_inputFd, m_outputFd, m_errorFd})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_input = input;
    m_written = 0;
    if (m_input.isEmpty())
        closeInput();
    return true;
}

void CLProgramBuilderProcess::closeInput()
{
    builderProcessClose(m_inputFd);
}

bool CLProgramBuilderProcess::waitForFinished(int timeoutMs)
{
    if (m_pid < 0)
        return true;
    QVector<pollfd> watched;
    if (m_inputFd >= 0)
        watched.append({m_inputFd, POLLOUT, 0});
    if (m_outputFd >= 0)
        watched.append({m_outputFd, POLLIN, 0});
    if (m_errorFd >= 0)
        watched.append({m_errorFd, POLLIN, 0});

    if (watched.isEmpty()) {
        waitForEnd(timeoutMs);
    } else if (::poll(watched.data(), nfds_t(watched.size()), timeoutMs) > 0) {
        for (const pollfd &entry : qAsConst(watched)) {
            if (!entry.revents)
                continue;
            if (entry.fd == m_inputFd) {
                const ssize_t count = ::send(m_inputFd, m_input.constData() + m_written, size_t(m_input.size() - m_written),
                                             MSG_NOSIGNAL);
                if (count > 0)
                    m_written += int(count);
                if ((count < 0 && errno != EINTR && errno != EAGAIN) || m_written == m_input.size())
                    closeInput();
            } else if (entry.fd == m_outputFd) {
                builderProcessRead(m_outputFd, &m_output);
            } else {
                builderProcessRead(m_errorFd, &m_error);
            }
        }
    }
    // The build is over when the builder has ended, though a process it started may still hold its
    // outputs open: that one ends with the group, and what the builder wrote is in the pipes.
    if (!waitForEnd(0))
        return false;
    endGroup();
    builderProcessDrain(m_outputFd, &m_output);
    builderProcessDrain(m_errorFd, &m_error);
    reap();
    return true;
}

bool CLProgramBuilderProcess::waitForEnd(int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Not reaped here: until it is, the builder's id stays its group's.
        siginfo_t info;
        std::memset(&info, 0, sizeof(info));
        const int status = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((status == 0 && info.si_pid == m_pid) || (status < 0 && errno != EINTR))
            return true;
        if (waited.hasExpired(timeoutMs))
            return false;
        ::poll(nullptr, 0, 1);
    }
}

void CLProgramBuilderProcess::endGroup()
{
    ::kill(-m_pid, SIGKILL);
}

void CLProgramBuilderProcess::reap()
{
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(m_pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_pid = -1;
    closeInput();
    m_crashed = reaped < 0 || !WIFEXITED(status);
    m_exitCode = reaped >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CLProgramBuilderProcess::kill()
{
    if (m_pid >= 0) {
        endGroup();
        if (waitForEnd(builderProcessKillWaitMs)) {
            reap();
        } else {
            m_pid = -1;
            m_crashed = true;
        }
    }
    closeInput();
    builderProcessClose(m_outputFd);
    builderProcessClose(m_errorFd);
}
