#include "CLDistanceTransform.h"

#include "KernelLaunch.h"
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
    // Line kernels: one work item per line (per eight columns down the columns), in groups of 16, or
    // of 8 where there are few work items, so that every compute unit gets some.
    const auto launchLines = [this](cl_kernel kernel, int lines) {
        KernelLaunch::lines(m_api, kernel, lines, lines >= 256 ? 16 : 8);
    };
    const auto envelopeRows = [&](cl_mem f, cl_mem out, float weight, int keepLower) {
        cl_kernel kernel = m_api->createKernel(program, QStringLiteral("DistanceEnvelopeAlongRows"));
        m_api->setKernelArg(kernel, 0, f);
        m_api->setKernelArg(kernel, 1, out);
        m_api->setKernelArg(kernel, 2, m_width, m_height);
        m_api->setKernelArg(kernel, 3, weight);
        m_api->setKernelArg(kernel, 4, keepLower);
        m_api->setKernelArg(kernel, 5, m_envelopes.buffer());
        launchLines(kernel, std::min(m_height, envelopeLines));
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

    // The row seeds' envelope down the columns, in place.
    cl_kernel down = m_api->createKernel(program, QStringLiteral("DistanceEnvelopeDownColumns"));
    m_api->setKernelArg(down, 0, m_distance.buffer());
    m_api->setKernelArg(down, 1, m_width, m_height);
    m_api->setKernelArg(down, 2, weightY);
    m_api->setKernelArg(down, 3, m_envelopes.buffer());
    launchLines(down, std::min((m_width + 7) / 8, envelopeLines / 8));

    // The column seeds' envelope along the rows, the lower of both kept.
    envelopeRows(m_rowSeeds.buffer(), m_distance.buffer(), weightX, 1);
}
