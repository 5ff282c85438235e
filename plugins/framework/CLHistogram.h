#pragma once

#include <CL/cl.h>

#include <QVector4D>

#include <cstdint>
#include <memory>
#include <vector>

class PluginRenderAPI;
class QOpenGLTexture;

// The GPU histogram of an image: 256 bins of four channels, queued on the host's command queue with
// the kernels of "common/Histogram" and read back once, as floats or as a 256 x 1 RGBA float
// texture. Lives for one render, on the render thread.
class CLHistogram
{
public:
    // The channels counted: 0 red, green, blue, alpha; 1 Y, U, V (BT.601), alpha; 2 red, green,
    // blue and luminance. In mode 2 every channel is weighted by the pixel's alpha.
    enum HistogramMode { RGBA = 0, YUV = 1, RGBLuminance = 2 };

    // Queues the histogram of the first width x height pixels of image. With encode the values are
    // counted display-encoded by the working space's curve (wideGamut 0 sRGB, 1 ROMM).
    CLHistogram(PluginRenderAPI *api, cl_mem image, int width, int height, int wideGamut, int mode, bool encode);
    // Counts only pixels whose channels are all at least minimum and whose colour, multiplied by
    // weights, lies within maxDistance of reference multiplied by weights.
    CLHistogram(PluginRenderAPI *api, cl_mem image, int width, int height, QVector4D minimum, QVector4D reference,
                float maxDistance, QVector4D weights, int wideGamut, int mode, bool encode);
    ~CLHistogram();
    CLHistogram(const CLHistogram &) = delete;
    CLHistogram &operator=(const CLHistogram &) = delete;

    // The 1024 values, bin-major with four channels per bin, a fully opaque pixel counting about 1;
    // empty when nothing could be queued. Waits for the GPU the first time.
    std::vector<float> bins(bool smooth);
    // A new 256 x 1 GL_RGBA32F texture of the smoothed bins, each channel scaled to peak at 1 (a
    // channel that never exceeds 1 stays as it is); null without bins. Needs the render thread's
    // OpenGL context.
    std::shared_ptr<QOpenGLTexture> toTexture();

    // The per-pixel weight scale for an area of this width: a row's bin then fits 16 bits.
    static int weightScale(int width);

private:
    // encodeSpace is the working space whose curve the kernel reads from a table, -1 for none.
    void queue(cl_kernel rowKernel, int width, int height, int rowsArgument, int curveArgument, int encodeSpace);

    cl_mem m_result = nullptr;
    PluginRenderAPI *m_api = nullptr;
    int m_scale = 2;
    cl_event m_mergeEvent = nullptr;
    std::vector<uint32_t> m_counts;
    cl_event m_readEvent = nullptr;
};

// In-place moving average over 2 * radius + 1 values, the ends repeating the first and last value.
void boxSmooth(float *values, int count, int radius);
// The same over every step-th value starting at values[0], count values in all.
void boxSmoothStrided(float *values, int count, int step, int radius);
