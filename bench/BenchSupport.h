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

// What the benchmarks share: an OpenGL context current on an offscreen surface with the render
// context on it (programs cached beside the benchmark), the effect plug-ins loaded from the
// program's plug-in folder, float RGBA images, the timed render loop and the machine's memory
// bandwidth. Failures are printed to stderr; the caller then ends with status 1.
class BenchSupport
{
public:
    // The rate at which memory moves, in bytes read plus bytes written per second, as the
    // benchmarks count the bytes their passes move.
    struct Bandwidth
    {
        double bytesPerSecond = 0.0; // 0 when it could not be measured
        int threads = 0;

        bool measured() const { return bytesPerSecond > 0.0; }
        // The time in milliseconds of moving bytes (read plus written) at this rate.
        double millisecondsFor(double bytes) const { return bytes / bytesPerSecond * 1e3; }
    };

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

    // The bandwidth the device's threads reach: as many threads as the device has compute units
    // each copy a block of their own, far larger than the caches, all at once; the best of a few
    // runs after a discarded one that touches the pages. Every benchmark that sets its figures
    // beside a bandwidth time takes the rate from here, so their ratios compare.
    static Bandwidth measureBandwidth(cl_device_id device);
    // The one line every benchmark prints for the measured bandwidth.
    static void printBandwidth(const Bandwidth &bandwidth);

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_gl;
    std::shared_ptr<RenderContext> m_context;
    // Plug-ins keep the host's information services for as long as they live.
    std::unique_ptr<PluginHostInfoAPI> m_info;
};
