#pragma once

#include "render/opencl/CLTypes.h"

class CLContext;

// An image's pixels as a buffer of rows without a copy, on a device that works in the host's
// memory: the image is mapped for reading and a buffer is laid over the mapped rows, for kernels
// that read buffers faster than images. The view lasts until close(), which is to be called once
// the kernels that read it are enqueued (the queue runs them in order, before the unmap).
class CLImageBufferView
{
public:
    explicit CLImageBufferView(CLContext *context);
    ~CLImageBufferView();
    CLImageBufferView(const CLImageBufferView &) = delete;
    CLImageBufferView &operator=(const CLImageBufferView &) = delete;

    // Lays the view over image, whose pixels are pixelBytes each. False, holding nothing, where the
    // device has memory of its own, where the image's rows are padded, or where mapping fails:
    // the caller copies the pixels instead.
    bool open(cl_mem image, size_t width, size_t height, size_t pixelBytes);
    cl_mem buffer() const { return m_buffer; }
    bool isOpen() const { return m_buffer != nullptr; }
    void close();

private:
    CLContext *m_context = nullptr;
    cl_mem m_image = nullptr;
    void *m_mapped = nullptr;
    cl_mem m_buffer = nullptr;
};
