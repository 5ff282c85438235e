#pragma once

#include "render/opencl/CLTypes.h"

#include <QString>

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
    CLContext *m_context = nullptr;
    int m_hostAccess = CLHostAccess_ReadWrite;
    int m_kernelAccess = CLKernelAccess_ReadWrite;
};
