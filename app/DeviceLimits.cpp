#include "app/DeviceLimits.h"

#include "app/Log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A device set-up is the render thread's first work and takes a moment; one that has not ended by
// then is taken as none, with a line in the log, rather than leaving the asker waiting for good.
constexpr std::chrono::seconds deviceLimitsSetUpWait{120};

// Process-wide: the one graphics device the render engine uses.
struct DeviceLimitsAccount
{
    std::mutex mutex;
    std::condition_variable settled;
    bool expected = false;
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
    if (!account.settled.wait_for(lock, deviceLimitsSetUpWait, [&account] { return !account.expected; })) {
        LOG_WARNING("render") << QStringLiteral("The graphics device was not set up in time: its limits are not known");
        account.expected = false;
    }
    return account.device;
}

void DeviceLimits::expectDevice()
{
    DeviceLimitsAccount &account = deviceLimitsAccount();
    std::lock_guard<std::mutex> lock(account.mutex);
    account.expected = true;
}

void DeviceLimits::setDevice(const DeviceLimits &device)
{
    DeviceLimitsAccount &account = deviceLimitsAccount();
    {
        std::lock_guard<std::mutex> lock(account.mutex);
        account.device = device;
        account.expected = false;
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
    return DeviceLimits(memory, memory / 4, QSize(8192, 8192));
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
