#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

class DeviceLimits;

// The largest canvas the graphics device draws: no side longer than its largest image, and no more
// pixels than its largest allocation, or a quarter of its memory beside the screens' share, holds at
// four bytes a pixel.
class CanvasLimit
{
public:
    // No limit known: every size is drawn.
    CanvasLimit() = default;
    CanvasLimit(const DeviceLimits &device, quint64 screenMemory);

    // The render engine's device (DeviceLimits::ofDevice), the screens taking their share as they are
    // now; no limit when no device is known. GUI thread.
    static CanvasLimit ofDevice();
    // Bytes of screen memory (three buffers per screen): the share of the device memory the display
    // keeps for itself. GUI thread: the window system is asked.
    static quint64 screenMemory();
    // (total - reserved) / 4, or 0 when the reserved part is larger: never wraps around.
    static quint64 usableQuarter(quint64 total, quint64 reserved);

    // Empty when a canvas of that size is drawn, else the text for the user.
    QString shortfall(const QSize &size) const;
    // The size itself when a canvas of it is drawn; else the largest of its proportions that is, each
    // side rounded down, so that the size scaled down covers it, but never below one pixel.
    QSize largestLike(const QSize &size) const;
    // The longest sides a canvas has here; empty when no limit is known.
    QSize longestSides() const { return m_maxImage; }
    // The bytes a canvas may take at sixteen a pixel (its two images of half floats): a canvas of no
    // side too long is drawn when its width x height x 16 is within them. 0 when no limit is known.
    quint64 memoryBudget() const { return m_maxPixels * 16; }

private:
    bool m_known = false;
    QSize m_maxImage;
    quint64 m_maxPixels = 0;
};
