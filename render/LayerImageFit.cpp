#include "render/LayerImageFit.h"

#include "app/DeviceLimits.h"
#include "render/ShownLayerArea.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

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

// Where the stored grid that puts pixel boundaries on the layer point at lies: the fraction of a pixel,
// between -1 and 0, by which the grid's pixel 0 starts before the layer's edge.
double layerImageFitPhase(double density, double at)
{
    const double grid = density * at;
    const double phase = grid - std::ceil(grid);
    // Within the rounding of the canvas's mapping the grid is the picture's own.
    return phase > -1e-4 || phase < -1.0 + 1e-4 ? 0.0 : phase;
}

// The window grown by margin on every side as far as the whole reaches, a side that meets the whole's
// edge giving its share to the other.
QRect layerImageFitGrown(const QRect &window, const QRect &all, int margin)
{
    const auto axis = [margin](int start, int length, int allLength, int *grownStart, int *grownLength) {
        *grownLength = int(qMin(qint64(allLength), qint64(length) + 2 * qint64(margin)));
        const qint64 centred = qint64(start) - (qint64(*grownLength) - length) / 2;
        *grownStart = int(qBound(qint64(0), centred, qint64(allLength - *grownLength)));
    };
    int x = 0, width = 0, y = 0, height = 0;
    axis(window.x(), window.width(), all.width(), &x, &width);
    axis(window.y(), window.height(), all.height(), &y, &height);
    return QRect(x, y, width, height);
}

// The window grown by the widest margin, up to most, that the device and a budget of pixels hold.
QRect layerImageFitWidest(const QRect &window, const QRect &all, int most, double budget, QSize deviceLimit,
                          quint64 deviceBytes)
{
    const auto holds = [&](int margin) {
        const QRect grown = layerImageFitGrown(window, all, margin);
        return LayerImageFit::fits(grown.size(), deviceLimit, deviceBytes) &&
               double(grown.width()) * double(grown.height()) <= budget;
    };
    int held = 0;
    int over = most + 1;
    while (over - held > 1) {
        const int margin = held + (over - held) / 2;
        if (holds(margin))
            held = margin;
        else
            over = margin;
    }
    return layerImageFitGrown(window, all, held);
}

// Whether the part shown with all of its reach fits the device wherever a canvas of the same size lay
// on the layer: the most of the whole that the part grown by the reach covers.
bool layerImageFitHoldsAnywhere(const QRect &shown, const QRect &all, int reach, QSize deviceLimit,
                                quint64 deviceBytes)
{
    const auto length = [reach](int shownLength, int allLength) {
        return int(qMin(qint64(allLength), qint64(shownLength) + 2 * qint64(reach)));
    };
    return LayerImageFit::fits(QSize(length(shown.width(), all.width()), length(shown.height(), all.height())),
                               deviceLimit, deviceBytes);
}

// The needed window grown towards the whole as far as the device and the budget for context hold.
QRect layerImageFitWithContext(const QRect &needed, const QRect &all, QSize deviceLimit, quint64 deviceBytes)
{
    const double budget = qMax(LayerImageFit::contextPixels, double(needed.width()) * double(needed.height()));
    return layerImageFitWidest(needed, all, qMax(all.width(), all.height()), budget, deviceLimit, deviceBytes);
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
    fit.m_whole = layerImageFitWhole(imageSize, fit.m_density);
    fit.m_window = layerImageFitWindow(shownArea, fit.m_density, fit.m_whole);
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
        fit.m_whole = layerImageFitWhole(imageSize, fit.m_density);
        fit.m_window = layerImageFitWindow(shownArea, fit.m_density, fit.m_whole);
    }
    return fit;
}

bool LayerImageFit::layOnCanvasGrid(const ShownLayerArea &shown, float renderScale)
{
    if (!shown.alongLayerAxes())
        return false;
    // Finer than the render's pixels the composite magnifies the picture's own pixels: the canvas's
    // grid is not one the picture is kept on.
    const QSizeF density = shown.density();
    const double finest = double(renderScale) * (1.0 + 1e-6);
    if (!(density.width() <= finest && density.height() <= finest))
        return false;
    const QPointF origin = shown.gridOrigin();
    m_density = density;
    m_phase = QPointF(layerImageFitPhase(density.width(), origin.x()), layerImageFitPhase(density.height(), origin.y()));
    return true;
}

QRect LayerImageFit::shownOnGrid(const QRectF &area) const
{
    // The canvas's pixel edges fall on stored pixel edges but for the rounding of the canvas's
    // mapping, far below half a pixel.
    const double slack = 0.25;
    const QPoint from(int(std::floor(area.left() * m_density.width() - m_phase.x() + slack)),
                      int(std::floor(area.top() * m_density.height() - m_phase.y() + slack)));
    const QPoint to(int(std::ceil(area.right() * m_density.width() - m_phase.x() - slack)),
                    int(std::ceil(area.bottom() * m_density.height() - m_phase.y() - slack)));
    return QRect(from, to - QPoint(1, 1));
}

QSize LayerImageFit::storedExtent(QSizeF extent, QPointF phase)
{
    return QSize(qMax(1, int(std::ceil(extent.width() - phase.x() - 1e-4))),
                 qMax(1, int(std::ceil(extent.height() - phase.y() - 1e-4))));
}

LayerImageFit LayerImageFit::onCanvasGrid(QSize imageSize, float renderScale, const ShownLayerArea &shown,
                                          QSize deviceLimit, quint64 deviceBytes)
{
    LayerImageFit fit;
    if (!fit.layOnCanvasGrid(shown, renderScale))
        return fit;
    fit.m_whole = storedExtent(QSizeF(imageSize.width() * fit.m_density.width(),
                                      imageSize.height() * fit.m_density.height()),
                               fit.m_phase);
    QRect window = fit.shownOnGrid(shown.bounds()).intersected(QRect(QPoint(0, 0), fit.m_whole));
    // A layer beside the canvas shows nothing; one stored pixel of it stands in.
    if (window.isEmpty())
        window = QRect(0, 0, 1, 1);
    if (fits(window.size(), deviceLimit, deviceBytes))
        fit.m_window = window;
    return fit;
}

LayerImageFit LayerImageFit::aroundShownArea(QSize paddedSize, float renderScale, const QRectF &shownArea, int reach,
                                             bool reachNeeded, bool context, QSize deviceLimit, quint64 deviceBytes)
{
    LayerImageFit fit;
    const QRect all(QPoint(0, 0), paddedSize);
    if (all.isEmpty())
        return fit;
    fit.m_density = QSizeF(double(renderScale), double(renderScale));
    fit.m_whole = paddedSize;
    const QRect shown(QPoint(int(std::floor(shownArea.left())), int(std::floor(shownArea.top()))),
                      QPoint(int(std::ceil(shownArea.right())) - 1, int(std::ceil(shownArea.bottom())) - 1));
    const QRect needed = shown.adjusted(-reach, -reach, reach, reach).intersected(all);
    // A layer beside the canvas shows nothing; one pixel of it stands in.
    if (needed.isEmpty()) {
        fit.m_window = QRect(
            QPoint(qBound(0, shown.center().x(), all.right()), qBound(0, shown.center().y(), all.bottom())), QSize(1, 1));
        return fit;
    }
    if (!fits(needed.size(), deviceLimit, deviceBytes) ||
        (reachNeeded && !layerImageFitHoldsAnywhere(shown, all, reach, deviceLimit, deviceBytes)))
        return fit;
    fit.m_window = context ? layerImageFitWithContext(needed, all, deviceLimit, deviceBytes) : needed;
    return fit;
}

double LayerImageFit::paddedPhase(double phase, double padding)
{
    return layerImageFitPhase(1.0, phase + padding);
}

int LayerImageFit::paddedOffset(double phase, double padding)
{
    return qRound(phase - paddedPhase(phase, padding) + padding);
}

LayerImageFit LayerImageFit::onCanvasGridAround(QSize paddedSize, QPoint paddingOffset, float renderScale,
                                                const ShownLayerArea &shown, int reach, bool reachNeeded, bool context,
                                                QSize deviceLimit, quint64 deviceBytes)
{
    LayerImageFit fit;
    if (paddedSize.isEmpty() || !fit.layOnCanvasGrid(shown, renderScale))
        return fit;
    // Stored pixels per render pixel, in which the padding and the padded image are measured here.
    const QSizeF ratio(fit.m_density.width() / double(renderScale), fit.m_density.height() / double(renderScale));
    const QPointF padding(paddingOffset.x() * ratio.width(), paddingOffset.y() * ratio.height());
    const QPointF phase0(paddedPhase(fit.m_phase.x(), padding.x()), paddedPhase(fit.m_phase.y(), padding.y()));
    const QPoint offset0(paddedOffset(fit.m_phase.x(), padding.x()), paddedOffset(fit.m_phase.y(), padding.y()));
    fit.m_whole = storedExtent(QSizeF(paddedSize.width() * ratio.width(), paddedSize.height() * ratio.height()), phase0);
    const QRect all(QPoint(0, 0), fit.m_whole);
    const QRect shownPart = fit.shownOnGrid(shown.bounds()).translated(offset0);
    QRect needed = shownPart.adjusted(-reach, -reach, reach, reach).intersected(all);
    // A layer beside the canvas shows nothing; one pixel of it stands in.
    if (needed.isEmpty()) {
        fit.m_window = QRect(QPoint(qBound(0, shownPart.center().x(), all.right()),
                                    qBound(0, shownPart.center().y(), all.bottom())),
                             QSize(1, 1));
        return fit;
    }
    if (reachNeeded && !layerImageFitHoldsAnywhere(shownPart, all, reach, deviceLimit, deviceBytes))
        return fit;
    if (!fits(needed.size(), deviceLimit, deviceBytes)) {
        // The part shown as wide as the device (a canvas as wide as it draws): it is kept with as much of
        // what the effects read around it as the device holds besides, rather than reduced, softening
        // all of it, for what they would read beyond the canvas's edge.
        const QRect held = shownPart.intersected(all);
        if (!fits(held.size(), deviceLimit, deviceBytes))
            return fit;
        needed = layerImageFitWidest(held, all, reach, std::numeric_limits<double>::max(), deviceLimit, deviceBytes);
    }
    fit.m_window = context ? layerImageFitWithContext(needed, all, deviceLimit, deviceBytes) : needed;
    return fit;
}
