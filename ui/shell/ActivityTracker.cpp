/*
 * Records the running work in three flags, set through one private setter that stores the new
 * value before it emits changed(), so listeners read the state as it now is, and that stays silent
 * when nothing changes.
 */
#include "ui/shell/ActivityTracker.h"

void ActivityTracker::setScreenRendering(bool rendering)
{
    set(m_screenRendering, rendering);
}

void ActivityTracker::beginOutput(Output output)
{
    m_output = output;
    set(m_outputRunning, true);
}

void ActivityTracker::endOutput()
{
    set(m_outputRunning, false);
}

void ActivityTracker::setBatchRunning(bool running)
{
    set(m_batchRunning, running);
}

QString ActivityTracker::runningOutputName() const
{
    if (m_batchRunning)
        return QStringLiteral("A batch");
    if (!m_outputRunning)
        return QString();
    return m_output == Output::Print ? QStringLiteral("A print") : QStringLiteral("An export");
}

void ActivityTracker::set(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit changed();
}
