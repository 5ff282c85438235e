/*
 * Stores the levels of an image pyramid back to back in one float buffer and runs the kernels that
 * move between neighbouring levels. The host works out level sizes and offsets once, at
 * construction. The caller fills level 0 before buildGaussian() derives the rest; buildLaplacian()
 * then writes the differences into a second pyramid, which reconstruct() collapses in place. Both
 * pyramids must have the same size and level count, since this one's offsets and sizes address
 * both buffers.
 */
#include "ClarityPyramid.h"

#include "KernelLaunch.h"
#include "PluginRenderAPI.h"

#include <QString>

namespace {

// Offsets count pixels, not floats, and a last entry holds the total: levels of 8 x 4 and 4 x 2
// give 0, 32, 40.
QVector<int> clarityLevelOffsets(const QVector<QSize> &sizes)
{
    QVector<int> offsets;
    int offset = 0;
    for (const QSize &size : sizes) {
        offsets.append(offset);
        offset += size.width() * size.height();
    }
    offsets.append(offset);
    return offsets;
}

// The level after one of that size, which is level `level`.
QSize clarityNextLevel(QSize size, int level)
{
    // Level 0 rounds up and later levels round down: a width of 9 becomes 5, then 2.
    return level == 0 ? QSize((size.width() + 1) / 2, (size.height() + 1) / 2)
                      : QSize(size.width() / 2, size.height() / 2);
}

} // namespace

// Counts levels while both sides of the next one exceed 2. 960 x 540 halves down to 7 x 4 as its
// eighth level and stops because 3 x 2 would follow; 4 x 4 has one level.
int ClarityPyramid::levelCount(QSize size)
{
    int levels = 1;
    for (QSize next = clarityNextLevel(size, 0); next.width() > 2 && next.height() > 2;
         next = clarityNextLevel(next, levels))
        ++levels;
    return levels;
}

QVector<QSize> ClarityPyramid::levelSizes(QSize size, int levels)
{
    QVector<QSize> sizes{size};
    // A caller may ask for more levels than levelCount() gives for this size; the lower limit of 1
    // x 1 keeps those from becoming empty.
    while (sizes.size() < levels)
        sizes.append(clarityNextLevel(sizes.last(), sizes.size() - 1).expandedTo(QSize(1, 1)));
    return sizes;
}

ClarityPyramid::ClarityPyramid(PluginRenderAPI *api, QSize size, int channels, int levels)
    : m_api(api)
    , m_sizes(levelSizes(size, levels))
    , m_offsets(clarityLevelOffsets(m_sizes))
    , m_channels(channels)
    , m_buffer(api, size_t(m_offsets.last()) * size_t(channels) * sizeof(float))
{
    // The total was needed to size the buffer above; without it the list has one offset per level.
    m_offsets.removeLast();
}

void ClarityPyramid::buildGaussian()
{
    cl_kernel downsample = m_api->createKernel(QStringLiteral("Clarity"), m_channels == 4 ? QStringLiteral("Downsample4")
                                                                                           : QStringLiteral("Downsample"));
    // Runs from fine to coarse because each pass reads the level the previous one produced. A
    // single level needs no pass.
    for (int k = 0; k + 1 < levels(); ++k) {
        m_api->setKernelArg(downsample, 0, buffer());
        m_api->setKernelArg(downsample, 1, offset(k), offset(k + 1));
        m_api->setKernelArg(downsample, 2, size(k).width(), size(k).height());
        m_api->setKernelArg(downsample, 3, size(k + 1).width(), size(k + 1).height());
        KernelLaunch::pixelTiles(m_api, downsample, size(k + 1).width(), size(k + 1).height());
    }
}

void ClarityPyramid::buildLaplacian(ClarityPyramid &laplacian) const
{
    cl_kernel subtract = m_api->createKernel(QStringLiteral("Clarity"), QStringLiteral("UpsampleSubtract"));
    // No pass covers the coarsest level, which has nothing below it to subtract, so reconstruct()
    // takes that level from this pyramid.
    for (int j = 0; j + 1 < levels(); ++j) {
        m_api->setKernelArg(subtract, 0, buffer());
        m_api->setKernelArg(subtract, 1, laplacian.buffer());
        m_api->setKernelArg(subtract, 2, offset(j), offset(j + 1));
        m_api->setKernelArg(subtract, 3, size(j).width(), size(j).height());
        m_api->setKernelArg(subtract, 4, size(j + 1).width(), size(j + 1).height());
        KernelLaunch::pixelTiles(m_api, subtract, size(j).width(), size(j).height());
    }
}

void ClarityPyramid::reconstruct(ClarityPyramid &laplacian) const
{
    cl_kernel add = m_api->createKernel(QStringLiteral("Clarity"), QStringLiteral("UpsampleAdd"));
    // With four levels j runs 2, 1, 0, and the result ends up in level 0 of laplacian. The
    // differences are overwritten on the way, so a second collapse needs them built again.
    for (int j = levels() - 2; j >= 0; --j) {
        // The coarsest level comes from this pyramid, every finer one from the step before.
        m_api->setKernelArg(add, 0, j == levels() - 2 ? buffer() : laplacian.buffer());
        m_api->setKernelArg(add, 1, laplacian.buffer());
        m_api->setKernelArg(add, 2, offset(j), offset(j + 1));
        m_api->setKernelArg(add, 3, size(j).width(), size(j).height());
        m_api->setKernelArg(add, 4, size(j + 1).width(), size(j + 1).height());
        KernelLaunch::pixelTiles(m_api, add, size(j).width(), size(j).height());
    }
}
