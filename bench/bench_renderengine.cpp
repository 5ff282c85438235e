// Render engine benchmark: a screen render of a 1200 x 1800 canvas with five layers and two masks,
// full and after moving the top layer, beside the same compositing in a single-threaded C++ loop
// over float pixels and beside the memory-bandwidth time of the passes; then the same project at
// export size (4000 x 6000) with its time and the device memory it held; then export renders of
// panoramas wider than the device's largest image, part of one at full size, with and without a
// gradient mask and under clarity, at twice its size under clarity, all of it scaled down, plain, under
// Levels, under the chroma key, under clarity and turned, and one just past the device scaled to its
// width, plain and under Levels, beside the same renders of a picture the device holds whole.

// The asset notifications (through the text layer) must come before the project class's name
// shadows the namespace's.
#include "app/Settings.h"
#include "bench/BenchSupport.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "project/AdjustmentLayer.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/effects/Effect.h"
#include "project/masks/GradientMask.h"
#include "render/RenderEngine.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/EffectFactory.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QVector2D>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

QImage benchPhoto(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int texture = ((x * 7 + y * 13 + seed) % 11) - 5;
            row[x] = qRgb(qBound(0, (x * 255 / width) + texture, 255), qBound(0, (y * 255 / height) + texture, 255),
                          qBound(0, ((x ^ y) + seed) % 256, 255));
        }
    }
    return picture;
}

// Waits for the next result of the given signal; the time from the request to its arrival.
template <typename Signal>
double benchRender(RenderEngine &engine, Signal signal, const std::function<void()> &request, RenderResultPtr *out)
{
    QEventLoop loop;
    RenderResultPtr received;
    const QMetaObject::Connection connection =
        QObject::connect(&engine, signal, &loop, [&](RenderResultPtr result) {
            received = result;
            loop.quit();
        });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    request();
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    if (out)
        *out = received;
    return received ? ms : -1.0;
}

float benchEncode(float v)
{
    v = std::min(std::max(v, 0.0f), 1.0f);
    return SrgbTransfer::encode(v);
}

float benchDecode(float v)
{
    return SrgbTransfer::decode(v);
}

// What the device does per pixel and layer, written plainly: sample the layer, blend Normal on
// sRGB-encoded values, decode.
double benchCpuComposite(int width, int height, int layers)
{
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<float> canvas(pixels * 4, 0.2f);
    std::vector<float> layer(pixels * 4);
    for (size_t i = 0; i < layer.size(); ++i)
        layer[i] = float(i % 997) / 997.0f;
    QElapsedTimer timer;
    timer.start();
    for (int l = 0; l < layers; ++l) {
        const float opacity = 0.5f + 0.1f * float(l);
        for (size_t p = 0; p < pixels; ++p) {
            float *b = &canvas[p * 4];
            const float *s = &layer[p * 4];
            const float a = s[3] * opacity;
            const float w1 = a - a * b[3];
            const float w2 = b[3] - a * b[3];
            const float w3 = a * b[3];
            const float alpha = w1 + w2 + w3;
            for (int c = 0; c < 3; ++c) {
                const float es = benchEncode(s[c]);
                const float eb = benchEncode(b[c]);
                float v = w1 * es + w2 * eb + w3 * es;
                if (alpha != 0.0f)
                    v /= alpha;
                b[c] = benchDecode(v);
            }
            b[3] = alpha;
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    volatile float sink = canvas[pixels / 2];
    (void)sink;
    return ms;
}

struct BenchProject
{
    std::unique_ptr<Project::Project> project;
    Project::TextLayer *text = nullptr;
};

BenchProject benchBuildProject(QSize canvas, const QString &folder)
{
    BenchProject built;
    built.project = std::make_unique<Project::Project>(canvas);
    Project::Project *project = built.project.get();
    project->setZoomToFit(false);
    project->setZoomLevelFixed(1.0f, false);
    project->setLayerToolHistogram(true);
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();

    const QString first = folder + QStringLiteral("/photo1.png");
    const QString second = folder + QStringLiteral("/photo2.png");
    benchPhoto(1200, 1800, 3).save(first);
    benchPhoto(900, 1200, 17).save(second);
    auto *photo1 = new Project::ImageLayer(assets->assetForFile(first), project);
    photo1->setFillMode(Project::ImageLayer::Fill);
    project->addLayer(photo1, 0);
    auto *photo2 = new Project::ImageLayer(assets->assetForFile(second), project);
    photo2->setRotation(12.0f);
    photo2->addMask(new Project::Masks::GradientMask(), 0);
    project->addLayer(photo2, 0);
    auto *adjustment = new Project::AdjustmentLayer();
    adjustment->setOpacity(0.8f);
    project->addLayer(adjustment, 0);
    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(40, 90, 200));
    solid->setOpacity(0.4f);
    solid->addMask(new Project::Masks::GradientMask(), 0);
    project->addLayer(solid, 0);
    built.text = new Project::TextLayer(QStringLiteral("Brelvo"), QFont(QStringLiteral("DejaVu Sans"), 96), project);
    project->addLayer(built.text, 0);
    return built;
}

// What a panorama's layer carries besides its picture.
enum BenchPanoramaAddition { BenchPlain, BenchMasked, BenchLevels, BenchChromaKey, BenchClarity, BenchTurned };

struct BenchPanoramaCase
{
    const char *name;
    int wideWidth;
    int canvasWidth;
    // 0: the whole picture across the canvas.
    float scale;
    BenchPanoramaAddition addition;
};

// The export render of a picture of that size on a canvas 1000 pixels high, centred at the scale, with
// a gradient mask, Levels at rest, the chroma key as it comes or clarity (amount 40, structure 30), or
// turned by 5 degrees when asked: the second of two renders (the first decodes and uploads it), with the
// device memory it held.
double benchPanoramaExport(const QString &folder, QSize picture, int canvasWidth, float scale,
                           BenchPanoramaAddition addition, double *memory)
{
    const QString path = folder + QStringLiteral("/panorama-%1.png").arg(picture.width());
    if (!QFile::exists(path))
        benchPhoto(picture.width(), picture.height(), 5).save(path);
    Project::Project project(QSize(canvasWidth, picture.height()));
    auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(path), &project);
    layer->setScale(QVector2D(scale, scale));
    if (addition == BenchMasked)
        layer->addMask(new Project::Masks::GradientMask(), 0);
    if (addition == BenchTurned)
        layer->setRotation(5.0f);
    if (addition == BenchLevels || addition == BenchChromaKey || addition == BenchClarity) {
        const QString effectId = addition == BenchLevels      ? QStringLiteral("com.tallux.brelvo.effects.Levels")
                                 : addition == BenchChromaKey ? QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
                                                              : QStringLiteral("com.tallux.brelvo.effects.Clarity");
        EffectPtr effect = Project::Layer::createEffect(effectId);
        if (!effect) {
            std::printf("  the effect's plug-in is not in the plug-in folder\n");
            return -1;
        }
        if (addition == BenchClarity)
            effect->setValues({{QStringLiteral("amount"), 40.0}, {QStringLiteral("structure"), 30.0}});
        layer->addEffect(effect, 0);
    }
    project.addLayer(layer, 0);
    RenderEngine engine(&project);
    const auto exportSignal = &RenderEngine::finishedRenderingForExport;
    RenderResultPtr exported;
    double ms = 0;
    for (int round = 0; round < 2; ++round) {
        ms = benchRender(engine, exportSignal, [&] { engine.requestRenderForExport(QUuid::createUuid(), &project); },
                         &exported);
        if (!exported)
            return -1;
        for (const RenderMessage &message : exported->messages())
            std::printf("  message: %s\n", qPrintable(message.text));
        *memory = exported->gpuMemoryUsage() / 1e6;
        exported->releaseBitmap();
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tallux"));
    QCoreApplication::setApplicationName(QStringLiteral("Brelvo Pro Bench"));
    QGuiApplication app(argc, argv);
    RenderEngine::registerMetaTypes();
    Project::Layer::setEffectCreator([](const QString &effectId) { return EffectFactory::instance().create(effectId); });
    // A render context of the benchmark's own, for the device whose threads the bandwidth is measured with.
    BenchSupport support;
    if (!support.start())
        return 1;
    const QString folder = QDir::tempPath() + QStringLiteral("/bench_renderengine");
    QDir().mkpath(folder);
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"), folder + QStringLiteral("/programs"),
                                       App::Override);

    const QSize screenCanvas(1200, 1800);
    BenchProject bench = benchBuildProject(screenCanvas, folder);
    RenderEngine engine(bench.project.get());
    const auto screenSignal = &RenderEngine::finishedRenderingForScreen;
    const auto exportSignal = &RenderEngine::finishedRenderingForExport;

    // Warm-up: kernel builds, first touch of every image.
    benchRender(engine, screenSignal, [&] { engine.requestRenderForScreen(); }, nullptr);

    const int repeats = 3;
    std::vector<double> full;
    std::vector<double> incremental;
    for (int i = 0; i < repeats; ++i) {
        engine.setProject(bench.project.get());
        full.push_back(benchRender(engine, screenSignal, [&] { engine.requestRenderForScreen(); }, nullptr));
        // The composite of the layers below the top is stored by a render after which only the
        // top changes; the second move then reuses it.
        bench.text->setTranslate(QVector2D(0.01f * float(i + 1), 0.0f));
        benchRender(engine, screenSignal, [&] { engine.requestRenderForScreen(); }, nullptr);
        bench.text->setTranslate(QVector2D(0.01f * float(i + 1), 0.02f));
        incremental.push_back(benchRender(engine, screenSignal, [&] { engine.requestRenderForScreen(); }, nullptr));
    }
    std::sort(full.begin(), full.end());
    std::sort(incremental.begin(), incremental.end());

    const double cpu = benchCpuComposite(screenCanvas.width(), screenCanvas.height(), 5);
    // Bytes the passes move: each layer is drawn (written) and composited (layer and backdrop
    // read, output written) in RGBA half floats; each mask buffer is written and read once.
    const double pixels = double(screenCanvas.width()) * screenCanvas.height();
    const double bytes = 5 * (8 * pixels + 3 * 8 * pixels) + 2 * (2 * 2 * pixels) + 8 * pixels;
    const BenchSupport::Bandwidth bandwidth = BenchSupport::measureBandwidth(support.cl()->device());
    if (!bandwidth.measured())
        return 1;
    const double bandwidthMs = bandwidth.millisecondsFor(bytes);

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    BenchSupport::printBandwidth(bandwidth);
    std::printf("screen render 1200x1800, 5 layers, 2 masks (median of %d)\n", repeats);
    std::printf("  full render            %9.1f ms\n", full[repeats / 2]);
    std::printf("  incremental (top moved)%9.1f ms\n", incremental[repeats / 2]);
    std::printf("  C++ single-thread loop %9.1f ms   full render is %.2fx faster (aim: %.1fx = cores/2)\n", cpu,
                cpu / full[repeats / 2], cores / 2.0);
    std::printf("  memory-bandwidth time  %9.1f ms   (%.0f MB moved); full render is %.2fx of it (aim: within 2x)\n",
                bandwidthMs, bytes / 1e6, full[repeats / 2] / bandwidthMs);

    // Export size: the same layers on a 4000 x 6000 canvas.
    bench.project->setCanvasSize(QSize(4000, 6000), false);
    engine.setProject(bench.project.get());
    RenderResultPtr exported;
    benchRender(engine, exportSignal, [&] { engine.requestRenderForExport(QUuid::createUuid(), bench.project.get()); },
                &exported);
    if (exported)
        exported->releaseBitmap();
    const double exportMs = benchRender(
        engine, exportSignal, [&] { engine.requestRenderForExport(QUuid::createUuid(), bench.project.get()); },
        &exported);
    std::printf("export render 4000x6000\n");
    std::printf("  time                   %9.1f ms\n", exportMs);
    if (exported) {
        std::printf("  device memory held     %9.1f MB\n", exported->gpuMemoryUsage() / 1e6);
        for (const RenderMessage &message : exported->messages())
            std::printf("  message: %s\n", qPrintable(message.text));
        exported->releaseBitmap();
    }

    // A panorama wider than the device's largest image beside a 16000 x 1000 picture that the device
    // holds whole, each on the same canvas: 40000 x 1000 at full size, of which the canvas shows 4000
    // pixels, without and with a gradient mask and under clarity; at twice its size under clarity (the
    // canvas shows 2000 of its columns); scaled down to show all of it in 4000 pixels, plain, under Levels,
    // under the chroma key, under clarity and turned by 5 degrees; 17000 x 1000 at the scale that brings it
    // to the device's width, as the canvas size question offers, plain and under Levels, the reference at
    // the same scale.
    const QSize reference(16000, 1000);
    std::printf("export render of a picture wider than the device's largest image (%d x %d)\n",
                support.cl()->maxImage2DSize().width(), support.cl()->maxImage2DSize().height());
    const BenchPanoramaCase cases[] = {{"part at full size", 40000, 4000, 1.0f, BenchPlain},
                                       {"part, masked", 40000, 4000, 1.0f, BenchMasked},
                                       {"part, clarity", 40000, 4000, 1.0f, BenchClarity},
                                       {"part x2, clarity", 40000, 4000, 2.0f, BenchClarity},
                                       {"all scaled down", 40000, 4000, 0.0f, BenchPlain},
                                       {"all, levels", 40000, 4000, 0.0f, BenchLevels},
                                       {"all, chroma key", 40000, 4000, 0.0f, BenchChromaKey},
                                       {"all, clarity", 40000, 4000, 0.0f, BenchClarity},
                                       {"all, turned 5 deg", 40000, 4000, 0.0f, BenchTurned},
                                       {"just past, 0.96", 17000, 16384, 16384.0f / 17000.0f, BenchPlain},
                                       {"just past, levels", 17000, 16384, 16384.0f / 17000.0f, BenchLevels}};
    for (const BenchPanoramaCase &panoramaCase : cases) {
        const QSize panorama(panoramaCase.wideWidth, reference.height());
        const float wideScale =
            panoramaCase.scale > 0.0f ? panoramaCase.scale : float(panoramaCase.canvasWidth) / panorama.width();
        const float referenceScale =
            panoramaCase.scale > 0.0f ? panoramaCase.scale : float(panoramaCase.canvasWidth) / reference.width();
        double wideMemory = 0;
        double referenceMemory = 0;
        const double wide = benchPanoramaExport(folder, panorama, panoramaCase.canvasWidth, wideScale,
                                                panoramaCase.addition, &wideMemory);
        const double within = benchPanoramaExport(folder, reference, panoramaCase.canvasWidth, referenceScale,
                                                  panoramaCase.addition, &referenceMemory);
        std::printf("  %-18s %5d wide %8.1f ms (%.1f MB held), 16000 wide %8.1f ms (%.1f MB held): %.2fx\n",
                    panoramaCase.name, panorama.width(), wide, wideMemory, within, referenceMemory,
                    within > 0 ? wide / within : 0.0);
    }
    return 0;
}
