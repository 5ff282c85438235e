#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// One run of the program builder: its request written to its standard input, its standard output
// and error read until it ends. Started with posix_spawn rather than a fork: forking copies the
// page tables of the program's gigabytes of mappings and holds up every one of its threads for
// a few hundred milliseconds, which a first picture on screen waited for.
class CLProgramBuilderProcess
{
public:
    CLProgramBuilderProcess() = default;
    ~CLProgramBuilderProcess();
    CLProgramBuilderProcess(const CLProgramBuilderProcess &) = delete;
    CLProgramBuilderProcess &operator=(const CLProgramBuilderProcess &) = delete;

    // False with the reason when the executable cannot be started.
    bool start(const QString &executable, const QByteArray &input, QString *failure);
    // Feeds the input and collects the output for up to timeoutMs; true once the process has ended.
    bool waitForFinished(int timeoutMs);
    // Ends the builder with every process it started, waiting a bounded time for it.
    void kill();

    bool crashed() const { return m_crashed; }
    int exitCode() const { return m_exitCode; }
    QByteArray standardOutput() const { return m_output; }
    QByteArray standardError() const { return m_error; }

private:
    void closeInput();
    // Whether the builder ends within timeoutMs; it is left to be reaped.
    bool waitForEnd(int timeoutMs) const;
    // Kills the builder's process group: the builder and whatever it started.
    void endGroup();
    // Waits for the ended builder and takes its status.
    void reap();

    pid_t m_pid = -1;
    int m_inputFd = -1;
    int m_outputFd = -1;
    int m_errorFd = -1;
    QByteArray m_input;
    int m_written = 0;
    QByteArray m_output;
    QByteArray m_error;
    bool m_crashed = false;
    int m_exitCode = -1;
};
