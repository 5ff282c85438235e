/*
 * Chains passes over two work images by flipping two flags, so no pixels are copied between
 * passes.
 */
#include "CLImagePingPong.h"

#include "PluginRenderAPI.h"

#include <algorithm>

CLImagePingPong::CLImagePingPong(PluginRenderAPI *api, cl_mem source, int width, int height)
    : m_api(api)
    , m_source(source)
{
    const size_t w = size_t(std::max(1, width));
    const size_t h = size_t(std::max(2, height));
    m_imageA = api->createImage2D(w, h, CL_RGBA, CL_FLOAT, false);
    m_imageB = api->createImage2D(w, h, CL_RGBA, CL_FLOAT, false);
}

cl_mem CLImagePingPong::current() const
{
    if (m_sourceIsCurrent)
        return m_source;
    return m_aIsCurrent ? m_imageA : m_imageB;
}

cl_mem CLImagePingPong::target() const
{
    // Image A before the first swap, as m_aIsCurrent starts false; afterwards the work image that
    // current() does not return, so a pass never reads the image it writes.
    return m_aIsCurrent ? m_imageB : m_imageA;
}

void CLImagePingPong::swap()
{
    // From here on the source is neither read nor written through this object.
    m_sourceIsCurrent = false;
    m_aIsCurrent = !m_aIsCurrent;
}

void CLImagePingPong::releaseImages()
{
    if (m_imageA)
        m_api->releaseImage2D(m_imageA);
    if (m_imageB)
        m_api->releaseImage2D(m_imageB);
    // Cleared so that a second call releases nothing.
    m_imageA = nullptr;
    m_imageB = nullptr;
}
