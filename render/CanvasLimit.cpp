/*
 * Turns the device's image sides and memory figures into two limits, then measures canvas sizes
 * against them. The constructor fixes both limits once, and shortfall() is the only test of a
 * size. largestLike() computes a scale from the same limits but still puts its result through
 * shortfall(), so rounding is judged by the rule callers see.
 */
#include "render/CanvasLimit.h"

#include "app/DeviceLimits.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>

#include <algorithm>
#include <cmath>

// With an allocation limit of 1 GiB and 7 GiB left beside the screens, the quarter is 1.75 GiB, so
// the allocation decides: 268435456 pixels.
CanvasLimit::CanvasLimit(const DeviceLimits &device, quint64 screenMemory)
    : m_known(device.isKnown())
    , m_maxImage(device.maxImage())
    , m_maxPixels(qMin(device.maxAllocation(), usableQuarter(device.globalMemory(), screenMemory)) / 4)
{
}

CanvasLimit CanvasLimit::ofDevice()
{
    return CanvasLimit(DeviceLimits::ofDevice(), screenMemory());
}

quint64 CanvasLimit::screenMemory()
{
    quint64 total = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        // Screen sizes are in device-independent pixels: 1920x1080 at ratio 1.5 is 2880x1620,
        // which at depth 32 takes 55987200 bytes for three buffers.
        const qreal ratio = screen->devicePixelRatio();
        const quint64 width = quint64(qRound(screen->size().width() * ratio));
        const quint64 height = quint64(qRound(screen->size().height() * ratio));
        total += quint64(screen->depth() / 8) * width * height * 3;
    }
    return total;
}

quint64 CanvasLimit::usableQuarter(quint64 total, quint64 reserved)
{
    return total > reserved ? (total - reserved) / 4 : 0;
}

QString CanvasLimit::shortfall(const QSize &size) const
{
    if (!m_known)
        return QString();
    const bool tooLarge = size.height() > m_maxImage.height() || size.width() > m_maxImage.width();
    // Widened before multiplying, as the product of two int sides can overflow an int.
    const quint64 pixels = quint64(qMax(0, size.width())) * quint64(qMax(0, size.height()));
    if (!tooLarge && pixels <= m_maxPixels)
        return QString();
    QString text = QStringLiteral("Not enough video memory for canvas: requested %1x%2, maximum is ")
                       .arg(size.width())
                       .arg(size.height());
    if (tooLarge)
        text += QStringLiteral("%1x%2").arg(m_maxImage.width()).arg(m_maxImage.height());
    else
        text += QStringLiteral("%1 pixels").arg(m_maxPixels);
    return text;
}

QSize CanvasLimit::largestLike(const QSize &size) const
{
    if (size.width() < 1 || size.height() < 1 || shortfall(size).isEmpty())
        return size;
    const double width = size.width();
    const double height = size.height();
    const double longer = std::max(width, height);
    // The square root turns a ratio of areas into one of sides. With sides up to 16384 and
    // 268435456 pixels, 20000x10000 gets min(0.8192, 1.6384, 1.158) and becomes 16384x8192.
    double scale = std::min({double(qMax(0, m_maxImage.width())) / width, double(qMax(0, m_maxImage.height())) / height,
                             std::sqrt(double(m_maxPixels) / (width * height))});
    // A hair above the product before rounding down, so that a side the limit gives exactly is not
    // lost to the rounding of the division; should the rounded size still not be drawn, a pixel less
    // on its longer side.
    const auto scaled = [&] {
        return QSize(std::max(1, int(std::floor(width * scale + 1e-6))),
                     std::max(1, int(std::floor(height * scale + 1e-6))));
    };
    QSize fitted = scaled();
    for (int attempt = 0; attempt < 4 && !shortfall(fitted).isEmpty(); ++attempt) {
        scale = (std::max(fitted.width(), fitted.height()) - 1) / longer;
        fitted = scaled();
    }
    return fitted;
}
