// Compositing a stack of five canvas-sized layers (Normal, Multiply, Screen, Overlay, Soft light)
// through the compositor on the OpenCL device, beside the same blends in a plain single-threaded
// C++ loop over float pixels and beside the memory-bandwidth time of the bytes the passes move.

#include "app/Settings.h"
#include "bench/BenchSupport.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "render/CLMemoryManager.h"
#include "render/Compositor.h"
#include "render/RenderContext.h"
#include "render/RenderSettings.h"
#include "render/RenderTreeLayer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"

#include <QElapsedTimer>
#include <QFloat16>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QThread>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Main fills five pseudo-random layers, uploads them as half floats and keeps the rounded values
// for the C++ loop, so both sides blend the same input. The device stack is timed first, then its
// read-back, then benchCompositeCpu over the same layers. This array drives both: its order is the
// stacking order, its length is the layer count, and its numbers are the cases benchMix switches
// on. The last composite is compared with the loop's canvas, and that check decides the exit
// status along with the OpenCL messages. Opacities are written out in two places and must stay
// equal.
const int benchModes[] = {0, 4, 8, 10, 11};

float benchEncode(float x)
{
    return SrgbTransfer::encode(x);
}

float benchDecode(float x)
{
    return SrgbTransfer::decode(x);
}

// Blends one encoded channel, b from the backdrop and s from the layer, both expected in 0 to 1.
// Mode 0 has no case of its own and takes the default, which returns the layer's value.
float benchMix(int mode, float b, float s)
{
    switch (mode) {
    case 4: return b * s;
    case 8: return 1.0f - (1.0f - b) * (1.0f - s);
    // The backdrop picks the branch. A layer value of 0.5 leaves it unchanged: b = 0.25 gives 2 *
    // 0.5 * 0.25 = 0.25, and b = 0.75 gives 1 - 2 * 0.5 * 0.25 = 0.75.
    case 10: return b < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b);
    case 11:
        // Here the layer picks the branch. With b = 0.25 and s = 0.25 the result is 0.125 + 0.0625
        // * 0.5 = 0.15625; at s = 0.5 the root's factor is zero and b comes back. The root needs b
        // to be non-negative, which the caller's clamp ensures.
        return s < 0.5f ? 2.0f * b * s + b * b * (1.0f - 2.0f * s) : std::sqrt(b) * (2.0f * s - 1.0f) + 2.0f * b * (1.0f - s);
    default: return s;
    }
}

// The same per-pixel work as the device: encode both, blend, weigh by coverage, decode.
void benchCompositeCpu(std::vector<float> &canvas, const std::vector<float> &layer, int mode, float opacity)
{
    // Works in place, four floats to a pixel, so the layer must hold at least as many values as
    // the canvas. A later layer sees the result of the earlier ones.
    for (size_t i = 0; i < canvas.size(); i += 4) {
        float b[4], s[4];
        for (int c = 0; c < 3; ++c) {
            b[c] = std::clamp(benchEncode(canvas[i + c]), 0.0f, 1.0f);
            s[c] = std::clamp(benchEncode(layer[i + c]), 0.0f, 1.0f);
        }
        b[3] = canvas[i + 3];
        s[3] = layer[i + 3];
        // The pixel's coverage splits into three parts. With a = 0.4 over a backdrop alpha of 0.5,
        // the layer alone covers 0.2, the backdrop alone 0.3 and both together 0.2, so alpha is
        // 0.7.
        const float a = s[3] * opacity;
        const float layerOnly = a - a * b[3];
        const float backdropOnly = b[3] - a * b[3];
        const float both = a * b[3];
        const float alpha = layerOnly + backdropOnly + both;
        for (int c = 0; c < 3; ++c) {
            // Over a fully transparent backdrop there is no colour to blend with, so the layer's
            // own value stands in.
            const float mixed = b[3] == 0.0f ? s[c] : benchMix(mode, b[c], s[c]);
            float value = layerOnly * s[c] + backdropOnly * b[c] + (both > 0.0f ? both * mixed : 0.0f);
            // The sum above is weighted by coverage, and dividing by alpha turns it back into a
            // plain colour. A fully transparent pixel skips the division, which would be 0 / 0.
            if (alpha != 0.0f)
                value /= alpha;
            canvas[i + c] = std::clamp(benchDecode(value), 0.0f, 1.0f);
        }
        canvas[i + 3] = std::clamp(alpha, 0.0f, 1.0f);
    }
}

std::vector<float> benchLayerPixels(int width, int height, int seed)
{
    // The values depend on index and seed alone, so runs are repeatable. They are multiples of
    // 1/1000 below 1: index 1 gives 0.761 for seed 0 and 0.738 for seed 1.
    std::vector<float> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float((i * 2654435761u + size_t(seed) * 977u) % 1000u) / 1000.0f;
    // Layer 0 is opaque, the others get an alpha from 0.5 to just below 1. Once layer 0 is down at
    // full opacity the canvas stays opaque, up to rounding.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = seed == 0 ? 1.0f : 0.5f + pixels[i] * 0.5f;
    return pixels;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tallux"));
    QCoreApplication::setApplicationName(QStringLiteral("Brelvo Pro Bench"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Width and height count only as a pair: with a single argument both fall back to the default
    // size.
    const int width = args.size() > 2 ? args.at(1).toInt() : 1200;
    const int height = args.size() > 2 ? args.at(2).toInt() : 1800;
    const int layerCount = int(sizeof(benchModes) / sizeof(benchModes[0]));

    // A new, empty folder for this run, so programs cached by an earlier run are not picked up
    // from it. The override is set before the render context exists, and the folder is deleted
    // when main returns.
    QTemporaryDir programCache;
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"), programCache.path(), App::Override);

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    // The context has to be current before RenderContext is built on it. It is declared first and
    // therefore also destroyed after the render context.
    if (!gl.create() || !gl.makeCurrent(&surface)) {
        std::fprintf(stderr, "No OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    auto context = std::make_shared<RenderContext>(&gl);
    if (context->clContext()->hasError()) {
        std::fprintf(stderr, "OpenCL: %s\n", qPrintable(context->clContext()->errorText()));
        return 1;
    }
    Compositor compositor(context);
    std::printf("device: %s, %d host threads\ncanvas: %d x %d, %d layers (Normal, Multiply, Screen, Overlay, Soft light)\n",
                qPrintable(CLContext::deviceInfoString(context->clContext()->device(), CL_DEVICE_NAME)),
                QThread::idealThreadCount(), width, height, layerCount);

    const QSize size(width, height);
    std::vector<std::vector<float>> layers;
    std::vector<CLImage *> images;
    for (int i = 0; i < layerCount; ++i) {
        layers.push_back(benchLayerPixels(width, height, i));
        // The 16-bit integers are only storage for half floats. Rounding is visible at this size:
        // 0.761 becomes 1559 / 2048, about 0.76123.
        std::vector<quint16> half(layers.back().size());
        qFloatToFloat16(reinterpret_cast<qfloat16 *>(half.data()), layers.back().data(), qsizetype(half.size()));
        // The C++ loop blends the values the device holds.
        qFloatFromFloat16(layers.back().data(), reinterpret_cast<const qfloat16 *>(half.data()), qsizetype(half.size()));
        CLImage *image = context->memoryManager()->image(QUuid::createUuid(), size);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {size_t(width), size_t(height), 1};
        // The write blocks because the half-float buffer goes away at the end of this iteration.
        // Zero pitches mean tightly packed rows.
        clEnqueueWriteImage(context->clContext()->commandQueue(), image->image(), CL_TRUE, origin, region, 0, 0,
                            half.data(), 0, nullptr, nullptr);
        images.push_back(image);
    }

    RenderSettings settings;
    settings.rect = QRect(QPoint(0, 0), size);
    auto compositeStack = [&]() {
        compositor.begin(size, QColor(0, 0, 0, 0), settings);
        QSizeF ratio(1.0, 1.0);
        for (int i = 0; i < layerCount; ++i) {
            RenderTreeLayer layer;
            layer.width = float(width);
            layer.height = float(height);
            layer.blendMode = benchModes[i];
            // The same opacities are passed to the C++ loop below; changing one side alone makes
            // the final check fail.
            layer.opacity = i == 0 ? 1.0f : 0.8f;
            compositor.composite(layer, images[size_t(i)], &ratio, 0, nullptr);
        }
        compositor.finish();
        // Enqueued commands may still be running when the calls return. Without this wait the
        // timer would stop before the device has finished.
        clFinish(context->clContext()->commandQueue());
    };

    // The first stack pays for the program build, JIT and first touch of the images: discarded.
    compositeStack();
    double deviceMs = 1e30;
    QElapsedTimer timer;
    for (int repeat = 0; repeat < 3; ++repeat) {
        timer.restart();
        compositeStack();
        deviceMs = std::min(deviceMs, BenchSupport::milliseconds(timer));
    }

    // The export path's read-back of the composite into a 16-bit RGBA bitmap, after a discarded one.
    CLImage *composite = compositor.finish();
    // The caller owns the bitmap that readBack returns and has to unload it.
    FreeImage_Unload(composite->readBack());
    double readBackMs = 1e30;
    for (int repeat = 0; repeat < 3; ++repeat) {
        timer.restart();
        FIBITMAP *bitmap = composite->readBack();
        // The time is taken before the bitmap is freed, so unloading is not counted.
        readBackMs = std::min(readBackMs, BenchSupport::milliseconds(timer));
        FreeImage_Unload(bitmap);
    }

    std::vector<quint16> deviceHalves(size_t(width) * size_t(height) * 4);
    {
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {size_t(width), size_t(height), 1};
        clEnqueueReadImage(context->clContext()->commandQueue(), composite->image(), CL_TRUE, origin, region, 0, 0,
                           deviceHalves.data(), 0, nullptr, nullptr);
    }
    std::vector<float> devicePixels(deviceHalves.size());
    qFloatFromFloat16(devicePixels.data(), reinterpret_cast<const qfloat16 *>(deviceHalves.data()),
                      qsizetype(devicePixels.size()));

    // Zeros are transparent black, the same ground the compositor begins with.
    std::vector<float> canvas(size_t(width) * size_t(height) * 4, 0.0f);
    timer.restart();
    for (int i = 0; i < layerCount; ++i)
        benchCompositeCpu(canvas, layers[size_t(i)], benchModes[i], i == 0 ? 1.0f : 0.8f);
    const double cppMs = BenchSupport::milliseconds(timer);

    // Each pass reads the backdrop and the layer and writes the output, RGBA half floats; the
    // background fill writes one image.
    const double imageBytes = double(width) * height * 8.0;
    // Three images per layer plus one for the fill: for five layers at 1200 x 1800 that is 17.28
    // MB * 16, about 276 MB.
    const double movedBytes = imageBytes * (3.0 * layerCount + 1.0);
    const BenchSupport::Bandwidth bandwidth = BenchSupport::measureBandwidth(context->clContext()->device());
    // Without a bandwidth figure the ratios below have no divisor, so the run ends here and prints
    // no timings.
    if (!bandwidth.measured())
        return 1;
    const double bandwidthMs = bandwidth.millisecondsFor(movedBytes);
    // The read-back reads the composite's half floats and writes the bitmap's 16-bit values.
    const double readBackBandwidthMs = bandwidth.millisecondsFor(2.0 * imageBytes);

    // Messages go to stderr, and a single one is enough to make the exit status 1.
    const QStringList messages = context->clContext()->takeMessages();
    for (const QString &message : messages)
        std::fprintf(stderr, "%s\n", qPrintable(message));

    BenchSupport::printBandwidth(bandwidth);
    std::printf("device compositor, %d layers: %9.1f ms (best of 3)\n", layerCount, deviceMs);
    std::printf("read-back to a bitmap:       %9.1f ms   -> %.1fx the bandwidth time of its bytes (%.1f ms)\n",
                readBackMs, readBackMs / readBackBandwidthMs, readBackBandwidthMs);
    std::printf("C++ loop, single thread:     %9.1f ms   -> device %.1fx faster\n", cppMs, cppMs / deviceMs);
    std::printf("bandwidth time of the %.0f MB the passes move: %.1f ms   -> device at %.1fx of it\n", movedBytes / 1e6,
                bandwidthMs, deviceMs / bandwidthMs);
    // The device stores each step's result in half floats, the loop keeps floats: they agree to
    // within a few half steps.
    float largestDifference = 0.0f;
    // Compares alpha as well as the colours, value by value in the same RGBA order.
    for (size_t i = 0; i < canvas.size(); ++i)
        largestDifference = std::max(largestDifference, std::fabs(canvas[i] - devicePixels[i]));
    // Half floats between 0.5 and 1 are 1 / 2048 apart, so the limit is about eight such steps.
    const bool agrees = largestDifference <= 0.004f;
    std::printf("check: largest difference between the device and the C++ loop %.5f (%s)\n", largestDifference,
                agrees ? "agrees" : "DISAGREES");
    return messages.isEmpty() && agrees ? 0 : 1;
}
