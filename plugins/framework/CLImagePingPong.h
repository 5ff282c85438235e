#pragma once

#include <CL/cl.h>

class PluginRenderAPI;

// Two work images through which a multi-pass effect chains its kernels: a pass reads current(),
// writes target() and then swaps, so current() is always the latest result, the source until
// the first pass has run.
class CLImagePingPong
{
public:
    // Makes two float RGBA work images of width x height (at least two rows, so they stay
    // two-dimensional); release them with releaseImages.
    CLImagePingPong(PluginRenderAPI *api, cl_mem source, int width, int height);
    CLImagePingPong(const CLImagePingPong &) = delete;
    CLImagePingPong &operator=(const CLImagePingPong &) = delete;

    cl_mem current() const;
    cl_mem target() const;
    void swap();
    void releaseImages();

    PluginRenderAPI *api() const { return m_api; }
    cl_mem source() const { return m_source; }

private:
    PluginRenderAPI *m_api = nullptr;
    cl_mem m_source = nullptr;
    cl_mem m_imageA = nullptr;
    cl_mem m_imageB = nullptr;
    bool m_sourceIsCurrent = true;
    bool m_aIsCurrent = false;
};
