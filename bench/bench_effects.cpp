// The curves and levels effects over a 4000 x 3000 layer, loaded from the program's plug-in folder
// and rendered through the host's render services on the OpenCL device, beside a plain C++ loop
// doing the same per-pixel work on one thread.
#include "EffectPluginInterface.h"
#include "CurvesLookupTable.h"
#include "LevelsSettings.h"
#include "app/Settings.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/PluginHostInfoAPI.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "render/plugin-host/PluginHostRenderSetupAPI.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int benchWidth = 4000;
const int benchHeight = 3000;
const int benchRuns = 5;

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
    const auto group = [](double all, double channel) {
        return QVariantMap{{QStringLiteral("all"), all}, {QStringLiteral("red"), channel},
                           {QStringLiteral("green"), channel}, {QStringLiteral("blue"), channel}};
    };
    return {{QStringLiteral("inputBlack"), group(0.05, 0.02)}, {QStringLiteral("inputWhite"), group(0.9, 0.95)},
            {QStringLiteral("outputBlack"), group(0.0, 0.01)}, {QStringLiteral("outputWhite"), group(1.0, 0.98)},
            {QStringLiteral("outputGamma"), group(1.4, 0.8)}};
}

float benchLookup(const std::vector<float> &table, float v, int row, int channel)
{
    const int w = CurvesLookupTable::tableWidth;
    const float *base = table.data() + row * w * 4 + channel;
    const auto texel = [base, w](int i) { return base[std::min(std::max(i, 0), w - 1) * 4]; };
    if (v > 1.0f)
        return texel(w - 1) + (texel(w - 1) - texel(w - 2)) * (v - 1.0f) * w;
    if (v < 0.0f)
        return texel(0) + (texel(0) - texel(1)) * (-v) * w;
    const float x = v * (w - 1);
    const int i = int(x);
    const float f = x - i;
    return texel(i) * (1.0f - f) + texel(i + 1) * f;
}

void benchCurvesCpu(const std::vector<float> &table, std::vector<float> &pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = benchLookup(table, benchLookup(table, pixels[i + c], 0, 3), 0, c);
        pixels[i + 3] = benchLookup(table, pixels[i + 3], 1, 3);
    }
}

float benchLevel(float inBlack, float inWhite, float gamma, float v)
{
    float t = v - inBlack;
    t = inWhite != inBlack ? t / (inWhite - inBlack) : (t > 0.0f ? 1.0f : 0.0f);
    if (t > 0.0f && gamma != 1.0f)
        t = std::pow(t, 1.0f / gamma);
    return t;
}

void benchLevelsCpu(const LevelsSettings::Values &s, std::vector<float> &pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4) {
        float *c = pixels.data() + i;
        const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        const float t = benchLevel(s[0], s[1], s[4], y) * (s[3] - s[2]);
        const float k = y != 0.0f ? t / y : 1.0f;
        for (int ch = 0; ch < 3; ++ch) {
            const float *g = s.data() + 5 * (ch + 1);
            c[ch] = benchLevel(g[0], g[1], g[4], c[ch] * k + s[2]) * (g[3] - g[2]) + g[2];
        }
    }
}

double benchMilliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"),
                                       QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("programs/")),
                                       App::Override);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    if (!gl.create() || !gl.makeCurrent(&surface)) {
        std::fprintf(stderr, "No OpenGL context\n");
        return 1;
    }
    auto context = std::make_shared<RenderContext>(&gl);
    if (context->clContext()->hasError()) {
        std::fprintf(stderr, "No OpenCL device\n");
        return 1;
    }
    CLContext *cl = context->clContext();

    std::vector<float> pixels(size_t(benchWidth) * benchHeight * 4);
    for (int y = 0; y < benchHeight; ++y) {
        for (int x = 0; x < benchWidth; ++x) {
            float *p = pixels.data() + (size_t(y) * benchWidth + x) * 4;
            p[0] = float(x) / benchWidth;
            p[1] = float(y) / benchHeight;
            p[2] = float((x + y) % 256) / 255.0f;
            p[3] = 1.0f;
        }
    }
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = benchWidth;
    description.image_height = benchHeight;
    cl_mem input = clCreateImage(cl->context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, &description,
                                 pixels.data(), nullptr);
    cl_mem output = clCreateImage(cl->context(), CL_MEM_READ_WRITE, &format, &description, nullptr, nullptr);

    PluginHostInfoAPI info;
    const QDir plugins(QStringLiteral(BRELVO_BENCH_PLUGIN_DIR));
    struct Case {
        const char *library;
        QString property;
        QVariantMap value;
    };
    const Case cases[] = {{"libcurves-plugin.so", QStringLiteral("curves"), benchCurves()},
                          {"liblevels-plugin.so", QStringLiteral("levels"), benchLevels()}};
    std::printf("%d x %d float RGBA, best of %d runs after one discarded\n", benchWidth, benchHeight, benchRuns);
    for (const Case &effect : cases) {
        QPluginLoader loader(plugins.absoluteFilePath(QString::fromLatin1(effect.library)));
        auto *plugin = qobject_cast<EffectPluginInterface *>(loader.instance());
        if (!plugin) {
            std::fprintf(stderr, "%s: %s\n", effect.library, qPrintable(loader.errorString()));
            return 1;
        }
        plugin->init(&info);
        PluginHostRenderSetupAPI setup(context);
        plugin->setupRender(&setup);

        EffectRenderParams params;
        params.inputWidth = benchWidth;
        params.inputHeight = benchHeight;
        params.effect.effectId = QUuid::createUuid();
        params.effect.values.insert(effect.property, effect.value);
        EffectRenderTarget target;
        target.input = input;
        target.output = output;
        target.outputSize = QSize(benchWidth, benchHeight);

        double best = 1e30;
        for (int run = 0; run <= benchRuns; ++run) {
            PluginHostRenderAPI api(context.get());
            QElapsedTimer timer;
            timer.start();
            plugin->render(params, &api, target);
            clFinish(cl->commandQueue());
            if (!api.errors().isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(api.errors().join(QLatin1Char('\n'))));
                return 1;
            }
            if (run > 0)
                best = std::min(best, benchMilliseconds(timer));
        }

        std::vector<float> work = pixels;
        QElapsedTimer timer;
        timer.start();
        if (effect.property == QLatin1String("curves"))
            benchCurvesCpu(CurvesLookupTable::lookupTable(effect.value), work);
        else
            benchLevelsCpu(LevelsSettings::values(effect.value), work);
        const double cpu = benchMilliseconds(timer);
        const double megapixels = double(benchWidth) * benchHeight / 1e6;
        std::printf("%-8s render (histogram + pass): %8.1f ms %7.1f Mpx/s | plain C++ loop, 1 thread: %8.1f ms %7.1f Mpx/s\n",
                    qPrintable(effect.property), best, megapixels / best * 1000.0, cpu, megapixels / cpu * 1000.0);
    }
    clReleaseMemObject(input);
    clReleaseMemObject(output);
    return 0;
}
