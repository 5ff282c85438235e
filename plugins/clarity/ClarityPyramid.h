#pragma once

#include "CLWorkBuffer.h"

#include <CL/cl.h>

#include <QSize>
#include <QVector>

class PluginRenderAPI;

// The levels of a pyramid in one device buffer, one after the other with their rows packed, each
// pixel one float or four. Level 0 has the given size; each further level halves the previous one
// (rounding up the first time, down after). Pyramids of one size place their levels at the same pixel
// offsets, whatever their channels.
class ClarityPyramid
{
public:
    // How many levels a level-0 image of size has: a level is added only while both of its dimensions
    // exceed 2.
    static int levelCount(QSize size);
    // The sizes of that many levels for a level-0 image of size, none smaller than one pixel: those of a
    // larger image's pyramid whose count its own size set, where size is part of it.
    static QVector<QSize> levelSizes(QSize size, int levels);

    // channels: 1 or 4. A buffer the device refuses is reported through the render interface and
    // leaves the pyramid invalid.
    ClarityPyramid(PluginRenderAPI *api, QSize size, int channels, int levels);
    ClarityPyramid(const ClarityPyramid &) = delete;
    ClarityPyramid &operator=(const ClarityPyramid &) = delete;

    bool isValid() const { return m_buffer.isValid(); }
    int levels() const { return m_sizes.size(); }
    QSize size(int level) const { return m_sizes.at(level); }
    // The first pixel of a level, counted from the start of the buffer.
    int offset(int level) const { return m_offsets.at(level); }
    cl_mem buffer() const { return m_buffer.buffer(); }

    // Every level above 0 from the one below it.
    void buildGaussian();
    // For a one-channel Gaussian pyramid: every level of laplacian but the coarsest becomes this
    // pyramid's level less the coarser one upsampled.
    void buildLaplacian(ClarityPyramid &laplacian) const;
    // Collapses the one-channel laplacian in place, from this pyramid's coarsest level down: its
    // level 0 then holds the picture.
    void reconstruct(ClarityPyramid &laplacian) const;

private:
    PluginRenderAPI *m_api = nullptr;
    QVector<QSize> m_sizes;
    QVector<int> m_offsets;
    int m_channels = 1;
    CLWorkBuffer m_buffer;
};
