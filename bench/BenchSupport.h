#pragma once

#include <CL/cl.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSize>

#include <memory>

class CLContext;
class EffectPluginInterface;
class PluginHostInfoAPI;
class QElapsedTimer;
class RenderContext;
struct EffectRenderParams;
struct EffectRenderTarget;

// What the effect benchmarks share: an OpenGL context current on an offscreen surface with the
// render context on it (programs cached beside the benchmark), the effect plug-ins loaded from the
// program's plug-in folder, float RGBA images and the timed render loop. Failures are printed to
// stderr; the caller then ends with status 1.
class BenchSupport
{
public:
    BenchSupport();
    ~BenchSupport();

    // Sets up the contexts; false when there is no OpenGL context or no OpenCL device.
    bool start();
    std::shared_ptr<RenderContext> context() const { return m_context; }
    CLContext *cl() const;

    // The plug-in library (a file name in the plug-in folder), initialised and ready to render;
    // nullptr when it does not load.
    EffectPluginInterface *loadPlugin(const char *library);
    // A float RGBA image of size, holding pixels when given; nullptr when the device refuses it.
    cl_mem createImage(QSize size, cl_mem_flags flags, const float *pixels = nullptr);
    // The best time in milliseconds of runs renders after one discarded first render; negative when
    // the host reported errors.
    double bestRender(EffectPluginInterface *plugin, const EffectRenderParams &params,
                      const EffectRenderTarget &target, int runs);

    static double milliseconds(const QElapsedTimer &timer);

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_gl;
    std::shared_ptr<RenderContext> m_context;
    // Plug-ins keep the host's information services for as long as they live.
    std::unique_ptr<PluginHostInfoAPI> m_info;
};
