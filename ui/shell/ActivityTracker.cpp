#include "ui/shell/ActivityTracker.h"

void ActivityTracker::setScreenRendering(bool rendering)
{
    set(m_screenRendering, rendering);
}

void ActivityTracker::beginOutput()
{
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

void ActivityTracker::set(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit changed();
}
