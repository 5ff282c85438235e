#pragma once

#include <QObject>
#include <QString>

// What keeps the main window busy: a screen render, a single export or print render (an export
// until its file is written), and a batch run. Export, Print and the busy spinner follow it; each
// activity ends by its own call, whatever the others do meanwhile.
class ActivityTracker : public QObject
{
    Q_OBJECT

public:
    enum class Output { Export, Print };

    using QObject::QObject;

    void setScreenRendering(bool rendering);
    void beginOutput(Output output);
    void endOutput();
    void setBatchRunning(bool running);

    bool screenRendering() const { return m_screenRendering; }
    bool outputRunning() const { return m_outputRunning; }
    bool batchRunning() const { return m_batchRunning; }
    // An export, a print render or a batch: the next output must wait.
    bool producingOutput() const { return m_outputRunning || m_batchRunning; }
    bool busy() const { return m_screenRendering || producingOutput(); }
    // What the next output waits for, as the notice names it: "A batch", "A print" or "An export";
    // empty when none of them runs.
    QString runningOutputName() const;

signals:
    void changed();

private:
    void set(bool &flag, bool value);

    bool m_screenRendering = false;
    bool m_outputRunning = false;
    Output m_output = Output::Export;
    bool m_batchRunning = false;
};
