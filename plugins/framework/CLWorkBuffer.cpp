/*
 * Finds the OpenCL context through the render services' queue, allocates the buffer there and
 * holds its reference until destruction.
 */
#include "CLWorkBuffer.h"

#include "PluginRenderAPI.h"

#include <QString>

#include <algorithm>

CLWorkBuffer::CLWorkBuffer(PluginRenderAPI *api, size_t bytes)
{
    cl_context context = nullptr;
    cl_int status = clGetCommandQueueInfo(api->commandQueue(), CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
    // OpenCL rejects a buffer of zero bytes, so a request for 0 allocates 1.
    if (status == CL_SUCCESS)
        m_buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, std::max<size_t>(bytes, 1), nullptr, &status);
    // status holds the error of whichever call failed, the context query or the creation.
    if (!m_buffer)
        api->reportError(QStringLiteral("Could not create a work buffer of %1 bytes: error %2").arg(bytes).arg(status));
}

CLWorkBuffer::~CLWorkBuffer()
{
    if (m_buffer)
        clReleaseMemObject(m_buffer);
}
