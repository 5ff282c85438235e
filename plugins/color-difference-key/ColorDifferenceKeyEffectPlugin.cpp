/*
 * Keys out a red, green or blue screen in two device passes. The key channel is settled first,
 * from the stored property or from a histogram, because both kernels take it as an argument. A
 * reduction then gathers statistics row by row, the processor folds them into one low and one high
 * bound, and the second kernel applies those bounds together with the slider values. The read-back
 * between the passes blocks, so the bounds are known before the second kernel is set up.
 */
#include "ColorDifferenceKeyEffectPlugin.h"

#include "CLHistogram.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PropertyValue.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_ColorDifferenceKeyKernels();
int qCleanupResources_ColorDifferenceKeyKernels();

namespace {

// Qt's AltModifier bit, as the effects panel passes held keys in the render flags.
const qint32 colorDifferenceKeyAltModifier = 0x08000000;

// A number property limited to its control's range; a missing or unreadable value is the default.
float colorDifferenceKeyNumber(const EffectParams &effect, const char *name, double fallback, double minimum,
                               double maximum)
{
    return float(PropertyValue::number(effect.values.value(QString::fromLatin1(name)), fallback, minimum, maximum));
}

} // namespace

ColorDifferenceKeyEffectPlugin::ColorDifferenceKeyEffectPlugin()
    : EffectPluginFrame(&qInitResources_ColorDifferenceKeyKernels, &qCleanupResources_ColorDifferenceKeyKernels)
{
}

void ColorDifferenceKeyEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("ColorDifferenceKey"));
}

// Picks the channel whose fullest histogram bin lies furthest towards the bright end. This
// compares where the peaks are, not how tall they are: peaks at bins 40, 180 and 60 give green.
int ColorDifferenceKeyEffectPlugin::detectKeyChannel(PluginRenderAPI *api, cl_mem image, QSize size, int wideGamut)
{
    CLHistogram histogram(api, image, size.width(), size.height(), wideGamut, CLHistogram::RGBA, true);
    // The unsmoothed bins are asked for, so a peak keeps its exact position. The call waits for
    // the device.
    const std::vector<float> bins = histogram.bins(false);
    int peak[3] = {0, 0, 0};
    // 256 bins of four interleaved channels make 1024 values. A histogram that failed comes back
    // empty, which leaves all three peaks at 0 and so ends in green.
    if (bins.size() >= 1024) {
        for (int channel = 0; channel < 3; ++channel) {
            float largest = 0.0f;
            for (int bin = 0; bin < 256; ++bin) {
                const float value = bins[size_t(bin * 4 + channel)];
                // The strict comparison keeps the lowest of several equally full bins.
                if (value > largest) {
                    largest = value;
                    peak[channel] = bin;
                }
            }
        }
    }
    // Red and blue must beat both other channels outright, so a tie at the top falls through to
    // green: peaks of 200, 50 and 200 give green even though its own peak is the lowest.
    if (peak[Red] > peak[Green] && peak[Red] > peak[Blue])
        return Red;
    if (peak[Blue] > peak[Red] && peak[Blue] > peak[Green])
        return Blue;
    return Green;
}

EffectRenderStatus ColorDifferenceKeyEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                                          EffectRenderTarget target)
{
    const EffectParams &effect = params.effect;
    const int width = target.outputSize.width();
    const int height = target.outputSize.height();
    const int wideGamut = params.workingProfile != 0 ? 1 : 0;
    // The screen and the frame's differences are measured over the whole layer, where the input holds
    // part of it.
    const cl_mem measured = target.whole ? target.whole : target.input;
    // The size must follow the same choice as the image above, since it sets both the histogram's
    // area and the number of rows reduced.
    const QSize measuredSize = target.whole ? target.wholeSize : target.outputSize;

    const QString keyName = effect.values.value(QStringLiteral("keyColor")).toString();
    int key = Green;
    // A named colour skips the histogram and its wait. Any other value, a missing property
    // included, has the channel detected.
    if (keyName == QLatin1String("red"))
        key = Red;
    else if (keyName == QLatin1String("green"))
        key = Green;
    else if (keyName == QLatin1String("blue"))
        key = Blue;
    else
        key = detectKeyChannel(api, measured, measuredSize, wideGamut);

    // The percentages become fractions, and removal and soften are also inverted: removal 0 gives
    // r = 1, and the default soften of 67 gives s = 0.33.
    const float r = 1.0f - colorDifferenceKeyNumber(effect, "removal", 0.0, 0.0, 100.0) * 0.01f;
    const float s = 1.0f - colorDifferenceKeyNumber(effect, "soften", 67.0, 0.0, 100.0) * 0.01f;
    // This one is a plain factor and not a percentage; its lower limit of 0.01 keeps it above
    // zero.
    const float crush = colorDifferenceKeyNumber(effect, "crush-transp", 1.0, 0.01, 5.0);
    const float detail = colorDifferenceKeyNumber(effect, "detail", 100.0, 0.0, 100.0) * 0.01f;
    const float spill = colorDifferenceKeyNumber(effect, "spill-suppression-removal", 100.0, 0.0, 100.0) * 0.01f;
    const float sr = s * r;
    // The reciprocal of the distance from sr to r, as r - s * r = (1 - s) * r. With the defaults
    // that is 1 / 0.67, about 1.49. Soften 0 or removal 100 makes the distance zero and the
    // quotient infinite, so the largest float stands in and the kernel receives a finite number.
    float ramp = 1.0f / ((1.0f - s) * r);
    if (!std::isfinite(ramp))
        ramp = std::numeric_limits<float>::max();
    const bool showMatte = effect.values.value(QStringLiteral("viewMatte")).toBool()
                           || (effect.renderFlags & colorDifferenceKeyAltModifier) != 0;

    // Statistics of the frame's differences, one row per work item, read back as a column. The
    // column keeps at least two rows: one row would make it a one-dimensional image.
    float low = 2.0f;
    // The two bounds start the wrong way round, low at 2 and top at -2, so that the first row
    // counted replaces both for differences between those values.
    float top = -2.0f;
    double sum = 0.0;
    double count = 0.0;
    const int rowCount = measuredSize.height();
    if (measuredSize.width() > 0 && rowCount > 0) {
        cl_mem column = api->createImage2D(1, size_t(std::max(2, rowCount)), CL_RGBA, CL_FLOAT, true);
        cl_kernel reduction = api->createKernel(QStringLiteral("ColorDifferenceKey"), QStringLiteral("Reduction"));
        api->setKernelArg(reduction, 0, measured);
        api->setKernelArg(reduction, 1, column);
        api->setKernelArg(reduction, 2, key);
        api->setKernelArg(reduction, 3, measuredSize.width(), rowCount);
        const size_t global[2] = {1, size_t(rowCount)};
        api->executeKernel(reduction, 2, global, nullptr, nullptr);
        // Rows start as zeros, and a zero count marks a row to skip. Without a column image, or
        // after a failed read, no row therefore contributes and the fallback bounds below apply.
        std::vector<float> rows(size_t(rowCount) * 4, 0.0f);
        if (column) {
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {1, size_t(rowCount), 1};
            // The blocking read makes the rows complete on return, so the column can be released
            // straight after. The row pitch of 16 bytes is one pixel of four floats, and the
            // region leaves out the padding row of a one-row area.
            const cl_int status = clEnqueueReadImage(api->commandQueue(), column, CL_TRUE, origin, region, 16, 0,
                                                     rows.data(), 0, nullptr, nullptr);
            if (status != CL_SUCCESS) {
                std::fill(rows.begin(), rows.end(), 0.0f);
                api->reportError(QStringLiteral("Error reading back image: %1").arg(status));
            }
            api->releaseImage2D(column);
        }
        for (int row = 0; row < rowCount; ++row) {
            const float *entry = rows.data() + size_t(row) * 4;
            // Written as a negation so that a NaN count is skipped as well.
            if (!(entry[3] > 0.0f))
                continue;
            low = std::min(low, entry[0]);
            top = std::max(top, entry[1]);
            // Sums and counts are added up separately, which weights each row by its pixels;
            // averaging the row means would give a row with one counted pixel as much say as a
            // full one. Doubles keep small rows from being lost in a large total.
            sum += double(entry[2]);
            count += double(entry[3]);
        }
    }

    float high = 1.0f;
    if (count > 0.0) {
        const float mean = float(sum / count);
        const float mid = (low + top) * 0.5f;
        // Detail slides the upper bound from the midpoint of the range (0) to the mean (1). With
        // low 0.1, top 0.7 and mean 0.5 the midpoint is 0.4, and a detail of 0.5 gives 0.45.
        high = mid + detail * (mean - mid);
    } else {
        // No pixel shows the key colour: the difference is used as it is.
        low = 0.0f;
        high = 1.0f;
    }

    cl_kernel apply = api->createKernel(QStringLiteral("ColorDifferenceKey"), QStringLiteral("ApplyMatte"));
    // The matte is applied to the input alone, even where the bounds were measured over the whole
    // layer.
    api->setKernelArg(apply, 0, target.input);
    api->setKernelArg(apply, 1, target.output);
    api->setKernelArg(apply, 2, key);
    api->setKernelArg(apply, 3, spill);
    api->setKernelArg(apply, 4, low);
    api->setKernelArg(apply, 5, high);
    api->setKernelArg(apply, 6, crush);
    api->setKernelArg(apply, 7, sr);
    api->setKernelArg(apply, 8, ramp);
    api->setKernelArg(apply, 9, r);
    api->setKernelArg(apply, 10, showMatte ? 1 : 0);
    api->executeKernel(apply, width, height);
    return EffectRenderStatus{showMatte ? EffectRenderStatus::RenderedAndStop : EffectRenderStatus::Rendered,
                              QString()};
}
