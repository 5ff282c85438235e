/*
 * Runs a helper program once per start() and gathers its standard output into a byte array that is
 * emitted when the run ends. Normal exit, a failed start, the deadline and too much output all end
 * in finish(), where m_running lets the first of them through and turns the others into no-ops.
 */
#include "ui/dialogs/SystemProbe.h"

#include "app/Log.h"

#include <QCoreApplication>

SystemProbe::SystemProbe(const QString &program, const QStringList &arguments, QObject *parent)
    : QObject(parent)
    , m_program(program)
    , m_arguments(arguments)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        LOG_WARNING("ui_diagnostics") << QStringLiteral("Diagnostics helper did not finish in time:") << m_program;
        finish();
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &SystemProbe::readOutput);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        readOutput();
        finish();
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Qt emits finished() after a crash but not after a failed start, so a failed start has to
        // end the run here.
        if (error != QProcess::FailedToStart)
            return;
        LOG_WARNING("ui_diagnostics") << QStringLiteral("Diagnostics helper could not start:") << m_program
                                      << m_process.errorString();
        finish();
    });
}

SystemProbe::~SystemProbe()
{
    // Cut the connections first: waitForFinished() can emit finished() before it returns, and the
    // handlers must not run during destruction.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QString SystemProbe::helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/bin/sysprobe");
}

void SystemProbe::start(int deadlineMilliseconds)
{
    if (m_running)
        return;
    m_running = true;
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // The helper's messages are not part of the report.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_deadline.start(deadlineMilliseconds);
    m_process.start(m_program, m_arguments, QIODevice::ReadWrite);
}

void SystemProbe::readOutput()
{
    if (!m_running)
        return;
    m_output += m_process.readAllStandardOutput();
    if (m_output.size() > maximumOutputBytes) {
        LOG_WARNING("ui_diagnostics") << QStringLiteral("Diagnostics helper wrote more than")
                                      << maximumOutputBytes << QStringLiteral("bytes; the rest is dropped");
        m_output.truncate(maximumOutputBytes);
        finish();
    }
}

void SystemProbe::finish()
{
    if (!m_running)
        return;
    // Cleared before the kill, since waitForFinished() can call readOutput() and finish() again
    // from inside; both then return at once and the signal goes out one time.
    m_running = false;
    m_deadline.stop();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    emit finished(m_output);
}
