#include "ClarityPyramid.h"

#include "PluginRenderAPI.h"

#include <QString>

#include <algorithm>

QVector<QSize> ClarityPyramid::levelSizes(QSize size)
{
    QVector<QSize> sizes{size};
    QSize next((size.width() + 1) / 2, (size.height() + 1) / 2);
    while (next.width() > 2 && next.height() > 2) {
        sizes.append(next);
        next = QSize(next.width() / 2, next.height() / 2);
    }
    return sizes;
}

cl_mem ClarityPyramid::createImage(PluginRenderAPI *api, QSize size, cl_channel_order order)
{
    return api->createImage2D(size_t(std::max(1, size.width())), size_t(std::max(2, size.height())), order, CL_FLOAT,
                              false);
}

ClarityPyramid::ClarityPyramid(PluginRenderAPI *api, QSize size, cl_mem gaussian0, cl_mem laplacian0,
                               Chains chains)
    : m_api(api)
    , m_sizes(levelSizes(size))
{
    for (int level = 0; level < m_sizes.size(); ++level) {
        cl_mem gaussian = level == 0 ? gaussian0 : nullptr;
        cl_mem laplacian = level == 0 ? laplacian0 : nullptr;
        if (!gaussian) {
            gaussian = createImage(api, m_sizes.at(level), CL_RGBA);
            m_owned.append(gaussian);
        }
        if (!laplacian && chains == GaussianAndLaplacian) {
            laplacian = createImage(api, m_sizes.at(level), CL_RGBA);
            m_owned.append(laplacian);
        }
        m_gaussian.append(gaussian);
        m_laplacian.append(laplacian);
    }
}

ClarityPyramid::~ClarityPyramid()
{
    for (cl_mem image : m_owned) {
        if (image)
            m_api->releaseImage2D(image);
    }
}

void ClarityPyramid::buildGaussian()
{
    const int n = m_sizes.size();
    cl_kernel downsample = m_api->createKernel(QStringLiteral("Clarity"), QStringLiteral("GenerateDownsample"));
    for (int k = 0; k + 1 < n; ++k) {
        m_api->setKernelArg(downsample, 0, m_gaussian.at(k));
        m_api->setKernelArg(downsample, 1, m_gaussian.at(k + 1));
        m_api->setKernelArg(downsample, 2, m_sizes.at(k).width(), m_sizes.at(k).height());
        m_api->setKernelArg(downsample, 3, m_sizes.at(k + 1).width(), m_sizes.at(k + 1).height());
        m_api->executeKernel(downsample, m_sizes.at(k + 1).width(), m_sizes.at(k + 1).height());
    }
}

void ClarityPyramid::build()
{
    buildGaussian();
    const int n = m_sizes.size();
    cl_kernel subtract = m_api->createKernel(QStringLiteral("Clarity"), QStringLiteral("UpsampleSubtract"));
    for (int j = 0; j + 1 < n; ++j) {
        m_api->setKernelArg(subtract, 0, m_gaussian.at(j + 1));
        m_api->setKernelArg(subtract, 1, m_gaussian.at(j));
        m_api->setKernelArg(subtract, 2, m_laplacian.at(j));
        m_api->setKernelArg(subtract, 3, m_sizes.at(j).width(), m_sizes.at(j).height());
        m_api->setKernelArg(subtract, 4, m_sizes.at(j).width(), m_sizes.at(j).height());
        m_api->setKernelArg(subtract, 5, 2.0f);
        m_api->executeKernel(subtract, m_sizes.at(j).width(), m_sizes.at(j).height());
    }
    const QSize coarsest = m_sizes.last();
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(coarsest.width()), size_t(coarsest.height()), 1};
    const cl_int status = clEnqueueCopyImage(m_api->commandQueue(), m_gaussian.last(), m_laplacian.last(), origin,
                                             origin, region, 0, nullptr, nullptr);
    // Without the coarsest level the reconstruction would read memory nobody wrote.
    if (status != CL_SUCCESS)
        m_api->reportError(QStringLiteral("Error copying image: %1").arg(status));
    m_api->enqueueBarrier();
}

void ClarityPyramid::reconstruct(cl_mem image)
{
    const int n = m_sizes.size();
    if (n < 2)
        return;
    cl_mem gaussian0 = m_gaussian.at(0);
    m_gaussian[0] = image;
    cl_kernel add = m_api->createKernel(QStringLiteral("Clarity"), QStringLiteral("UpsampleAdd"));
    for (int j = n - 2; j >= 0; --j) {
        m_api->setKernelArg(add, 0, m_gaussian.at(j + 1));
        m_api->setKernelArg(add, 1, m_laplacian.at(j));
        m_api->setKernelArg(add, 2, m_gaussian.at(j));
        m_api->setKernelArg(add, 3, m_sizes.at(j).width(), m_sizes.at(j).height());
        m_api->setKernelArg(add, 4, m_sizes.at(j).width(), m_sizes.at(j).height());
        m_api->setKernelArg(add, 5, 2.0f);
        m_api->executeKernel(add, m_sizes.at(j).width(), m_sizes.at(j).height());
    }
    m_gaussian[0] = gaussian0;
}
