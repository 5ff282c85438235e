#pragma once

#include <QProcess>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

// A program a test starts that ends with the test: the system stops it when the thread that started
// it ends, also when the test crashes and leaves no code to stop it. Start it from the main thread.
class TiedProcess : public QProcess
{
    Q_OBJECT

public:
    using QProcess::QProcess;

    // For a child just forked from parent, before it execs: the system sends it the signal when the
    // parent's thread that forked it ends. False when the parent has ended already, before the tie
    // took: the child must go at once then. Makes only async-signal-safe calls.
    static bool tieToParent(pid_t parent, int signal = SIGTERM);

protected:
    void setupChildProcess() override;

private:
    pid_t m_parent = getpid();
};
