#include "CLDistanceTransform.h"

#include "PluginRenderAPI.h"

#include <QString>

#include <algorithm>

namespace {

size_t distancePixelBytes(int width, int height)
{
    return size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * sizeof(float);
}

} // namespace

CLDistanceTransform::CLDistanceTransform(PluginRenderAPI *api, int width, int height)
    : m_api(api),
      m_width(width),
      m_height(height),
      m_rowSeeds(api, distancePixelBytes(width, height)),
      m_columnSeeds(api, distancePixelBytes(width, height)),
      m_distance(api, distancePixelBytes(width, height)),
      m_envelopes(api, size_t(envelopeLines) * size_t(std::max({width, height, 0})) * 3 * sizeof(float))
{}

bool CLDistanceTransform::isValid() const
{
    return m_rowSeeds.isValid() && m_columnSeeds.isValid() && m_distance.isValid() && m_envelopes.isValid();
}

void CLDistanceTransform::compute(float scaleX, float scaleY)
{
    if (!isValid() || m_width <= 0 || m_height <= 0)
        return;
    const QString program = QStringLiteral("common/DistanceTransform");
    const float weightX = scaleX * scaleX;
    const float weightY = scaleY * scaleY;
    // Line kernels: one work item per line (per eight columns down the columns).
    const auto launchLines = [this](cl_kernel kernel, int lines) {
        const size_t group = 16;
        const size_t global = (size_t(lines) + group - 1) / group * group;
        m_api->executeKernel(kernel, 1, &global, &group, nullptr);
        m_api->enqueueBarrier();
    };
    const auto transpose = [this, &program](cl_mem in, cl_mem out, int width, int height) {
        cl_kernel kernel = m_api->createKernel(program, QStringLiteral("DistanceTranspose"));
        m_api->setKernelArg(kernel, 0, in);
        m_api->setKernelArg(kernel, 1, out);
        m_api->setKernelArg(kernel, 2, width, height);
        const size_t local[2] = {16, 16};
        const size_t global[2] = {(size_t(width) + 15) / 16 * 16, (size_t(height) + 15) / 16 * 16};
        m_api->executeKernel(kernel, 2, global, local, nullptr);
        m_api->enqueueBarrier();
    };
    const auto envelope = [&](cl_mem f, cl_mem out, int length, int lines, float weight, int keepLower) {
        cl_kernel kernel = m_api->createKernel(program, QStringLiteral("DistanceEnvelopeAlongRows"));
        m_api->setKernelArg(kernel, 0, f);
        m_api->setKernelArg(kernel, 1, out);
        m_api->setKernelArg(kernel, 2, length, lines);
        m_api->setKernelArg(kernel, 3, weight);
        m_api->setKernelArg(kernel, 4, keepLower);
        m_api->setKernelArg(kernel, 5, m_envelopes.buffer());
        launchLines(kernel, std::min(lines, envelopeLines));
    };

    // Row seeds along their rows, into the distance buffer.
    cl_kernel rows = m_api->createKernel(program, QStringLiteral("DistanceAlongRows"));
    m_api->setKernelArg(rows, 0, m_rowSeeds.buffer());
    m_api->setKernelArg(rows, 1, m_distance.buffer());
    m_api->setKernelArg(rows, 2, m_width, m_height);
    m_api->setKernelArg(rows, 3, weightX);
    launchLines(rows, m_height);

    // Column seeds down their columns, into the row seeds' buffer, which is read by now.
    cl_kernel columns = m_api->createKernel(program, QStringLiteral("DistanceDownColumns"));
    m_api->setKernelArg(columns, 0, m_columnSeeds.buffer());
    m_api->setKernelArg(columns, 1, m_rowSeeds.buffer());
    m_api->setKernelArg(columns, 2, m_width, m_height);
    m_api->setKernelArg(columns, 3, weightY);
    launchLines(columns, (m_width + 7) / 8);

    // The row seeds' envelope down the columns, walked as rows of the transposed distances (in the
    // column seeds' buffer, which is read by now), then transposed back.
    transpose(m_distance.buffer(), m_columnSeeds.buffer(), m_width, m_height);
    envelope(m_columnSeeds.buffer(), m_columnSeeds.buffer(), m_height, m_width, weightY, 0);
    transpose(m_columnSeeds.buffer(), m_distance.buffer(), m_height, m_width);

    // The column seeds' envelope along the rows, the lower of both kept.
    envelope(m_rowSeeds.buffer(), m_distance.buffer(), m_width, m_height, weightX, 1);
}
