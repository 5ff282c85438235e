/*
 * Counts an image's channels into 256 bins on the device and hands them out as floats or as a
 * texture. The constructors only queue work: one kernel fills separate bins for bands of rows, and
 * a second, waiting on the first one's event, merges them. The first call of bins() reads the
 * result back and keeps the raw counts, so later calls cost no device work. When a step fails, the
 * merge event stays null or the counts stay empty, and callers receive an empty vector or a null
 * texture.
 */
#include "CLHistogram.h"

#include "PluginRenderAPI.h"
#include "SrgbTransfer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

const int clHistogramBins = 256;
// Four interleaved channels per bin, so channel c of bin b is at b * 4 + c.
const int clHistogramValues = clHistogramBins * 4;
const int clHistogramBands = 128;

// The working space's curve (0 sRGB, 1 ROMM) at 4097 steps of the square root of the linear
// value, which the row kernels interpolate instead of raising every channel to a power. The
// exponents are those of the shared colour library's curves, so the bins stay as they were.
const std::vector<float> &clHistogramCurve(int wideGamut)
{
    // Built on the first call and then shared by all histograms; the initialisation of a local
    // static is thread-safe in C++.
    static const std::vector<float> curves[2] = {
        [] {
            std::vector<float> curve(4097);
            for (size_t i = 0; i < curve.size(); ++i) {
                // Entry i stands for the linear value (i / 4096) squared, so entry 2048 holds the
                // curve at 0.25. The squaring crowds the entries near black, where the curves are
                // steepest.
                const double x = double(i) * double(i) / (4096.0 * 4096.0);
                curve[i] = float(SrgbTransfer::encode(x));
            }
            return curve;
        }(),
        [] {
            std::vector<float> curve(4097);
            for (size_t i = 0; i < curve.size(); ++i) {
                const double x = double(i) * double(i) / (4096.0 * 4096.0);
                // A straight line of slope 16 near zero, then the power.
                curve[i] = float(x <= 0.001953 ? 16.0 * x : std::pow(x, 0.55556));
            }
            return curve;
        }(),
    };
    return curves[wideGamut == 1 ? 1 : 0];
}

} // namespace

// The weight scale for an area this wide: 1920 gives 65535 / 1921 = 34, and 1920 * 34 = 65280
// still fits in 16 bits. The minimum of 2 matters for very wide areas, because bins() divides by
// the scale less one.
int CLHistogram::weightScale(int width)
{
    return std::max(2, 65535 / (width + 1));
}

CLHistogram::CLHistogram(PluginRenderAPI *api, cl_mem image, int width, int height, int wideGamut, int mode,
                         bool encode)
    : m_api(api)
{
    // An empty area queues nothing, and bins() then returns an empty vector.
    if (width <= 0 || height <= 0)
        return;
    cl_kernel rowKernel = api->createKernel(QStringLiteral("common/Histogram"), QStringLiteral("GenerateRowHistograms"));
    m_scale = weightScale(width);
    api->setKernelArg(rowKernel, 0, image);
    api->setKernelArg(rowKernel, 2, width, height);
    api->setKernelArg(rowKernel, 3, encode ? 1 : 0);
    api->setKernelArg(rowKernel, 4, mode);
    api->setKernelArg(rowKernel, 5, m_scale);
    api->setKernelArg(rowKernel, 6, wideGamut);
    // The band image is argument 1 and the curve table argument 7 of this kernel. A space of -1
    // says that no encoding is wanted, so no table is made.
    queue(rowKernel, width, height, 1, 7, encode ? wideGamut : -1);
}

CLHistogram::CLHistogram(PluginRenderAPI *api, cl_mem image, int width, int height, QVector4D minimum,
                         QVector4D reference, float maxDistance, QVector4D weights, int wideGamut, int mode,
                         bool encode)
    : m_api(api)
{
    if (width <= 0 || height <= 0)
        return;
    cl_kernel rowKernel =
        api->createKernel(QStringLiteral("common/Histogram"), QStringLiteral("GenerateMaskedRowHistograms"));
    m_scale = weightScale(width);
    api->setKernelArg(rowKernel, 0, image);
    api->setKernelArg(rowKernel, 2, width, height);
    api->setKernelArg(rowKernel, 3, minimum);
    api->setKernelArg(rowKernel, 4, reference);
    api->setKernelArg(rowKernel, 5, maxDistance);
    api->setKernelArg(rowKernel, 6, weights);
    api->setKernelArg(rowKernel, 7, encode ? 1 : 0);
    api->setKernelArg(rowKernel, 8, mode);
    api->setKernelArg(rowKernel, 9, m_scale);
    api->setKernelArg(rowKernel, 10, wideGamut);
    // The masked kernel takes more arguments, which moves its curve table to position 11; the rest
    // of the path is shared.
    queue(rowKernel, width, height, 1, 11, encode ? wideGamut : -1);
}

void CLHistogram::queue(cl_kernel rowKernel, int width, int height, int rowsArgument, int curveArgument,
                        int encodeSpace)
{
    Q_UNUSED(width);
    cl_kernel mergeKernel = m_api->createKernel(QStringLiteral("common/Histogram"), QStringLiteral("MergeRowHistograms"));
    // A program that did not build gives null kernels; the failed argument calls above have been
    // recorded, and nothing is launched.
    if (!rowKernel || !mergeKernel)
        return;

    // Without the table (another working space, or no memory for it) the kernel computes the curve.
    cl_mem curve = nullptr;
    if (encodeSpace == 0 || encodeSpace == 1) {
        const std::vector<float> &values = clHistogramCurve(encodeSpace);
        curve = m_api->createBuffer(values.data(), values.size() * sizeof(float));
    }
    // Set even when null, as OpenCL refuses to launch a kernel that has an argument left unset.
    m_api->setKernelArg(rowKernel, cl_uint(curveArgument), curve);

    // Enough bands of rows to keep every core busy; each band has bins of its own.
    const size_t bands = size_t(std::min(height, clHistogramBands));
    // A height of 1 would make a one-dimensional image, which the band kernel cannot write.
    cl_mem rows = m_api->createImage2D(clHistogramBins, std::max<size_t>(2, bands), CL_RGBA, CL_UNSIGNED_INT32, false);
    // Two rows here as well, though bins() reads only the first.
    m_result = m_api->createImage2D(clHistogramBins, 2, CL_RGBA, CL_UNSIGNED_INT32, true);
    if (!rows || !m_result) {
        if (rows)
            m_api->releaseImage2D(rows);
        if (curve)
            m_api->releaseBuffer(curve);
        return;
    }
    m_api->setKernelArg(rowKernel, cl_uint(rowsArgument), rows);

    cl_event rowEvent = nullptr;
    // A local size of 1 makes each band a work group of its own. An image 1080 rows high is split
    // into 128 bands, one of 50 rows into 50.
    const size_t one = 1;
    // Queued directly on the command queue to obtain the event that the merge has to wait for.
    cl_int status =
        clEnqueueNDRangeKernel(m_api->commandQueue(), rowKernel, 1, nullptr, &bands, &one, 0, nullptr, &rowEvent);
    if (status != CL_SUCCESS) {
        m_api->reportError(QStringLiteral("Error executing kernel [GenerateRowHistograms]: %1").arg(status));
        m_api->releaseImage2D(rows);
        if (curve)
            m_api->releaseBuffer(curve);
        // The merge event is still null here, which is how bins() knows there is nothing to read.
        // The destructor releases the result image.
        return;
    }
    // The queued kernel keeps the table alive until it has run.
    if (curve)
        m_api->releaseBuffer(curve);

    m_api->setKernelArg(mergeKernel, 0, rows);
    m_api->setKernelArg(mergeKernel, 1, m_result);
    m_api->setKernelArg(mergeKernel, 2, clHistogramBins, int(bands));
    // One work item per bin, each adding up that bin over the bands.
    const size_t mergeGlobal = clHistogramBins;
    status = clEnqueueNDRangeKernel(m_api->commandQueue(), mergeKernel, 1, nullptr, &mergeGlobal, nullptr, 1,
                                    &rowEvent, &m_mergeEvent);
    if (status != CL_SUCCESS) {
        m_api->reportError(QStringLiteral("Error executing kernel [MergeRowHistograms]: %1").arg(status));
        m_mergeEvent = nullptr;
    }
    // The queued kernels keep the band image alive until they have run.
    m_api->releaseImage2D(rows);
    clReleaseEvent(rowEvent);
}

CLHistogram::~CLHistogram()
{
    if (m_readEvent) {
        // The read-back writes into m_counts, which must outlive it.
        clWaitForEvents(1, &m_readEvent);
        clReleaseEvent(m_readEvent);
    }
    // Still held if bins() was never called.
    if (m_mergeEvent)
        clReleaseEvent(m_mergeEvent);
    if (m_result && m_api)
        m_api->releaseImage2D(m_result);
}

// Returns the counts divided by the weight scale, four channels to a bin, and blocks until the
// device has delivered them. Smoothing works on a copy, so smoothed and raw bins can be asked for
// in any order.
std::vector<float> CLHistogram::bins(bool smooth)
{
    if (m_counts.empty() && m_mergeEvent) {
        m_counts.assign(clHistogramValues, 0);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {clHistogramBins, 1, 1};
        // The read waits for the merge through its event. Zero pitches mean tightly packed rows,
        // and one row of 256 pixels with four 32-bit values fills m_counts exactly.
        const cl_int status = clEnqueueReadImage(m_api->commandQueue(), m_result, CL_FALSE, origin, region, 0, 0,
                                                 m_counts.data(), 1, &m_mergeEvent, &m_readEvent);
        // Let go whether or not the read was queued, so a failed read is not tried again by a
        // later call.
        clReleaseEvent(m_mergeEvent);
        m_mergeEvent = nullptr;
        if (status != CL_SUCCESS) {
            m_api->reportError(QStringLiteral("Could not read the histogram: %1").arg(status));
            m_readEvent = nullptr;
            m_counts.clear();
        }
    }
    if (m_readEvent) {
        const cl_int status = clWaitForEvents(1, &m_readEvent);
        clReleaseEvent(m_readEvent);
        m_readEvent = nullptr;
        if (status != CL_SUCCESS) {
            m_api->reportError(QStringLiteral("Could not read the histogram: %1").arg(status));
            m_counts.clear();
        }
    }
    if (m_counts.empty())
        return {};

    std::vector<float> values(m_counts.size());
    // At a width of 1920 the scale is 34, so a raw count of 330 becomes 330 / 33 = 10.
    const float divisor = float(m_scale - 1);
    for (size_t i = 0; i < m_counts.size(); ++i)
        values[i] = float(m_counts[i]) / divisor;
    if (smooth) {
        // Two rounds of a three-bin average spread a lone 9 first to 3, 3, 3 and then to 1, 2, 3,
        // 2, 1.
        for (int round = 0; round < 2; ++round) {
            for (int channel = 0; channel < 4; ++channel)
                boxSmoothStrided(values.data() + channel, clHistogramBins, 4, 1);
        }
    }
    return values;
}

// Needs a current OpenGL context on the calling thread and returns null without one.
std::shared_ptr<QOpenGLTexture> CLHistogram::toTexture()
{
    std::vector<float> values = bins(true);
    if (values.size() < size_t(clHistogramValues))
        return nullptr;
    for (int channel = 0; channel < 4; ++channel) {
        // Each channel is scaled by its own peak. Starting at 1 avoids a division by zero for an
        // empty channel and leaves low ones alone: a peak of 200 is brought down to 1, a peak of
        // 0.5 stays.
        float maximum = 1.0f;
        for (int bin = 0; bin < clHistogramBins; ++bin)
            maximum = std::max(maximum, values[size_t(bin * 4 + channel)]);
        for (int bin = 0; bin < clHistogramBins; ++bin)
            values[size_t(bin * 4 + channel)] *= 1.0f / maximum;
    }

    std::shared_ptr<QOpenGLTexture> texture = m_api->createTexture(clHistogramBins, 1, QOpenGLTexture::RGBA32F);
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!texture || !context)
        return nullptr;
    QOpenGLFunctions *gl = context->functions();
    texture->bind();
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, clHistogramBins, 1, GL_RGBA, GL_FLOAT, values.data());
    gl->glFlush();
    // Waits until the upload is done, so the texture is complete when the caller receives it.
    gl->glFinish();
    texture->release();
    return texture;
}

// Averages each value with its neighbours up to radius away, using a running sum, so the cost does
// not grow with the radius. The step lets one channel of interleaved data be smoothed without
// touching the others.
void boxSmoothStrided(float *values, int count, int step, int radius)
{
    if (!values || count <= 0 || radius <= 0 || step <= 0)
        return;
    // A copy of the old values keeps the running sum exact while the pass writes in place.
    std::vector<float> old(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        old[size_t(i)] = values[i * step];
    // Indices beyond either end take the nearest end value, which keeps the divisor the same
    // everywhere: 6, 0, 0 with radius 1 becomes 4, 2, 0.
    const auto at = [&old, count](int index) { return old[size_t(std::min(std::max(index, 0), count - 1))]; };
    const float width = float(2 * radius + 1);
    float sum = 0.0f;
    for (int k = -radius; k <= radius; ++k)
        sum += at(k);
    for (int i = 0; i < count; ++i) {
        values[i * step] = sum / width;
        // Moves the window on by one: the value entering on the right is added and the one leaving
        // on the left is taken off.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

void boxSmooth(float *values, int count, int radius)
{
    boxSmoothStrided(values, count, 1, radius);
}
