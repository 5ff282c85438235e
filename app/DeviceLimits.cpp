#include "app/DeviceLimits.h"

#include "app/Log.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A device set-up is the render thread's first work and takes a moment; one that has not ended by
// then is not waited for any longer, with a line in the log, rather than leaving the asker waiting for
// good. The window's thread waits a few seconds at most: a driver that hangs in its set-up must not
// freeze the window.
constexpr std::chrono::seconds deviceLimitsSetUpWait{120};
constexpr std::chrono::seconds deviceLimitsWindowWait{3};

bool deviceLimitsOnWindowThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Process-wide: the one graphics device the render engine uses.
struct DeviceLimitsAccount
{
    std::mutex mutex;
    std::condition_variable settled;
    bool expected = false;
    // An asker gave up waiting for the set-up expected: the others do not wait for it either.
    bool overdue = false;
    DeviceLimits device;
};

DeviceLimitsAccount &deviceLimitsAccount()
{
    static DeviceLimitsAccount account;
    return account;
}

} // namespace

DeviceLimits::DeviceLimits(quint64 globalMemory, quint64 maxAllocation, const QSize &maxImage)
    : m_known(true)
    , m_globalMemory(globalMemory)
    , m_maxAllocation(maxAllocation)
    , m_maxImage(maxImage)
{
}

DeviceLimits DeviceLimits::ofDevice()
{
    DeviceLimitsAccount &account = deviceLimitsAccount();
    std::unique_lock<std::mutex> lock(account.mutex);
    const auto wait = deviceLimitsOnWindowThread() ? std::chrono::seconds(deviceLimitsWindowWait) : deviceLimitsSetUpWait;
    if (account.overdue
        || !account.settled.wait_for(lock, wait, [&account] { return !account.expected; })) {
        if (!account.overdue)
            LOG_WARNING("render") << QStringLiteral("The graphics device was not set up in time: its limits are not known");
        // Whatever is let through meanwhile, every device the program runs on holds. Nobody waits again
        // until the set-up ends; then its own limits are the answer.
        account.overdue = true;
        return assured();
    }
    return account.device;
}

void DeviceLimits::expectDevice()
{
    DeviceLimitsAccount &account = deviceLimitsAccount();
    std::lock_guard<std::mutex> lock(account.mutex);
    account.expected = true;
    account.overdue = false;
}

void DeviceLimits::setDevice(const DeviceLimits &device)
{
    DeviceLimitsAccount &account = deviceLimitsAccount();
    {
        std::lock_guard<std::mutex> lock(account.mutex);
        account.device = device;
        account.expected = false;
        account.overdue = false;
    }
    account.settled.notify_all();
}

void DeviceLimits::forgetDevice()
{
    setDevice(DeviceLimits());
}

DeviceLimits DeviceLimits::assured()
{
    constexpr quint64 memory = quint64(1) << 30;
    DeviceLimits limits(memory, memory / 4, QSize(8192, 8192));
    limits.m_assured = true;
    return limits;
}

bool DeviceLimits::holdsAllocation(quint64 bytes) const
{
    return !m_known || bytes <= m_maxAllocation;
}

bool DeviceLimits::holdsImage(const QSize &size, int bytesPerPixel) const
{
    if (!m_known)
        return true;
    const quint64 bytes = quint64(qMax(0, size.width())) * quint64(qMax(0, size.height())) * quint64(qMax(0, bytesPerPixel));
    return size.width() <= m_maxImage.width() && size.height() <= m_maxImage.height() && holdsAllocation(bytes);
}
