/*
 * Brings up an offscreen OpenGL context with a RenderContext on it, then passes float RGBA pixels
 * through an effect plug-in and back. The constructor builds the contexts, isReady() tells whether
 * they came up, loadPlugin() sets a plug-in up against them, and render() creates the OpenCL
 * images, runs the plug-in and reads its output. The image functions use m_context without
 * checking it, so isReady() has to be confirmed first. renderPadded() only works out an output
 * size and offset from the plug-in's padding and leaves the rest to render().
 */
#include "tests/plugins/PluginTestEnvironment.h"

#include "app/Settings.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "render/plugin-host/PluginHostRenderSetupAPI.h"

#include <QDir>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLTexture>

#include <algorithm>
#include <cmath>

PluginTestEnvironment::PluginTestEnvironment()
{
    // Comes first so that the cache setting is in place before the RenderContext is constructed.
    useSharedProgramCache();
    m_surface.create();
    if (m_gl.create() && m_gl.makeCurrent(&m_surface))
        m_context = std::make_shared<RenderContext>(&m_gl);
}

PluginTestEnvironment::~PluginTestEnvironment()
{
    // Drops this object's share while m_gl and m_surface still exist. A caller that keeps the
    // pointer from sharedContext() keeps the render context alive beyond this.
    m_context.reset();
}

void PluginTestEnvironment::useSharedProgramCache()
{
    QDir build(QString::fromLocal8Bit(qgetenv("BRELVO_TEST_ROOT")));
    // The cache lies beside the test root, not inside it: with the variable at /b/run it is
    // /b/plugin-programs/.
    build.cdUp();
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"),
                                       build.absoluteFilePath(QStringLiteral("plugin-programs/")), App::Override);
}

bool PluginTestEnvironment::isReady() const
{
    // m_context stays null when the OpenGL context could not be created or made current, so it is
    // tested before use.
    return m_context && !m_context->clContext()->hasError();
}

cl_mem PluginTestEnvironment::createImage(QSize size, const std::vector<float> &rgba)
{
    CLContext *cl = m_context->clContext();
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = size_t(size.width());
    // A 7 x 1 request becomes 7 x 2, and the added row holds the zeros that pixels starts with.
    description.image_height = size_t(std::max(2, size.height()));
    std::vector<float> pixels(description.image_width * description.image_height * 4, 0.0f);
    // Copies the shorter of the two lengths: a short or empty rgba leaves zeros behind it, and a
    // long one is cut off.
    std::copy(rgba.begin(), rgba.begin() + std::min(rgba.size(), pixels.size()), pixels.begin());
    // The pixels are copied during the call, so the local vector may go afterwards. The caller has
    // to release the image.
    cl_mem image = clCreateImage(cl->context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, &description,
                                 pixels.data(), nullptr);
    return image;
}

cl_mem PluginTestEnvironment::createImage(QSize size)
{
    return createImage(size, {});
}

std::vector<float> PluginTestEnvironment::readImage(cl_mem image, QSize size)
{
    std::vector<float> pixels(size_t(size.width()) * size_t(size.height()) * 4, 0.0f);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(size.width()), size_t(size.height()), 1};
    // The read blocks, so pixels is complete on return. Only the size asked for is read, without
    // the row that createImage() may have added.
    clEnqueueReadImage(m_context->clContext()->commandQueue(), image, CL_TRUE, origin, region, 0, 0, pixels.data(), 0,
                       nullptr, nullptr);
    return pixels;
}

std::vector<float> PluginTestEnvironment::readTexture(const std::shared_ptr<QOpenGLTexture> &texture)
{
    std::vector<float> values(256 * 4, -1.0f);
    auto *gl = m_gl.versionFunctions<QOpenGLFunctions_3_3_Core>();
    if (!texture || !gl)
        return {};
    gl->initializeOpenGLFunctions();
    texture->bind();
    // Writes the whole of level 0, so the texture must not be larger than the 256 x 1 texels that
    // values has room for.
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, values.data());
    texture->release();
    return values;
}

bool PluginTestEnvironment::allFinite(const std::vector<float> &values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

EffectPluginInstance *PluginTestEnvironment::loadPlugin(const QString &id)
{
    EffectPluginInstance *plugin = EffectFactory::instance().loadPlugin(id);
    if (plugin) {
        PluginHostRenderSetupAPI setup(m_context);
        plugin->setupRender(&setup);
    }
    return plugin;
}

QStringList PluginTestEnvironment::Rendered::errorsAndStatus() const
{
    QStringList all = errors;
    // RenderedAndStop and Stop are listed too, so an empty list means a plain Rendered without
    // errors.
    if (status.code != EffectRenderStatus::Rendered)
        all.append(QStringLiteral("status %1").arg(status.code));
    return all;
}

PluginTestEnvironment::Rendered PluginTestEnvironment::render(EffectPluginInstance *plugin,
                                                              const EffectRenderParams &params, QSize inputSize,
                                                              const std::vector<float> &input, QSize outputSize,
                                                              QPoint inputOffset, const std::vector<float> &backdrop,
                                                              QSize inputWholeSize, QPoint inputWholeOffset)
{
    EffectRenderTarget target;
    target.input = createImage(inputSize, input);
    target.output = createImage(outputSize);
    target.outputSize = outputSize;
    target.inputOffsetX = inputOffset.x();
    target.inputOffsetY = inputOffset.y();
    target.inputWholeSize = inputWholeSize;
    target.inputWholeOffset = inputWholeOffset;
    // Without backdrop pixels target.backdrop keeps its initial value, which the release at the
    // end tests.
    if (!backdrop.empty()) {
        target.backdrop = createImage(outputSize, backdrop);
        target.backdropSize = outputSize;
    }
    PluginHostRenderAPI api(m_context.get());
    Rendered rendered;
    rendered.status = plugin->render(params, &api, target);
    rendered.errors = api.errors();
    // Read whatever the status is: a plug-in that stops without drawing gives back the zeros the
    // output was created with.
    rendered.pixels = readImage(target.output, outputSize);
    clReleaseMemObject(target.input);
    clReleaseMemObject(target.output);
    if (target.backdrop)
        clReleaseMemObject(target.backdrop);
    return rendered;
}

PluginTestEnvironment::PaddedRender PluginTestEnvironment::renderPadded(EffectPluginInstance *plugin,
                                                                      const EffectRenderParams &params, QSize layer,
                                                                      const std::vector<float> &layerPixels, int margin)
{
    PaddedRender result;
    result.padding = plugin->padding(params);
    // A 10 x 6 layer with padding 3 all round and margin 2 gives 20 x 16, with the layer at (5,
    // 5).
    result.size = QSize(layer.width() + result.padding.left + result.padding.right + 2 * margin,
                        layer.height() + result.padding.top + result.padding.bottom + 2 * margin);
    // Negative padding can leave nothing to draw. The caller then gets padding and size, but no
    // pixels and no errors.
    if (result.size.width() <= 0 || result.size.height() <= 0)
        return result;
    const Rendered rendered = render(plugin, params, layer, layerPixels, result.size,
                                     QPoint(result.padding.left + margin, result.padding.bottom + margin));
    result.errors = rendered.errorsAndStatus();
    result.pixels = rendered.pixels;
    return result;
}
