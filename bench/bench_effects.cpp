// The curves and levels effects over a 4000 x 3000 layer, loaded from the program's plug-in folder
// and rendered through the host's render services on the OpenCL device, beside a plain C++ loop
// doing the same per-pixel work on one thread.
#include "EffectPluginInterface.h"
#include "bench/BenchSupport.h"
#include "CurvesLookupTable.h"
#include "LevelsSettings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One synthetic picture is run through two effect plug-ins, and each time is printed beside a C++
// loop that starts from the same pixels. benchCurves and benchLevels build the settings, which go
// unchanged both to the plug-in and to the helper that turns them into a lookup table or level
// values for the loop. Input and output images are created once and shared by both effects. Only
// times are compared here; the resulting pixels are not. A failed load or render ends the program
// with status 1.
const int benchWidth = 4000;
const int benchHeight = 3000;
const int benchRuns = 5;

// Green and alpha hold only the equal pairs 0 and 255, while the master, red and blue lists bend
// or shift their curves, so the lookups do not all return their input.
QVariantMap benchCurves()
{
    const auto list = [](std::initializer_list<std::pair<int, int>> points) {
        QVariantList result;
        for (const auto &point : points)
            result.append(QVariantMap{{QStringLiteral("tone"), point.first}, {QStringLiteral("shift"), point.second}});
        return result;
    };
    return {{QStringLiteral("channelView"), QStringLiteral("all")},
            {QStringLiteral("points"),
             QVariantMap{{QStringLiteral("all"), list({{0, 0}, {64, 40}, {192, 220}, {255, 255}})},
                         {QStringLiteral("red"), list({{0, 20}, {128, 150}, {255, 235}})},
                         {QStringLiteral("green"), list({{0, 0}, {255, 255}})},
                         {QStringLiteral("blue"), list({{30, 0}, {200, 255}})},
                         {QStringLiteral("alpha"), list({{0, 0}, {255, 255}})}}}};
}

QVariantMap benchLevels()
{
    // The first number goes to the master group, the second to red, green and blue alike.
    const auto group = [](double all, double channel) {
        return QVariantMap{{QStringLiteral("all"), all}, {QStringLiteral("red"), channel},
                           {QStringLiteral("green"), channel}, {QStringLiteral("blue"), channel}};
    };
    return {{QStringLiteral("inputBlack"), group(0.05, 0.02)}, {QStringLiteral("inputWhite"), group(0.9, 0.95)},
            {QStringLiteral("outputBlack"), group(0.0, 0.01)}, {QStringLiteral("outputWhite"), group(1.0, 0.98)},
            {QStringLiteral("outputGamma"), group(1.4, 0.8)}};
}

// Reads one curve from a table of RGBA rows: the row and channel choose the start, and
// neighbouring entries of a curve lie four floats apart. The index clamp keeps reads inside the
// row.
float benchLookup(const std::vector<float> &table, float v, int row, int channel)
{
    const int w = CurvesLookupTable::tableWidth;
    const float *base = table.data() + row * w * 4 + channel;
    const auto texel = [base, w](int i) { return base[std::min(std::max(i, 0), w - 1) * 4]; };
    // Beyond the ends the curve continues along the slope of its last two entries. In a table 256
    // wide ending in 0.98 and 1.0, an input of 1.01 gives 1.0 + 0.02 * 0.01 * 256 = 1.0512.
    if (v > 1.0f)
        return texel(w - 1) + (texel(w - 1) - texel(w - 2)) * (v - 1.0f) * w;
    if (v < 0.0f)
        return texel(0) + (texel(0) - texel(1)) * (-v) * w;
    const float x = v * (w - 1);
    // Truncation is the floor here because v is not negative. At v = 1 the index is the last entry
    // and i + 1 would lie past it; the clamp returns the last entry again, with weight 0.
    const int i = int(x);
    const float f = x - i;
    return texel(i) * (1.0f - f) + texel(i + 1) * f;
}

void benchCurvesCpu(const std::vector<float> &table, std::vector<float> &pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The inner lookup is the master curve in channel 3 of row 0, and its result goes through
        // the channel's own curve. Swapping them would change the picture. Alpha uses only channel
        // 3 of row 1.
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = benchLookup(table, benchLookup(table, pixels[i + c], 0, 3), 0, c);
        pixels[i + 3] = benchLookup(table, pixels[i + 3], 1, 3);
    }
}

float benchLevel(float inBlack, float inWhite, float gamma, float v)
{
    float t = v - inBlack;
    // Equal black and white points would divide by zero, so they become a hard step. Otherwise
    // 0.475 between 0.05 and 0.9 gives 0.425 / 0.85 = 0.5.
    t = inWhite != inBlack ? t / (inWhite - inBlack) : (t > 0.0f ? 1.0f : 0.0f);
    // A negative base with a fractional exponent gives NaN, so values below the black point stay
    // linear and negative. With gamma 1.4, 0.5 becomes about 0.61.
    if (t > 0.0f && gamma != 1.0f)
        t = std::pow(t, 1.0f / gamma);
    return t;
}

// The values come in groups of five: input black, input white, output black, output white, gamma.
// The master group is first, then red, green and blue at offsets 5, 10 and 15. Alpha is left
// alone.
void benchLevelsCpu(const LevelsSettings::Values &s, std::vector<float> &pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4) {
        float *c = pixels.data() + i;
        const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        const float t = benchLevel(s[0], s[1], s[4], y) * (s[3] - s[2]);
        // The master levels act on luminance, and one factor scales the three channels so their
        // proportions hold. For luminance 0.475 these settings give about 0.61 / 0.475 = 1.28.
        // Black has no ratio and keeps factor 1.
        const float k = y != 0.0f ? t / y : 1.0f;
        for (int ch = 0; ch < 3; ++ch) {
            const float *g = s.data() + 5 * (ch + 1);
            c[ch] = benchLevel(g[0], g[1], g[4], c[ch] * k + s[2]) * (g[3] - g[2]) + g[2];
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    BenchSupport bench;
    if (!bench.start())
        return 1;

    std::vector<float> pixels(size_t(benchWidth) * benchHeight * 4);
    // Red rises along x, green along y, and blue repeats every 256 pixels along the diagonals.
    // Alpha is 1 throughout.
    for (int y = 0; y < benchHeight; ++y) {
        for (int x = 0; x < benchWidth; ++x) {
            float *p = pixels.data() + (size_t(y) * benchWidth + x) * 4;
            p[0] = float(x) / benchWidth;
            p[1] = float(y) / benchHeight;
            p[2] = float((x + y) % 256) / 255.0f;
            p[3] = 1.0f;
        }
    }
    const QSize size(benchWidth, benchHeight);
    cl_mem input = bench.createImage(size, CL_MEM_READ_WRITE, pixels.data());
    cl_mem output = input ? bench.createImage(size, CL_MEM_READ_WRITE) : nullptr;
    if (!output)
        return 1;

    struct Case {
        const char *library;
        QString property;
        QVariantMap value;
    };
    const Case cases[] = {{"libcurves-plugin.so", QStringLiteral("curves"), benchCurves()},
                          {"liblevels-plugin.so", QStringLiteral("levels"), benchLevels()}};
    std::printf("%d x %d float RGBA, best of %d runs after one discarded\n", benchWidth, benchHeight, benchRuns);
    for (const Case &effect : cases) {
        EffectPluginInterface *plugin = bench.loadPlugin(effect.library);
        if (!plugin)
            return 1;

        EffectRenderParams params;
        params.inputWidth = benchWidth;
        params.inputHeight = benchHeight;
        params.effect.effectId = QUuid::createUuid();
        params.effect.values.insert(effect.property, effect.value);
        // The output has the input's size with no offset, and the second effect overwrites the
        // first one's result.
        EffectRenderTarget target;
        target.input = input;
        target.output = output;
        target.outputSize = QSize(benchWidth, benchHeight);

        const double best = bench.bestRender(plugin, params, target, benchRuns);
        // A negative time reports a failed render.
        if (best < 0.0)
            return 1;

        // The loops write in place, so each effect gets a new copy, made before the clock starts.
        std::vector<float> work = pixels;
        QElapsedTimer timer;
        timer.start();
        // Building the lookup table or the level values is part of the measured time.
        if (effect.property == QLatin1String("curves"))
            benchCurvesCpu(CurvesLookupTable::lookupTable(effect.value), work);
        else
            benchLevelsCpu(LevelsSettings::values(effect.value), work);
        const double cpu = BenchSupport::milliseconds(timer);
        const double megapixels = double(benchWidth) * benchHeight / 1e6;
        // The picture has 12 megapixels, so 24 ms would print as 500 Mpx/s.
        std::printf("%-8s render (histogram + pass): %8.1f ms %7.1f Mpx/s | plain C++ loop, 1 thread: %8.1f ms %7.1f Mpx/s\n",
                    qPrintable(effect.property), best, megapixels / best * 1000.0, cpu, megapixels / cpu * 1000.0);
    }
    clReleaseMemObject(input);
    clReleaseMemObject(output);
    return 0;
}
