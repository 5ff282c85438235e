#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

// Runs the diagnostics helper without blocking the GUI thread and hands over what it printed. One
// overall deadline bounds the run, and output beyond a size limit ends it, so a helper that hangs or
// floods its output is killed and only what arrived in time is used.
class SystemProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultDeadlineMilliseconds = 30000;
    static constexpr int maximumOutputBytes = 4 * 1024 * 1024;

    SystemProbe(const QString &program, const QStringList &arguments, QObject *parent = nullptr);
    ~SystemProbe() override;

    // "<program folder>/resources/bin/sysprobe".
    static QString helperPath();

    void start(int deadlineMilliseconds = defaultDeadlineMilliseconds);
    bool isRunning() const { return m_running; }

signals:
    // Once per start: the standard output collected (empty when the helper did not start).
    void finished(const QByteArray &output);

private:
    void readOutput();
    void finish();

    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QTimer m_deadline;
    QByteArray m_output;
    bool m_running = false;
};
