/*
 * One mutex guards the flags and the limit: arm prepares a single pass, wait uses it up and
 * blocks, and release or the time limit ends it.
 */
#include "automation/RenderHold.h"

#include <algorithm>
#include <chrono>

int RenderHold::arm(int limitMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
    m_limitMs = std::clamp(limitMs, 0, longestHoldMs);
    return m_limitMs;
}

void RenderHold::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        m_holding = false;
    }
    m_released.notify_all();
}

bool RenderHold::holding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holding;
}

void RenderHold::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_armed)
        return;
    m_armed = false;
    m_holding = true;
    // Waiting frees the mutex, so release and holding can run meanwhile; the predicate keeps a
    // spurious wakeup from ending the hold early.
    m_released.wait_for(lock, std::chrono::milliseconds(m_limitMs), [this] { return !m_holding; });
    m_holding = false;
}
