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

BenchSupport::BenchSupport()
    : m_info(std::make_unique<PluginHostInfoAPI>())
{
}

BenchSupport::~BenchSupport() = default;

bool BenchSupport::start()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"),
                                       QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("programs/")),
                                       App::Override);
    m_surface.create();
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
    QPluginLoader loader(plugins.absoluteFilePath(QString::fromLatin1(library)));
    auto *plugin = qobject_cast<EffectPluginInterface *>(loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "%s: %s\n", library, qPrintable(loader.errorString()));
        return nullptr;
    }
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
    for (int run = 0; run <= runs; ++run) {
        PluginHostRenderAPI api(m_context.get());
        QElapsedTimer timer;
        timer.start();
        plugin->render(params, &api, target);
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
