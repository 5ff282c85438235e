// Batch export speed: the whole batch path (render through the engine, colour conversion, encoding,
// metadata, atomic write) beside the bare FreeImage encoders saving the same number of bitmaps of
// the same size, and beside the vips command-line pipeline when the vips command is installed. Each
// run counts its picture decodes beside the pictures it shows: a picture is decoded once per run while
// the pictures kept for later jobs fit into their budget, and again for its job when they do not.
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/ImageLayer.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/Exporter.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "render/RenderTree.h"
#include "render/export/Batcher.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <FreeImage.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

const int benchWidth = 1200;
const int benchHeight = 1800;

// A line of /proc/self/status in MiB ("VmHWM" the peak resident memory, "VmRSS" the current one).
long statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

// Processor time so far, user and system, in seconds: of this process, or of its ended children.
double processorSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts a new peak of resident memory, so that each run reports its own.
void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A photo-like picture: smooth colour fields with a pattern, different for every index.
QImage benchPicture(int index, bool translucent)
{
    QImage image(benchWidth, benchHeight, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, benchWidth, benchHeight);
    gradient.setColorAt(0, QColor::fromHsv((index * 47) % 360, 200, 230, translucent ? 140 : 255));
    gradient.setColorAt(1, QColor::fromHsv((index * 47 + 120) % 360, 180, 90, translucent ? 140 : 255));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 3));
    for (int i = 0; i < 60; ++i)
        painter.drawEllipse(QPoint((i * 97 + index * 31) % benchWidth, (i * 173) % benchHeight), 40 + i, 30 + i);
    return image;
}

struct BatchRun
{
    int files = 0;
    double seconds = 0;
    // Resident memory at the start and the run's own peak.
    long startMiB = 0;
    long peakMiB = 0;
    int errors = 0;
    // Renders (jobs whose outputs render alike share one) and the render thread's time per render
    // as the engine measures it (layers, blending, read-back).
    int renders = 0;
    double renderMs = 0;
    // Processor seconds over wall seconds: how many cores the run kept busy.
    double cores = 0;
    // Pictures decoded during the run, and the pictures its variations show.
    int decodes = 0;
    int pictures = 0;
    // The most device memory a render of the run held: its own pictures, those kept for later jobs
    // and the canvas images.
    double deviceMiB = 0;
};

// With ownSizes the outputs render at sizes of their own, so no two jobs share a render, and with
// oneJob one job is in flight at a time: the case where a picture is needed again after the render that
// showed it. keptBudget: the bytes the pictures kept for later jobs may take; none for the engine's own.
BatchRun runBatch(const QString &assets, const QString &out, int topItems, bool ownSizes = false, bool oneJob = false,
                  std::optional<quint64> keptBudget = std::nullopt)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    Project::Project project;
    project.setCanvasSize(QSize(benchWidth, benchHeight), false);
    auto manager = project.assetManager().lock();
    auto *base = new Project::ImageLayer(manager->assetForFile(assets + QStringLiteral("/base0.jpg")));
    for (int i = 1; i < 4; ++i)
        base->addItem(manager->assetForFile(assets + QStringLiteral("/base%1.jpg").arg(i)));
    auto *top = new Project::ImageLayer(manager->assetForFile(assets + QStringLiteral("/top0.png")));
    for (int i = 1; i < topItems; ++i)
        top->addItem(manager->assetForFile(assets + QStringLiteral("/top%1.png").arg(i)));
    project.addLayer(base, 0);
    project.addLayer(top, 0);
    while (!project.batchOutputs().isEmpty())
        project.removeBatchOutput(project.batchOutputs().first());

    int outputs = 0;
    auto addOutput = [&](Project::Export::Format *format) {
        auto *output = new Project::Export::BatchOutput(benchWidth, benchHeight);
        if (ownSizes) {
            output->setSizeMode(Project::Export::BatchOutput::FitLetterbox);
            output->setWidth(benchWidth / (2 + outputs));
            output->setHeight(benchHeight / (2 + outputs));
        }
        ++outputs;
        output->setFormat(format);
        auto *local = new Project::Export::DestinationLocal;
        local->setDirectory(out);
        output->setDestination(local);
        output->setFilenamePattern(QStringLiteral("{sequence}-{content.name}"));
        project.addBatchOutput(output);
    };
    auto *jpeg = new Project::Export::FormatJPEG;
    jpeg->setQuality(90);
    addOutput(jpeg);
    auto *png = new Project::Export::FormatPNG;
    png->setIncludeTransparency(false);
    png->setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
    addOutput(png);
    auto *tiff = new Project::Export::FormatTIFF;
    tiff->setEmbeddedColorProfile(ColorManagement::E_SRGB);
    addOutput(tiff);

    RenderEngine engine(&project);
    if (keptBudget)
        engine.setKeptTexturesBudget(*keptBudget);
    Project::Export::Exporter exporter;
    Project::Export::Batcher batcher(&project, &engine, &exporter);
    bool done = false;
    QObject::connect(&batcher, &Project::Export::Batcher::processingCompleted, [&done]() { done = true; });
    qint64 renderNanoseconds = 0;
    int renders = 0;
    qint64 deviceBytes = 0;
    QObject::connect(&engine, &RenderEngine::finishedRenderingForExport, [&](RenderResultPtr result) {
        renderNanoseconds += result->timing().nanoseconds;
        ++renders;
        deviceBytes = qMax(deviceBytes, result->gpuMemoryUsage());
    });
    std::atomic<int> decodes{0};
    // Decodes run on the render thread.
    const QMetaObject::Connection counting =
        QObject::connect(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted,
                         [&decodes]() { ++decodes; });
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    if (oneJob)
        pool->setMaxThreadCount(1);
    const long startMiB = statusMiB("VmRSS");
    resetPeakResident();
    const double processorStart = processorSeconds();
    QElapsedTimer timer;
    timer.start();
    batcher.process(true);
    const bool finished = QTest::qWaitFor([&done]() { return done; }, 600000);
    pool->setMaxThreadCount(threads);
    QObject::disconnect(counting);
    BatchRun run;
    if (!finished)
        std::printf("the batch of %d top items did not finish within 10 minutes\n", topItems);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cores = (processorSeconds() - processorStart) / run.seconds;
    run.files = QDir(out).entryList(QDir::Files).size();
    run.errors = batcher.errors().size();
    run.startMiB = startMiB;
    run.peakMiB = statusMiB("VmHWM");
    run.renders = renders;
    run.renderMs = renders > 0 ? renderNanoseconds / 1e6 / renders : 0.0;
    run.decodes = decodes.load();
    run.pictures = base->itemCount() + top->itemCount();
    run.deviceMiB = deviceBytes / 1048576.0;
    return run;
}

double bareEncoders(const QString &assets, const QString &out, int files)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // The bitmap a render hands over: 16-bit RGBA of the output size.
    FIBITMAP *source = FreeImage_Load(FIF_JPEG, QFile::encodeName(assets + QStringLiteral("/base0.jpg")).constData());
    FIBITMAP *sixteen = FreeImage_ConvertToRGBA16(source);
    FreeImage_Unload(source);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files; ++i) {
        const int kind = i % 3;
        FIBITMAP *converted = kind == 2 ? FreeImage_ConvertTo32Bits(sixteen) : FreeImage_ConvertTo24Bits(sixteen);
        const QString path = out + QStringLiteral("/%1.%2").arg(i).arg(kind == 0 ? "jpg" : kind == 1 ? "png" : "tiff");
        const FREE_IMAGE_FORMAT format = kind == 0 ? FIF_JPEG : kind == 1 ? FIF_PNG : FIF_TIFF;
        const int flags = kind == 0 ? 90 : kind == 1 ? PNG_Z_DEFAULT_COMPRESSION : TIFF_LZW;
        FreeImage_Save(format, converted, QFile::encodeName(path).constData(), flags);
        FreeImage_Unload(converted);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    FreeImage_Unload(sixteen);
    return seconds;
}

// The picture file as the 16-bit RGBA bitmap a render hands over, with the picture's alpha: each 8-bit
// level times 257, so that an opaque picture is opaque (the image library's own widening shifts by 8 bits
// and leaves alpha at 65280).
FIBITMAP *renderedBitmap(const QString &file)
{
    FIBITMAP *source =
        FreeImage_Load(FreeImage_GetFileType(QFile::encodeName(file).constData()), QFile::encodeName(file).constData());
    FIBITMAP *eight = FreeImage_ConvertTo32Bits(source);
    FreeImage_Unload(source);
    const unsigned width = FreeImage_GetWidth(eight);
    const unsigned height = FreeImage_GetHeight(eight);
    FIBITMAP *sixteen = FreeImage_AllocateT(FIT_RGBA16, int(width), int(height), 64);
    for (unsigned y = 0; y < height; ++y) {
        const BYTE *in = FreeImage_GetScanLine(eight, int(y));
        auto *out = reinterpret_cast<FIRGBA16 *>(FreeImage_GetScanLine(sixteen, int(y)));
        for (unsigned x = 0; x < width; ++x, in += 4)
            out[x] = {WORD(in[FI_RGBA_RED] * 257), WORD(in[FI_RGBA_GREEN] * 257), WORD(in[FI_RGBA_BLUE] * 257),
                      WORD(in[FI_RGBA_ALPHA] * 257)};
    }
    FreeImage_Unload(eight);
    return sixteen;
}

// The exporter alone on the same bitmaps as the bare encoders, one task at a time so the two compare
// per file: colour conversion, bit depth, profile, metadata and the atomic write on top of encoding.
// The TIFF files take the render's pixels with their transparency, the JPEG and PNG files without alpha
// the pixels flattened over white (the same bitmap where the picture is opaque throughout).
double exporterOnly(FIBITMAP *withTransparency, FIBITMAP *flattened, const QString &out, int files)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    std::vector<FIBITMAP *> bitmaps;
    for (int i = 0; i < files; ++i)
        bitmaps.push_back(FreeImage_Clone(i % 3 == 2 ? withTransparency : flattened));
    auto *jpeg = new Project::Export::FormatJPEG;
    jpeg->setQuality(90);
    auto *png = new Project::Export::FormatPNG;
    png->setIncludeTransparency(false);
    png->setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
    auto *tiff = new Project::Export::FormatTIFF;
    tiff->setEmbeddedColorProfile(ColorManagement::E_SRGB);
    const Project::Export::Format *formats[3] = {jpeg, png, tiff};
    Project::Export::Exporter exporter;
    const Project::Export::MetadataWriter metadata;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files; ++i) {
        const Project::Export::Format *format = formats[i % 3];
        QFuture<QList<QString>> task =
            exporter.exportImage(bitmaps[size_t(i)], {ColorManagement::SRGB, ColorManagement::PERCEPTUAL, 300},
                                 out + QStringLiteral("/%1.").arg(i) + format->extension(), format, metadata);
        task.waitForFinished();
        for (const QString &error : task.result())
            std::printf("%s\n", qPrintable(error));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (FIBITMAP *bitmap : bitmaps)
        FreeImage_Unload(bitmap);
    for (const Project::Export::Format *format : formats)
        delete format;
    return seconds;
}

// A translucent picture alone on a transparent canvas of its size, rendered for export with the pixels of
// each kind in turn, eleven rounds of the three after a discarded one: the render thread's milliseconds
// per render (the medians) as the engine measures them, and the last render's bitmaps of both kinds, the
// caller's to free.
struct TranslucentRenders
{
    double withTransparencyMs = 0;
    double flattenedMs = 0;
    double bothMs = 0;
    FIBITMAP *withTransparency = nullptr;
    FIBITMAP *flattened = nullptr;
};

TranslucentRenders translucentRenders(const QString &picture)
{
    Project::Project project;
    project.setCanvasSize(QSize(benchWidth, benchHeight), false);
    project.setBackground(Qt::transparent);
    auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture));
    project.addLayer(layer, 0);
    RenderEngine engine(&project);
    const auto render = [&](int pixels) {
        RenderResultPtr result;
        const QUuid id = QUuid::createUuid();
        const QMetaObject::Connection done = QObject::connect(&engine, &RenderEngine::finishedRenderingForExport,
                                                              [&result, id](RenderResultPtr finished) {
                                                                  if (finished->requestId() == id)
                                                                      result = finished;
                                                              });
        engine.requestRenderForExport(id, RenderTree(&project, {layer}, QSize(benchWidth, benchHeight), {}),
                                      QSize(benchWidth, benchHeight), 0, pixels);
        if (!QTest::qWaitFor([&result]() { return result != nullptr; }, 120000))
            std::printf("a render of the translucent picture did not come within 2 minutes\n");
        QObject::disconnect(done);
        return result;
    };
    const int kinds[3] = {RenderSettings::WithTransparency, RenderSettings::FlattenedOverWhite,
                          RenderSettings::WithTransparency | RenderSettings::FlattenedOverWhite};
    std::vector<double> times[3];
    RenderResultPtr last;
    // The first round builds programs and touches every buffer.
    for (int round = 0; round < 12; ++round) {
        for (int kind = 0; kind < 3; ++kind) {
            last = render(kinds[kind]);
            if (last && round > 0)
                times[kind].push_back(last->timing().nanoseconds / 1e6);
        }
    }
    double medians[3] = {0, 0, 0};
    for (int kind = 0; kind < 3; ++kind) {
        std::sort(times[kind].begin(), times[kind].end());
        medians[kind] = times[kind].empty() ? 0.0 : times[kind][times[kind].size() / 2];
    }
    TranslucentRenders renders;
    renders.withTransparencyMs = medians[0];
    renders.flattenedMs = medians[1];
    renders.bothMs = medians[2];
    if (last) {
        renders.withTransparency = last->takeBitmap(RenderSettings::WithTransparency);
        renders.flattened = last->takeBitmap(RenderSettings::FlattenedOverWhite);
    }
    return renders;
}

// The wall seconds; processor seconds of the vips processes in *processor.
double vipsPipeline(const QString &assets, const QString &out, int files, double *processor)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const double processorStart = processorSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files; ++i) {
        const int kind = i % 3;
        const QString target = out + QStringLiteral("/%1.%2").arg(i).arg(kind == 0 ? "jpg[Q=90]" : kind == 1 ? "png" : "tif");
        if (QProcess::execute(QStringLiteral("vips"), {QStringLiteral("composite2"), assets + QStringLiteral("/base%1.jpg").arg(i % 4),
                                                       assets + QStringLiteral("/top%1.png").arg(i % 2), target,
                                                       QStringLiteral("over")})
            != 0)
            return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    *processor = processorSeconds(RUSAGE_CHILDREN) - processorStart;
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Brelvo Pro"));
    app.setApplicationVersion(QStringLiteral("1.2.0"));
    RenderEngine::registerMetaTypes();
    FreeImage_Initialise();

    QTemporaryDir folder;
    const QString assets = folder.path() + QStringLiteral("/assets");
    const QString out = folder.path() + QStringLiteral("/out");
    QDir().mkpath(assets);
    for (int i = 0; i < 4; ++i)
        benchPicture(i, false).save(assets + QStringLiteral("/base%1.jpg").arg(i), "JPG", 92);
    for (int i = 0; i < 8; ++i)
        benchPicture(i + 10, true).save(assets + QStringLiteral("/top%1.png").arg(i));

    std::printf("batch export at %dx%d: JPEG q90 sRGB, PNG Adobe RGB without alpha, TIFF sRGB\n", benchWidth, benchHeight);
    // Discarded: program builds and the first touch of every buffer.
    runBatch(assets, out, 1);
    const BatchRun small = runBatch(assets, out, 2);
    const BatchRun large = runBatch(assets, out, 8);
    const BatchRun single = runBatch(assets, out, 2, true, true);
    const BatchRun singleLarge = runBatch(assets, out, 8, true, true);
    // Room for one top picture (8.2 MiB decoded) and two base pictures (6.2 MiB each) between jobs.
    const quint64 budget = 24 * 1048576;
    const BatchRun budgeted = runBatch(assets, out, 8, true, true, budget);
    const BatchRun budgetedJobs = runBatch(assets, out, 8, true, false, budget);
    const double bare = bareEncoders(assets, out, small.files);
    FIBITMAP *opaque = renderedBitmap(assets + QStringLiteral("/base0.jpg"));
    const double exporterSeconds = exporterOnly(opaque, opaque, out, small.files);
    FreeImage_Unload(opaque);
    const TranslucentRenders translucent = translucentRenders(assets + QStringLiteral("/top0.png"));
    const double translucentSeconds =
        translucent.withTransparency && translucent.flattened
            ? exporterOnly(translucent.withTransparency, translucent.flattened, out, small.files)
            : 0.0;
    for (FIBITMAP *bitmap : {translucent.withTransparency, translucent.flattened}) {
        if (bitmap)
            FreeImage_Unload(bitmap);
    }
    std::printf("%-34s %6s %9s %10s %9s %8s %8s %9s %8s %6s %9s %8s %8s %10s\n", "", "files", "seconds", "files/s",
                "start MiB", "peak MiB", "renders", "render ms", "render %", "cores", "cpu ms/f", "decodes", "pictures",
                "device MiB");
    for (const auto &named : {std::make_pair("batcher, 2 layers x 4x2 items x 3", &small),
                              std::make_pair("batcher, 2 layers x 4x8 items x 3", &large),
                              std::make_pair("the same 4x2 x 3, own sizes, 1 job", &single),
                              std::make_pair("the same 4x8 x 3, own sizes, 1 job", &singleLarge),
                              std::make_pair("the same, 24 MiB kept at most", &budgeted),
                              std::make_pair("24 MiB kept, the machine's jobs", &budgetedJobs)}) {
        const BatchRun &run = *named.second;
        // The share of the run's time the render thread was busy: near 100 % when it is the bound.
        std::printf("%-34s %6d %9.2f %10.2f %9ld %8ld %8d %9.1f %7.0f%% %6.1f %9.0f %8d %8d %10.1f (errors %d)\n",
                    named.first, run.files, run.seconds, run.files / run.seconds, run.startMiB, run.peakMiB, run.renders,
                    run.renderMs, 100.0 * run.renderMs * run.renders / 1e3 / run.seconds, run.cores,
                    run.cores * run.seconds * 1e3 / run.files, run.decodes, run.pictures, run.deviceMiB, run.errors);
    }
    std::printf("%-34s %6d %9.2f %10.2f\n", "exporter alone, one task at a time", small.files, exporterSeconds,
                small.files / exporterSeconds);
    std::printf("%-34s %6d %9.2f %10.2f (flattened over white by the render: %.1f ms a render with transparency, "
                "%.1f flattened, %.1f both)\n",
                "the same, translucent pictures", small.files, translucentSeconds, small.files / translucentSeconds,
                translucent.withTransparencyMs, translucent.flattenedMs, translucent.bothMs);
    std::printf("%-34s %6d %9.2f %10.2f\n", "bare FreeImage encoders", small.files, bare, small.files / bare);
    if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty()) {
        std::printf("%-34s not installed here: skipped\n", "vips command line");
    } else {
        double vipsProcessor = 0;
        const double vips = vipsPipeline(assets, out, small.files, &vipsProcessor);
        std::printf("%-34s %6d %9.2f %10.2f %77.0f\n", "vips command line", small.files, vips, small.files / vips,
                    vipsProcessor * 1e3 / small.files);
        if (vips > 0)
            std::printf("batcher files/s over the vips command line's: %.2fx (24 jobs), %.2fx (96 jobs)\n",
                        small.files / small.seconds / (small.files / vips), large.files / large.seconds / (small.files / vips));
    }
    return 0;
}
