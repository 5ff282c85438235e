/*
 * Prepares OpenGL and OpenCL for a benchmark, loads effect plug-ins, and times their renders and
 * plain memory copies. start must succeed before cl, loadPlugin, createImage or bestRender is
 * used, since they work on the render context it creates. The bandwidth functions are static and
 * need only a device. Both timed loops throw away a first pass and keep the fastest of the rest,
 * which leaves out warm-up costs and limits the effect of other load.
 */
#include "bench/BenchSupport.h"

#include "EffectPluginInterface.h"
#include "app/Settings.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/PluginHostInfoAPI.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "render/plugin-host/PluginHostRenderSetupAPI.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPluginLoader>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Each thread's block: with its target, 128 MiB a thread, far beyond the caches.
const size_t bandwidthBlockBytes = size_t(64) << 20;
const int bandwidthRuns = 5;

} // namespace

BenchSupport::BenchSupport()
    : m_info(std::make_unique<PluginHostInfoAPI>())
{
}

BenchSupport::~BenchSupport() = default;

bool BenchSupport::start()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    // The override is set before the render context exists, so it is in place for whatever that
    // context builds.
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"),
                                       QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("programs/")),
                                       App::Override);
    m_surface.create();
    // The OpenGL context has to be current before RenderContext is built on it.
    if (!m_gl.create() || !m_gl.makeCurrent(&m_surface)) {
        std::fprintf(stderr, "No OpenGL context\n");
        return false;
    }
    m_context = std::make_shared<RenderContext>(&m_gl);
    if (m_context->clContext()->hasError()) {
        std::fprintf(stderr, "No OpenCL device\n");
        return false;
    }
    return true;
}

CLContext *BenchSupport::cl() const
{
    return m_context->clContext();
}

EffectPluginInterface *BenchSupport::loadPlugin(const char *library)
{
    const QDir plugins(QStringLiteral(BRELVO_BENCH_PLUGIN_DIR));
    // Destroying the loader at the end of this function does not unload the library, so the
    // returned plug-in stays valid. It belongs to Qt's loader, and the caller must not delete it.
    QPluginLoader loader(plugins.absoluteFilePath(QString::fromLatin1(library)));
    auto *plugin = qobject_cast<EffectPluginInterface *>(loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "%s: %s\n", library, qPrintable(loader.errorString()));
        return nullptr;
    }
    // The plug-in gets the host's information before its render setup. The setup object lasts just
    // for this call, while m_info lives as long as this object.
    plugin->init(m_info.get());
    PluginHostRenderSetupAPI setup(m_context);
    plugin->setupRender(&setup);
    return plugin;
}

cl_mem BenchSupport::createImage(QSize size, cl_mem_flags flags, const float *pixels)
{
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = size_t(size.width());
    description.image_height = size_t(size.height());
    cl_int status = CL_SUCCESS;
    // With CL_MEM_COPY_HOST_PTR the pixels are copied during the call, so the caller may free them
    // afterwards. The row pitch is left at 0, which means tightly packed rows of 16 bytes a pixel:
    // 1920 pixels take 30720 bytes. The caller releases the image.
    cl_mem image = clCreateImage(cl()->context(), pixels ? flags | CL_MEM_COPY_HOST_PTR : flags, &format, &description,
                                 const_cast<float *>(pixels), &status);
    if (status != CL_SUCCESS) {
        std::fprintf(stderr, "Cannot create a %d x %d image: %d\n", size.width(), size.height(), status);
        return nullptr;
    }
    return image;
}

double BenchSupport::bestRender(EffectPluginInterface *plugin, const EffectRenderParams &params,
                                const EffectRenderTarget &target, int runs)
{
    double best = 1e30;
    // Makes runs + 1 passes: with runs at 5, pass 0 is discarded and passes 1 to 5 count. runs
    // must be at least 1, or the starting 1e30 comes back as the result.
    for (int run = 0; run <= runs; ++run) {
        PluginHostRenderAPI api(m_context.get());
        QElapsedTimer timer;
        timer.start();
        plugin->render(params, &api, target);
        // Kernels are only queued by render; clFinish blocks until the device is done, so the
        // timer covers the work itself and not just its submission.
        clFinish(cl()->commandQueue());
        if (!api.errors().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(api.errors().join(QLatin1Char('\n'))));
            return -1.0;
        }
        if (run > 0)
            best = std::min(best, milliseconds(timer));
    }
    return best;
}

double BenchSupport::milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

BenchSupport::Bandwidth BenchSupport::measureBandwidth(cl_device_id device)
{
    cl_uint units = 0;
    const cl_int status = clGetDeviceInfo(device, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(units), &units, nullptr);
    if (status != CL_SUCCESS) {
        std::fprintf(stderr, "Cannot read the device's compute units: %s\n",
                     qPrintable(CLContext::errorString(status)));
        return {};
    }
    if (units == 0) {
        std::fprintf(stderr, "The device reports no compute units\n");
        return {};
    }
    // Memory use grows with the device: 16 compute units mean 16 threads and 16 x 128 MiB = 2 GiB
    // of blocks.
    const int threads = int(units);
    // Left uninitialised here: each thread touches its own pages in the discarded first run.
    std::vector<std::unique_ptr<char[]>> sources;
    std::vector<std::unique_ptr<char[]>> targets;
    for (int i = 0; i < threads; ++i) {
        sources.emplace_back(new char[bandwidthBlockBytes]);
        targets.emplace_back(new char[bandwidthBlockBytes]);
    }
    const auto copyAll = [&](bool fill) {
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&, i] {
                // Each source gets its thread's own value, i + 1, so the check after the timing
                // can tell whether the right block arrived.
                if (fill)
                    std::memset(sources[size_t(i)].get(), i + 1, bandwidthBlockBytes);
                std::memcpy(targets[size_t(i)].get(), sources[size_t(i)].get(), bandwidthBlockBytes);
            });
        }
        // Joining before the return makes a timed run last until the slowest thread has finished.
        for (std::thread &worker : workers)
            worker.join();
    };

    copyAll(true);
    double best = 1e30;
    for (int run = 0; run < bandwidthRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        copyAll(false);
        best = std::min(best, milliseconds(timer));
    }
    for (int i = 0; i < threads; ++i) {
        // The last byte of a block stands for the whole copy. Both the fill and this comparison
        // cut i + 1 down to one byte, so they agree beyond 255 threads too.
        if (targets[size_t(i)][bandwidthBlockBytes - 1] != char(i + 1)) {
            std::fprintf(stderr, "The bandwidth copy of thread %d did not arrive\n", i);
            return {};
        }
    }
    Bandwidth bandwidth;
    // Each copied byte counts twice, once read and once written. With 8 threads and a best run of
    // 40 ms this gives 2 x 67108864 x 8 / 0.04 s, about 26.8 GB/s.
    bandwidth.bytesPerSecond = 2.0 * double(bandwidthBlockBytes) * threads / (best / 1e3);
    bandwidth.threads = threads;
    return bandwidth;
}

void BenchSupport::printBandwidth(const Bandwidth &bandwidth)
{
    // The rate is in decimal gigabytes, the block size in binary MiB: shifting right by 20 bits
    // turns its bytes back into 64.
    std::printf("bandwidth: %.1f GB/s read + written (%d threads, one per device compute unit, each copying %zu MiB; "
                "best of %d)\n",
                bandwidth.bytesPerSecond / 1e9, bandwidth.threads, bandwidthBlockBytes >> 20, bandwidthRuns);
}
