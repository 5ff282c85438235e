// The chroma key and the colour difference key over a 4000 x 3000 green screen picture, loaded from
// the program's plug-in folder and rendered through the host's render services on the OpenCL
// device, beside a plain C++ loop of the same per-pixel matte formula on one thread. The device
// result is compared with the loop's, so a figure never stands for work the plug-in did not do.
#include "EffectPluginInterface.h"
#include "bench/BenchSupport.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "render/opencl/CLContext.h"
#include "tests/plugins/ChromaKeyReference.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const int keyBenchWidth = 4000;
const int keyBenchHeight = 3000;
const int keyBenchRuns = 5;
// The colour difference key keeps its despilled colour in a half-float image.
const float keyBenchTolerance = 5e-3f;

// The screen's display colour, 0..255.
const int keyBenchScreen[3] = {40, 200, 60};

double keyBenchDecode(double x)
{
    return SrgbTransfer::decode(x);
}

float keyBenchEncode(float x)
{
    return SrgbTransfer::encode(x);
}

// A textured ellipse (skin, dark blue, neutral greys, a bright patch in bands) over a slightly
// noisy screen, with a soft edge of about 30 pixels and screen colour spilled onto the foreground
// just inside it. Linear sRGB, opaque.
std::vector<float> keyBenchPicture()
{
    std::vector<float> pixels(size_t(keyBenchWidth) * keyBenchHeight * 4);
    std::array<std::array<float, 3>, 5> screen;
    for (int noise = -2; noise <= 2; ++noise) {
        for (int c = 0; c < 3; ++c)
            screen[size_t(noise + 2)][size_t(c)] = float(keyBenchDecode((keyBenchScreen[c] + noise) / 255.0));
    }
    const double cx = keyBenchWidth * 0.5, cy = keyBenchHeight * 0.5;
    const double rx = keyBenchWidth * 0.32, ry = keyBenchHeight * 0.38;
    const double edge = 30.0;
    for (int y = 0; y < keyBenchHeight; ++y) {
        for (int x = 0; x < keyBenchWidth; ++x) {
            // Distance outside the ellipse in pixels, near enough for an edge this soft.
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            const double distance = (std::sqrt(dx * dx + dy * dy) - 1.0) * std::min(rx, ry);
            double t = std::min(1.0, std::max(0.0, distance / edge + 0.5));
            t = t * t * (3.0 - 2.0 * t);
            std::array<double, 3> foreground = {0.55, 0.28, 0.18};
            switch ((y / 40 + x / 160) % 4) {
            case 1:
                foreground = {0.08, 0.12, 0.45};
                break;
            case 2: {
                const double grey = 0.1 + 0.2 * double((x / 8) % 4);
                foreground = {grey, grey, grey};
                break;
            }
            case 3:
                foreground = {0.85, 0.8, 0.75};
                break;
            default:
                break;
            }
            if (distance > -3.0 * edge && distance < -0.5 * edge)
                foreground[1] += 0.06;
            const auto &s = screen[size_t((x * 7 + y * 13) % 5)];
            float *p = pixels.data() + (size_t(y) * keyBenchWidth + x) * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = float(foreground[size_t(c)] * (1.0 - t) + s[size_t(c)] * t);
            p[3] = 1.0f;
        }
    }
    return pixels;
}

QVariantMap keyBenchColor(int r, int g, int b)
{
    return {{QStringLiteral("r"), r}, {QStringLiteral("g"), g}, {QStringLiteral("b"), b}, {QStringLiteral("a"), 255}};
}

// Manual key on the screen colour with the matte adjusted and every finishing stage off: the matte
// applied to the layer is all the work.
QVariantMap keyBenchChromaValues()
{
    return {{QStringLiteral("section"), QStringLiteral("basic")},
            {QStringLiteral("method"), QStringLiteral("Manual")},
            {QStringLiteral("keyColor"), keyBenchColor(keyBenchScreen[0], keyBenchScreen[1], keyBenchScreen[2])},
            {QStringLiteral("keySensitivity"), 1.2},
            {QStringLiteral("hueRange"), 0.4},
            {QStringLiteral("shiftToPrimary"), 20},
            {QStringLiteral("clipBackground"), 0.1},
            {QStringLiteral("clipForeground"), 0.9},
            {QStringLiteral("gamma"), 1.5},
            {QStringLiteral("adaptiveColor"), false},
            {QStringLiteral("colorMatchBackgroundEnable"), false},
            {QStringLiteral("lightWrapEnable"), false},
            {QStringLiteral("spillSuppressionEnable"), false},
            {QStringLiteral("viewMode"), QStringLiteral("result")}};
}

// The values above as numbers, the key colour in display-encoded units.
struct KeyBenchChroma {
    std::array<double, 3> key{keyBenchScreen[0] / 255.0, keyBenchScreen[1] / 255.0, keyBenchScreen[2] / 255.0};
    double sensitivity = 1.2;
    double hueRange = 0.4;
    double shift = 0.2;
    double clipBackground = 0.1;
    double clipForeground = 0.9;
    double gamma = 1.5;
};

// The chroma key's matte of every pixel, clipped and raised to 1 / gamma, multiplied into alpha.
// What depends on the key colour alone is worked out once; the white point is white.
void keyBenchChromaCpu(const KeyBenchChroma &k, const std::vector<float> &input, std::vector<float> &output)
{
    const std::array<double, 3> hsl = ChromaKeyReference::hsl(k.key);
    const double primary = hsl[0] > 5.0 / 6.0 ? 1.0 : hsl[0] < 1.0 / 6.0 ? 0.0 : hsl[0] < 0.5 ? 1.0 / 3.0 : 2.0 / 3.0;
    const double offset = (1.0 - k.shift) * hsl[0] + k.shift * primary - 2.0 / 3.0;
    const double keyU = std::cos(2.0 * M_PI * offset) / hsl[1];
    const double keyV = std::sin(2.0 * M_PI * offset) / hsl[1];
    const double clip = ChromaKeyReference::rawMatte(k.key.data(), keyU, keyV, k.hueRange);
    const float u = float(keyU * k.sensitivity);
    const float v = float(keyV * k.sensitivity);
    const float hueRange = float(k.hueRange);
    const float stretch = float(1.0 / (1.0 - clip));
    const float clipBackground = float(k.clipBackground);
    const float span = float(k.clipForeground - k.clipBackground);
    const float exponent = float(1.0 / k.gamma);

    for (size_t i = 0; i < input.size(); i += 4) {
        const float *p = input.data() + i;
        float m = p[3] > 0.0f ? 1.0f : 0.0f;
        const float x[3] = {keyBenchEncode(p[0]), keyBenchEncode(p[1]), keyBenchEncode(p[2])};
        const float t = ChromaKeyReference::rawMatte(x, u, v, hueRange);
        m *= std::min(1.0f, std::max(0.0f, (t - float(clip)) * stretch));
        m = std::min(1.0f, std::max(0.0f, (m - clipBackground) / span));
        m = std::pow(m, exponent);
        float *o = output.data() + i;
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = p[3] * m;
    }
}

struct KeyBenchDifference {
    // Colours of less chroma than 0.5 are partly kept: the screen has about 0.55, skin 0.37.
    float removal = 50.0f;
    float soften = 50.0f;
    float detail = 80.0f;
    float crush = 1.5f;
    float spill = 100.0f;
};

QVariantMap keyBenchDifferenceValues(const KeyBenchDifference &s)
{
    return {{QStringLiteral("keyColor"), QStringLiteral("green")},
            {QStringLiteral("removal"), s.removal},
            {QStringLiteral("soften"), s.soften},
            {QStringLiteral("detail"), s.detail},
            {QStringLiteral("crush-transp"), s.crush},
            {QStringLiteral("viewMatte"), false},
            {QStringLiteral("spill-suppression-removal"), s.spill}};
}

// The colour difference key on a green screen: green's excess over the larger other channel, its
// range over the frame, the matte rescaled to it (softened where the colour is nearly grey) and
// the despilled colour with the matte in alpha.
void keyBenchDifferenceCpu(const KeyBenchDifference &s, const std::vector<float> &input, std::vector<float> &output)
{
    const size_t count = input.size() / 4;
    std::vector<float> difference(count);
    float low = 2.0f, top = -2.0f;
    double sum = 0.0, n = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const float *p = input.data() + i * 4;
        const float d = p[1] - std::max(p[0], p[2]);
        difference[i] = d;
        if (d >= 0.0f) {
            low = std::min(low, d);
            top = std::max(top, d);
            sum += d;
            n += 1.0;
        }
    }
    float high = 1.0f;
    if (n > 0.0) {
        const float mid = (low + top) * 0.5f;
        high = mid + s.detail * 0.01f * (float(sum / n) - mid);
    } else {
        low = 0.0f;
    }
    const float r = 1.0f - s.removal * 0.01f;
    const float soft = 1.0f - s.soften * 0.01f;
    const float sr = soft * r;
    const float ramp = 1.0f / ((1.0f - soft) * r);
    const float exponent = 1.0f / s.crush;
    const float spill = s.spill * 0.01f;

    for (size_t i = 0; i < count; ++i) {
        const float *p = input.data() + i * 4;
        float d = difference[i];
        const float chroma = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        if (chroma < r)
            d = chroma < sr ? 0.0f : d * (1.0f - std::abs((chroma - sr) * ramp - 1.0f));
        if (high - low <= 1e-6f) {
            d = d >= low ? 1.0f : 0.0f;
        } else {
            const bool atLeastLow = d >= low;
            if (!atLeastLow)
                d = 0.0f;
            if (d >= high)
                d = 1.0f;
            else if (atLeastLow)
                d = (d - low) / (high - low);
        }
        d = std::pow(std::min(1.0f, std::max(0.0f, d)), exponent);
        float channels[3] = {p[0], p[1], p[2]};
        const float average = (p[0] + p[2]) * 0.5f;
        if (p[1] >= average) {
            channels[1] = average;
            if (p[2] >= p[0])
                channels[0] = average;
        }
        float *o = output.data() + i * 4;
        for (int c = 0; c < 3; ++c)
            o[c] = p[c] + spill * (channels[c] - p[c]);
        o[3] = p[3] * (1.0f - d);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    BenchSupport bench;
    if (!bench.start())
        return 1;

    const std::vector<float> pixels = keyBenchPicture();
    const QSize size(keyBenchWidth, keyBenchHeight);
    cl_mem input = bench.createImage(size, CL_MEM_READ_ONLY, pixels.data());
    cl_mem output = input ? bench.createImage(size, CL_MEM_READ_WRITE) : nullptr;
    if (!output)
        return 1;

    const KeyBenchChroma chroma;
    const KeyBenchDifference difference;
    struct Case {
        const char *name;
        const char *library;
        QVariantMap values;
        std::function<void(const std::vector<float> &, std::vector<float> &)> reference;
    };
    const Case cases[] = {
        {"chroma key", "libchroma-key-plugin.so", keyBenchChromaValues(),
         [&chroma](const std::vector<float> &in, std::vector<float> &out) { keyBenchChromaCpu(chroma, in, out); }},
        {"colour difference key", "libcolor-difference-key-plugin.so", keyBenchDifferenceValues(difference),
         [&difference](const std::vector<float> &in, std::vector<float> &out) {
             keyBenchDifferenceCpu(difference, in, out);
         }}};

    std::printf("%d x %d float RGBA green screen, best of %d runs after one discarded\n", keyBenchWidth,
                keyBenchHeight, keyBenchRuns);
    const double megapixels = double(keyBenchWidth) * keyBenchHeight / 1e6;
    int result = 0;
    for (const Case &keyer : cases) {
        EffectPluginInterface *plugin = bench.loadPlugin(keyer.library);
        if (!plugin)
            return 1;

        EffectRenderParams params;
        params.canvasWidth = params.inputWidth = params.layerWidth = keyBenchWidth;
        params.canvasHeight = params.inputHeight = params.layerHeight = keyBenchHeight;
        params.effect.effectId = QUuid::createUuid();
        params.effect.values = keyer.values;
        EffectRenderTarget target;
        target.input = input;
        target.output = output;
        target.outputSize = QSize(keyBenchWidth, keyBenchHeight);

        const double best = bench.bestRender(plugin, params, target, keyBenchRuns);
        if (best < 0.0)
            return 1;

        std::vector<float> rendered(pixels.size());
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {size_t(keyBenchWidth), size_t(keyBenchHeight), 1};
        const cl_int status = clEnqueueReadImage(bench.cl()->commandQueue(), output, CL_TRUE, origin, region, 0, 0, rendered.data(), 0,
                                    nullptr, nullptr);
        if (status != CL_SUCCESS) {
            std::fprintf(stderr, "Cannot read the rendered image back: %d\n", status);
            return 1;
        }

        std::vector<float> expected(pixels.size());
        QElapsedTimer timer;
        timer.start();
        keyer.reference(pixels, expected);
        const double cpu = BenchSupport::milliseconds(timer);

        float largest = 0.0f;
        size_t removed = 0, kept = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            largest = std::max(largest, std::abs(rendered[i] - expected[i]));
            if (i % 4 == 3) {
                removed += expected[i] < 0.01f ? 1 : 0;
                kept += expected[i] > 0.99f ? 1 : 0;
            }
        }
        std::printf("%-22s render: %8.1f ms %7.1f Mpx/s | plain C++ loop, 1 thread: %8.1f ms %7.1f Mpx/s"
                    " | max |device - C++| %.1e, %.0f%% removed, %.0f%% kept\n",
                    keyer.name, best, megapixels / best * 1000.0, cpu, megapixels / cpu * 1000.0, double(largest),
                    100.0 * double(removed) / double(expected.size() / 4),
                    100.0 * double(kept) / double(expected.size() / 4));
        if (!(largest <= keyBenchTolerance)) {
            std::fprintf(stderr, "%s: the render differs from the C++ loop by more than %.0e\n", keyer.name,
                         double(keyBenchTolerance));
            result = 1;
        }
    }
    clReleaseMemObject(input);
    clReleaseMemObject(output);
    return result;
}
