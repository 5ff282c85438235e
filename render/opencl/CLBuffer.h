#pragma once

#include "render/opencl/CLTypes.h"

#include <QString>

#include <memory>

class CLContext;

// A device buffer created on first use, with blocking upload and fill.
class CLBuffer
{
public:
    CLBuffer(CLContext *context, size_t size, int hostAccess, int kernelAccess);
    ~CLBuffer();
    CLBuffer(const CLBuffer &) = delete;
    CLBuffer &operator=(const CLBuffer &) = delete;

    void create();
    // Created first when missing; null when the size is 0 or creation failed.
    cl_mem buffer();
    bool hasBuffer() const { return m_buffer != nullptr; }
    size_t size() const { return m_size; }

    // A null data pointer with a valid length drops the buffer; another length re-creates it.
    void upload(const void *data, size_t length);
    // Read-only data that stays unchanged while the buffer lives: on a device that works in host
    // memory the buffer uses the bytes in place (owner keeps them alive until the buffer is
    // released), elsewhere they are uploaded. Kernels find the data at offset() in the buffer.
    void uploadShared(std::shared_ptr<const void> owner, const void *data, size_t length);
    // Where the data starts in buffer(): beyond 0 only for bytes used in place that do not start
    // at the device's base alignment.
    size_t offset() const { return m_offset; }
    void fill(const void *pattern, size_t patternSize);

    void setKernelAccess(int access);
    void setHostAccess(int access);
    int kernelAccess() const { return m_kernelAccess; }
    int hostAccess() const { return m_hostAccess; }

    qint64 byteSize() const;

    void reportError(const QString &message);

private:
    void releaseBuffer();

    cl_mem m_buffer = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    std::shared_ptr<const void> m_hostOwner;
    CLContext *m_context = nullptr;
    int m_hostAccess = CLHostAccess_ReadWrite;
    int m_kernelAccess = CLKernelAccess_ReadWrite;
};
