#pragma once

#include "app/DeviceLimits.h"

#include <QSize>
#include <QtGlobal>

namespace TestSupport {

// A graphics device that draws canvases of at most side pixels a side, with memory to spare, in place
// of the render engine's while it lives; none for a side of 0. No device is known after it.
class StandInCanvasDevice
{
public:
    explicit StandInCanvasDevice(int side)
    {
        if (side > 0)
            DeviceLimits::setDevice(DeviceLimits(quint64(1) << 40, quint64(1) << 40, QSize(side, side)));
    }
    ~StandInCanvasDevice() { DeviceLimits::forgetDevice(); }
    StandInCanvasDevice(const StandInCanvasDevice &) = delete;
    StandInCanvasDevice &operator=(const StandInCanvasDevice &) = delete;
};

} // namespace TestSupport
