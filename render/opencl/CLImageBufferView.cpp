/*
 * Maps an image for reading and lays a buffer over the mapped rows, so that kernels read the
 * pixels in place. The mapping comes first and the buffer second, and closing undoes them in
 * reverse, because the buffer uses the mapped memory. The image is not retained here, so it has to
 * outlive the view.
 */
#include "render/opencl/CLImageBufferView.h"

#include "render/opencl/CLContext.h"

CLImageBufferView::CLImageBufferView(CLContext *context)
    : m_context(context)
{
}

CLImageBufferView::~CLImageBufferView()
{
    close();
}

bool CLImageBufferView::open(cl_mem image, size_t width, size_t height, size_t pixelBytes)
{
    close();
    if (!m_context || !image || width == 0 || height == 0 || !m_context->sharesHostMemory())
        return false;
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    size_t pitch = 0;
    cl_int status = CL_SUCCESS;
    // The blocking map returns once the rows are readable.
    void *mapped = clEnqueueMapImage(m_context->commandQueue(), image, CL_TRUE, CL_MAP_READ, origin, region, &pitch,
                                     nullptr, 0, nullptr, nullptr, &status);
    if (!mapped || status != CL_SUCCESS)
        return false;
    // Stored before the pitch check so that close() can unmap if no buffer follows.
    m_image = image;
    m_mapped = mapped;
    // Kernels assume rows without gaps: 100 pixels of 8 bytes need a pitch of 800, and 832 is
    // refused.
    if (pitch == width * pixelBytes) {
        m_buffer = clCreateBuffer(m_context->context(), CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, pitch * height, mapped,
                                  &status);
    }
    if (m_buffer)
        return true;
    close();
    return false;
}

void CLImageBufferView::close()
{
    // Released now, the buffer lives on until the kernels enqueued with it have run.
    if (m_buffer)
        clReleaseMemObject(m_buffer);
    if (m_mapped) {
        const cl_int status =
            clEnqueueUnmapMemObject(m_context->commandQueue(), m_image, m_mapped, 0, nullptr, nullptr);
        if (status != CL_SUCCESS)
            m_context->addMessage(QStringLiteral("Could not unmap an image read as a buffer: ") +
                                  CLContext::errorString(status));
    }
    m_buffer = nullptr;
    m_mapped = nullptr;
    m_image = nullptr;
}
