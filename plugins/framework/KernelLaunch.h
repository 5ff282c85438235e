#pragma once

#include <CL/cl.h>

#include <cstddef>

class PluginRenderAPI;

// Launches that effects share, each followed by a barrier so the next pass sees the results.
namespace KernelLaunch {

// A 2D launch in work groups of 32 x 8, the global size rounded up to whole groups: on a CPU device
// each group is one task, and small groups cost more to dispatch than their pixels take. Kernels
// must ignore work items beyond width and height.
void pixelTiles(PluginRenderAPI *api, cl_kernel kernel, int width, int height);

// A 1D launch of one work item per line in groups of groupSize, rounded up to whole groups, for
// kernels that walk a whole row or column (or a run of columns) each.
void lines(PluginRenderAPI *api, cl_kernel kernel, int count, size_t groupSize = 16);

} // namespace KernelLaunch
