#include "render/LayerImageFit.h"

#include "app/DeviceLimits.h"

#include <QtGlobal>

#include <cmath>

namespace {

QSize layerImageFitWhole(QSize imageSize, QSizeF density)
{
    return QSize(qMax(1, int(std::ceil(imageSize.width() * density.width()))),
                 qMax(1, int(std::ceil(imageSize.height() * density.height()))));
}

QRect layerImageFitWindow(const QRectF &shownArea, QSizeF density, QSize whole)
{
    const QRect all(QPoint(0, 0), whole);
    if (shownArea.isEmpty())
        return all;
    const int m = LayerImageFit::windowMargin;
    const QPoint from(int(std::floor(shownArea.left() * density.width())) - m,
                      int(std::floor(shownArea.top() * density.height())) - m);
    const QPoint to(int(std::ceil(shownArea.right() * density.width())) + m,
                    int(std::ceil(shownArea.bottom() * density.height())) + m);
    const QRect window = QRect(from, to - QPoint(1, 1)).intersected(all);
    // A layer beside the canvas shows nothing; one stored pixel of it stands in.
    return window.isEmpty() ? QRect(0, 0, 1, 1) : window;
}

// The factors that bring a size within the device's image sides and allocation. The pixels that do not
// shrink with the density (a window's margins, the rounding outwards) are kept out of a side's factor.
QSizeF layerImageFitReduction(QSize size, QSize deviceLimit, quint64 deviceBytes, int fixed)
{
    const auto side = [fixed](int limit, int length) {
        if (length <= limit)
            return 1.0;
        return length > 2 * fixed && limit > 2 * fixed ? double(limit - fixed) / double(length - fixed)
                                                       : double(qMax(1, limit)) / double(length);
    };
    double x = side(deviceLimit.width(), size.width());
    double y = side(deviceLimit.height(), size.height());
    const double pixels = size.width() * x * size.height() * y;
    const double allowed = double(deviceBytes / LayerImageFit::bytesPerPixel);
    if (pixels > allowed) {
        const double area = std::sqrt(allowed / pixels);
        x *= area;
        y *= area;
    }
    return QSizeF(x, y);
}

} // namespace

bool LayerImageFit::fits(QSize size, QSize deviceLimit, quint64 deviceBytes)
{
    return DeviceLimits(0, deviceBytes, deviceLimit).holdsImage(size, bytesPerPixel);
}

LayerImageFit LayerImageFit::choose(QSize imageSize, float renderScale, float scaleX, float scaleY,
                                    const QRectF &shownArea, QSize deviceLimit, quint64 deviceBytes)
{
    LayerImageFit fit;
    // The composite reads a layer scaled down on the canvas at no more than its scale. Masks and
    // effects draw over the layer's own image at its density, finer than the canvas: for them it is
    // reduced only as far as the device needs.
    const bool allNeeded = shownArea.isEmpty();
    fit.m_density = QSizeF(double(renderScale) * (allNeeded ? 1.0 : qMin(1.0, std::fabs(double(scaleX)))),
                           double(renderScale) * (allNeeded ? 1.0 : qMin(1.0, std::fabs(double(scaleY)))));
    fit.m_window = layerImageFitWindow(shownArea, fit.m_density, layerImageFitWhole(imageSize, fit.m_density));
    // Rounding and the margin may leave a reduced window a pixel over: a few rounds settle it.
    for (int round = 0; round < 8 && !fits(fit.m_window.size(), deviceLimit, deviceBytes); ++round) {
        QSizeF reduction = layerImageFitReduction(fit.m_window.size(), deviceLimit, deviceBytes,
                                                  allNeeded ? 1 : 2 * windowMargin + 2);
        if (round > 0) {
            // Only the sides still over the limit give a little more.
            if (reduction.width() < 1.0)
                reduction.rwidth() *= 0.999;
            if (reduction.height() < 1.0)
                reduction.rheight() *= 0.999;
        }
        fit.m_density = QSizeF(fit.m_density.width() * reduction.width(), fit.m_density.height() * reduction.height());
        fit.m_window = layerImageFitWindow(shownArea, fit.m_density, layerImageFitWhole(imageSize, fit.m_density));
    }
    return fit;
}
