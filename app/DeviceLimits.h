#pragma once

#include <QSize>
#include <QtGlobal>

// What the graphics device the render engine draws with holds: its largest image, its largest single
// allocation and its memory. The process keeps one account of it, which every place that asks what fits
// reads: the render thread sets it once it has set its device up and forgets it as it gives the device
// up. No device known means no limit.
class DeviceLimits
{
public:
    // No device known: everything is held.
    DeviceLimits() = default;
    DeviceLimits(quint64 globalMemory, quint64 maxAllocation, const QSize &maxImage);

    // The account, any thread. While a render thread is setting its device up (expectDevice), the
    // asker waits for it, so that nothing is taken as having no limit only because it came first: the
    // window's thread a few seconds at most, any other thread up to two minutes. A set-up not ended by
    // then is answered with the limits every device holds (assured); each later asker waits again.
    static DeviceLimits ofDevice();
    // A render thread is about to set its device up: askers wait until it sets or forgets it.
    static void expectDevice();
    static void setDevice(const DeviceLimits &device);
    // No device any more, or none could be set up: no limit, and no asker waits.
    static void forgetDevice();
    // What every device the program runs on holds at least: images of 8192 pixels a side (the OpenCL 1.2
    // minimum), the 1 GiB of memory the program requires, and a quarter of it in one allocation.
    static DeviceLimits assured();

    bool isKnown() const { return m_known; }
    // The limits every device holds, told while the device's own are not known yet.
    bool isAssured() const { return m_assured; }
    quint64 globalMemory() const { return m_globalMemory; }
    quint64 maxAllocation() const { return m_maxAllocation; }
    QSize maxImage() const { return m_maxImage; }

    // Whether one allocation of that many bytes is taken.
    bool holdsAllocation(quint64 bytes) const;
    // Whether one image of that size is, at that many bytes a pixel: no side longer than the largest
    // image's, and all of it one allocation.
    bool holdsImage(const QSize &size, int bytesPerPixel) const;

private:
    bool m_known = false;
    bool m_assured = false;
    quint64 m_globalMemory = 0;
    quint64 m_maxAllocation = 0;
    QSize m_maxImage;
};
