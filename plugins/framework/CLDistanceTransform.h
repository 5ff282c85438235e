#pragma once

#include "CLWorkBuffer.h"

#include <CL/cl.h>

class PluginRenderAPI;

// The exact Euclidean distance from every pixel centre of a width x height area to the nearest of
// a set of seed points, on the device (program "common/DistanceTransform", which the plug-in loads
// in its render setup). A pixel holds at most one row seed, at (x + offset, y), and one column
// seed, at (x, y + offset), the offset at most half a pixel. The caller fills the two seed
// buffers (one float per pixel, row by row, row 0 first; an offset beyond half a pixel, such as
// noSeed, marks a pixel without that kind of seed), then compute() enqueues the transform.
class CLDistanceTransform
{
public:
    CLDistanceTransform(PluginRenderAPI *api, int width, int height);

    // False when a buffer could not be made (reported through the render services).
    bool isValid() const;
    cl_mem rowSeeds() const { return m_rowSeeds.buffer(); }
    cl_mem columnSeeds() const { return m_columnSeeds.buffer(); }

    // Per pixel the least (scaleX * dx)^2 + (scaleY * dy)^2 over all seeds into squaredDistances(),
    // INFINITY when there are none; the row seeds' buffer is overwritten. The scales must be positive.
    void compute(float scaleX, float scaleY);
    // Until compute() runs, the caller may use this buffer (width x height floats) for work of its own.
    cl_mem squaredDistances() const { return m_distance.buffer(); }

    static constexpr float noSeed = 1.0f;

private:
    PluginRenderAPI *m_api = nullptr;
    int m_width = 0;
    int m_height = 0;
    CLWorkBuffer m_rowSeeds;
    CLWorkBuffer m_columnSeeds;
    CLWorkBuffer m_distance;
    // The lower envelopes of the lines being walked: the envelope kernels walk this many lines at a
    // time (work items of one row, or of eight columns), so the envelopes take little memory.
    static constexpr int envelopeLines = 512;
    CLWorkBuffer m_envelopes;
};
