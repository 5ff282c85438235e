#pragma once

#include <CL/cl.h>

#include <cstddef>

class PluginRenderAPI;

// A read-write device buffer for a plug-in's intermediate results, in the context of the render
// services' command queue; released when the object goes. Kernels that walk whole lines or read
// plain values run faster on buffers than on images, and the plug-in boundary keeps its images.
// A buffer the device refuses is reported through the render services and stays null.
class CLWorkBuffer
{
public:
    CLWorkBuffer(PluginRenderAPI *api, size_t bytes);
    ~CLWorkBuffer();
    CLWorkBuffer(const CLWorkBuffer &) = delete;
    CLWorkBuffer &operator=(const CLWorkBuffer &) = delete;

    cl_mem buffer() const { return m_buffer; }
    bool isValid() const { return m_buffer != nullptr; }

private:
    cl_mem m_buffer = nullptr;
};
