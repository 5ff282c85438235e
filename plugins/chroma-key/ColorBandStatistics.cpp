/*
 * Measures one tone band of an image on the GPU and finishes the sums on the host. A first kernel
 * leaves partial sums per work item and image row, a merge kernel folds the rows into one, and the
 * getters add up that row's columns. The order is computeMean(), computeCovariance(), then
 * covariance(), because the covariance kernel takes the mean as an argument. Each getter caches
 * its first answer, so one called before its compute method fixes an empty result for the object's
 * lifetime.
 */
#include "ColorBandStatistics.h"

#include "PluginRenderAPI.h"

#include <QString>
#include <QVector4D>

#include <algorithm>
#include <cmath>

ColorBandStatistics::ColorBandStatistics(PluginRenderAPI *api, cl_mem image, int width, int height,
                                         const std::array<float, 3> &thresholds, int band, int colorSpace)
    : m_api(api)
    , m_image(image)
    , m_width(width)
    , m_height(height)
    , m_thresholds(thresholds)
    , m_band(band)
    , m_colorSpace(colorSpace)
{
}

// Blocks until both queued reads are done and may report an error, so the API object has to
// outlive this one.
ColorBandStatistics::~ColorBandStatistics()
{
    // The reads write into the vectors, which must outlive them.
    wait(m_meanRead);
    wait(m_covarianceRead);
}

// Clears the caller's event after releasing it, so each read is waited for and released once and a
// further call returns immediately.
void ColorBandStatistics::wait(cl_event &readEvent)
{
    if (!readEvent)
        return;
    const cl_int status = clWaitForEvents(1, &readEvent);
    clReleaseEvent(readEvent);
    readEvent = nullptr;
    if (status != CL_SUCCESS)
        m_api->reportError(QStringLiteral("Could not read the colour statistics: %1").arg(status));
}

void ColorBandStatistics::reduce(cl_kernel kernel, int blocks, std::vector<float> &values, cl_event &readEvent)
{
    // Returning early leaves values and readEvent untouched. On a first run they are empty and
    // null, so mean() gives zeros with flag 0 and covariance() keeps its initial identity.
    if (!kernel || m_width <= 0 || m_height <= 0)
        return;
    cl_kernel merge = m_api->createKernel(QStringLiteral("GradingTransfer"), QStringLiteral("MergeMeanValues"));
    if (!merge)
        return;
    // Starts at 0 so that a query that sets nothing falls back to 32 below.
    size_t group = 0;
    m_api->kernelWorkGroupInfo(kernel, CL_KERNEL_WORK_GROUP_SIZE, sizeof(group), &group, nullptr);
    if (group == 0)
        group = 32;
    group = std::min<size_t>(group, 64);
    // covariance() splits its row by this width and each reduce() overwrites it, so it must still
    // stem from the covariance run when that row is summed. mean() adds all columns and does not
    // depend on it.
    m_groupWidth = int(group);
    // The blocks lie side by side: with a group of 64 the mean takes 64 columns and the covariance
    // 3 x 64 = 192.
    const size_t columns = group * size_t(blocks);

    // At least two rows, so the images stay two-dimensional for a one-row area.
    cl_mem partial = m_api->createImage2D(columns, size_t(std::max(2, m_height)), CL_RGBA, CL_FLOAT, false);
    cl_mem merged = m_api->createImage2D(columns, 2, CL_RGBA, CL_FLOAT, true);
    if (!partial || !merged) {
        if (partial)
            m_api->releaseImage2D(partial);
        if (merged)
            m_api->releaseImage2D(merged);
        return;
    }
    m_api->setKernelArg(kernel, 0, m_image);
    m_api->setKernelArg(kernel, 1, partial);
    m_api->setKernelArg(kernel, 2, m_width, m_height);
    m_api->setKernelArg(kernel, 3, m_band);
    m_api->setKernelArg(kernel, 4, QVector4D(m_thresholds[0], m_thresholds[1], m_thresholds[2], 0.0f));
    // One work group per image row: 1080 rows with a group of 64 start 64 x 1080 work items.
    const size_t rowsGlobal[2] = {group, size_t(m_height)};
    const size_t local[2] = {group, 1};
    m_api->executeKernel(kernel, 2, rowsGlobal, local, nullptr);

    m_api->setKernelArg(merge, 0, partial);
    m_api->setKernelArg(merge, 1, merged);
    m_api->setKernelArg(merge, 2, int(columns), m_height);
    // Here the second dimension counts columns of the partial image, one work group for each.
    const size_t mergeGlobal[2] = {group, columns};
    m_api->executeKernel(merge, 2, mergeGlobal, local, nullptr);
    m_api->releaseImage2D(partial);

    // Sized before the read is queued, because the read writes into this storage later; the vector
    // must not be resized or reassigned until wait() has run. If queueing fails, the zeros stand
    // as the sums.
    values.assign(columns * 4, 0.0f);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {columns, 1, 1};
    const cl_int status = clEnqueueReadImage(m_api->commandQueue(), merged, CL_FALSE, origin, region, 0, 0,
                                             values.data(), 0, nullptr, &readEvent);
    if (status != CL_SUCCESS) {
        // No command was queued, so wait() must find no event to wait for.
        readEvent = nullptr;
        m_api->reportError(QStringLiteral("Could not read the colour statistics: %1").arg(status));
    }
    // The queued read keeps the image alive until it has run.
    m_api->releaseImage2D(merged);
}

void ColorBandStatistics::computeMean()
{
    cl_kernel kernel = m_api->createKernel(QStringLiteral("GradingTransfer"), QStringLiteral("CalcPerWorkItemMean"));
    m_api->setKernelArg(kernel, 5, m_colorSpace);
    reduce(kernel, 1, m_meanSums, m_meanRead);
}

std::array<float, 4> ColorBandStatistics::mean()
{
    if (m_meanReady)
        return m_mean;
    wait(m_meanRead);
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i + 3 < m_meanSums.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c)
            sum[c] += m_meanSums[i + c];
    }
    const float weight = sum[3];
    // Scaling the weight by its own inverse makes the flag 1, up to rounding. Sums of 6, 1, -2
    // with weight 4 give 1.5, 0.25, -0.5 and flag 1; weight 0 keeps scale 1 and so gives flag 0.
    const float scale = weight > 0.0f ? 1.0f / weight : 1.0f;
    m_mean = {sum[0] * scale, sum[1] * scale, sum[2] * scale, weight * scale};
    m_meanReady = true;
    return m_mean;
}

// Calling mean() blocks until the first readback has arrived, so computeMean() has to come
// earlier.
void ColorBandStatistics::computeCovariance()
{
    const std::array<float, 4> m = mean();
    cl_kernel kernel = m_api->createKernel(QStringLiteral("GradingTransfer"), QStringLiteral("CalcPerWorkItemCovMat"));
    m_api->setKernelArg(kernel, 5, QVector4D(m[0], m[1], m[2], 0.0f));
    m_api->setKernelArg(kernel, 6, m_colorSpace);
    reduce(kernel, 3, m_covarianceSums, m_covarianceRead);
}

ChromaKeyMath::Mat3 ColorBandStatistics::covariance()
{
    if (m_covarianceReady)
        return m_covariance;
    wait(m_covarianceRead);
    const size_t group = size_t(m_groupWidth);
    if (m_covarianceSums.size() >= group * 3 * 4) {
        for (size_t row = 0; row < 3; ++row) {
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (size_t i = 0; i < group; ++i) {
                // Block row holds the matrix row's sums, four floats per work item: with a group
                // of 64, row 2, item 5, channel 1 is at (128 + 5) * 4 + 1 = 533.
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += m_covarianceSums[((row * group) + i) * 4 + c];
            }
            // Each matrix row is divided by the weight summed in its own block; 1 stands in for a
            // missing weight to avoid dividing by 0.
            const float divisor = sum[3] > 0.0f ? sum[3] : 1.0f;
            for (size_t column = 0; column < 3; ++column) {
                const float value = sum[column] / divisor;
                m_covariance[row * 3 + column] = std::abs(value) <= 1e-5f ? 0.0f : value;
            }
        }
    }
    m_covarianceReady = true;
    return m_covariance;
}
