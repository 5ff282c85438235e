#include "render/opencl/CLBuffer.h"

#include "render/opencl/CLContext.h"

CLBuffer::CLBuffer(CLContext *context, size_t size, int hostAccess, int kernelAccess)
    : m_size(size)
    , m_context(context)
    , m_hostAccess(hostAccess)
    , m_kernelAccess(kernelAccess)
{
}

CLBuffer::~CLBuffer()
{
    releaseBuffer();
}

void CLBuffer::releaseBuffer()
{
    if (m_buffer)
        clReleaseMemObject(m_buffer);
    m_buffer = nullptr;
    m_offset = 0;
    // Released after the buffer that used its bytes.
    m_hostOwner.reset();
}

void CLBuffer::create()
{
    releaseBuffer();
    cl_int status = CL_INVALID_CONTEXT;
    if (m_context)
        m_buffer = clCreateBuffer(m_context->context(), clKernelAccessFlags(m_kernelAccess), m_size, nullptr, &status);
    if (!m_buffer) {
        m_size = 0;
        reportError(QStringLiteral("Unable to create buffer: ") + CLContext::errorString(status));
    }
}

cl_mem CLBuffer::buffer()
{
    if (!m_buffer && m_size > 0)
        create();
    return m_buffer;
}

void CLBuffer::upload(const void *data, size_t length)
{
    const cl_ulong maximum = m_context ? m_context->maxAllocationSize() : 0;
    if (length == 0 || length > maximum) {
        reportError(QStringLiteral("Attempted to upload an invalid amount of data to OpenCL buffer (%1/%2)")
                        .arg(quint64(length))
                        .arg(quint64(maximum)));
        return;
    }
    if (!data) {
        releaseBuffer();
        m_size = 0;
        return;
    }
    if (length != m_size || !m_buffer) {
        m_size = length;
        create();
        if (!m_buffer)
            return;
    }
    cl_event event = nullptr;
    cl_int status =
        clEnqueueWriteBuffer(m_context->commandQueue(), m_buffer, CL_FALSE, 0, m_size, data, 0, nullptr, &event);
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Unable to enqueue write to buffer: ") + CLContext::errorString(status));
        return;
    }
    // The caller may free the data once this returns.
    status = clWaitForEvents(1, &event);
    clReleaseEvent(event);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Unable to write to buffer: ") + CLContext::errorString(status));
}

void CLBuffer::uploadShared(std::shared_ptr<const void> owner, const void *data, size_t length)
{
    if (!m_context || !data || !m_context->sharesHostMemory() || length == 0 ||
        length > m_context->maxAllocationSize() - size_t(m_context->baseAddressAlignment())) {
        upload(data, length);
        return;
    }
    releaseBuffer();
    // The driver uses memory in place only from its base alignment on (it copies at first use
    // otherwise), so the buffer starts at the boundary below the data, within the same page.
    const quintptr alignment = quintptr(qMax(1, m_context->baseAddressAlignment()));
    const quintptr address = quintptr(data);
    const size_t offset = size_t(address % alignment);
    cl_int status = CL_SUCCESS;
    // The kernels only read it, so the bytes stay as the owner has them.
    m_buffer = clCreateBuffer(m_context->context(), CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR,
                              offset + length, reinterpret_cast<void *>(address - offset), &status);
    if (!m_buffer) {
        reportError(QStringLiteral("Unable to create a buffer on host memory: ") + CLContext::errorString(status));
        upload(data, length);
        return;
    }
    m_size = length;
    m_offset = offset;
    m_hostOwner = std::move(owner);
}

void CLBuffer::fill(const void *pattern, size_t patternSize)
{
    if (!m_buffer)
        create();
    if (!m_buffer)
        return;
    cl_event event = nullptr;
    cl_int status = clEnqueueFillBuffer(m_context->commandQueue(), m_buffer, pattern, patternSize, 0, m_size, 0,
                                        nullptr, &event);
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Unable to enqueue fill buffer: ") + CLContext::errorString(status));
        return;
    }
    status = clWaitForEvents(1, &event);
    clReleaseEvent(event);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Unable to fill buffer: ") + CLContext::errorString(status));
}

void CLBuffer::setKernelAccess(int access)
{
    if (access == m_kernelAccess)
        return;
    releaseBuffer();
    m_kernelAccess = access;
}

void CLBuffer::setHostAccess(int access)
{
    if (access == m_hostAccess)
        return;
    releaseBuffer();
    m_hostAccess = access;
}

qint64 CLBuffer::byteSize() const
{
    return m_buffer ? qint64(m_size) : 0;
}

void CLBuffer::reportError(const QString &message)
{
    if (m_context)
        m_context->addMessage(QStringLiteral("CLBuffer: ") + message);
}
