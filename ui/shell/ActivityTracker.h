#pragma once

#include <QObject>

// What keeps the main window busy: a screen render, a single export or print render (an export
// until its file is written), and a batch run. Export, Print and the busy spinner follow it; each
// activity ends by its own call, whatever the others do meanwhile.
class ActivityTracker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void setScreenRendering(bool rendering);
    void beginOutput();
    void endOutput();
    void setBatchRunning(bool running);

    bool screenRendering() const { return m_screenRendering; }
    bool outputRunning() const { return m_outputRunning; }
    bool batchRunning() const { return m_batchRunning; }
    // An export, a print render or a batch: the next output must wait.
    bool producingOutput() const { return m_outputRunning || m_batchRunning; }
    bool busy() const { return m_screenRendering || producingOutput(); }

signals:
    void changed();

private:
    void set(bool &flag, bool value);

    bool m_screenRendering = false;
    bool m_outputRunning = false;
    bool m_batchRunning = false;
};
