/*
 * Rounds the launch size up to whole work groups, which a given local size requires, then queues
 * the kernel and a barrier.
 */
#include "KernelLaunch.h"

#include "PluginRenderAPI.h"

namespace KernelLaunch {

void pixelTiles(PluginRenderAPI *api, cl_kernel kernel, int width, int height)
{
    const size_t local[2] = {32, 8};
    // 100 x 50 becomes 128 x 56.
    const size_t global[2] = {(size_t(width) + 31) / 32 * 32, (size_t(height) + 7) / 8 * 8};
    api->executeKernel(kernel, 2, global, local, nullptr);
    api->enqueueBarrier();
}

void lines(PluginRenderAPI *api, cl_kernel kernel, int count, size_t groupSize)
{
    // groupSize must not be zero. 100 lines in groups of 16 launch 112 items, so the kernel has to
    // skip the last 12.
    const size_t global = (size_t(count) + groupSize - 1) / groupSize * groupSize;
    api->executeKernel(kernel, 1, &global, &groupSize, nullptr);
    api->enqueueBarrier();
}

} // namespace KernelLaunch
