#pragma once

#include <CL/cl.h>

#include <QString>

class CLContext;

namespace ColorManagement {
struct ColorLut;
}

// A 3D colour lookup table on the device (RGBA, half floats, so values beyond 0..1 stay), sampled
// by the layer renderer to convert image colours into the working space.
class CLLUT
{
public:
    CLLUT(CLContext *context, int gridSize);
    ~CLLUT();
    CLLUT(const CLLUT &) = delete;
    CLLUT &operator=(const CLLUT &) = delete;

    void create();
    // Created first when missing; null when creation failed.
    cl_mem image();
    // A table of another grid size is ignored.
    void upload(const ColorManagement::ColorLut &table);
    void release();

    int gridSize() const { return m_gridSize; }
    qint64 byteSize() const;

    void reportError(const QString &message);

private:
    CLContext *m_context = nullptr;
    int m_gridSize = 64;
    cl_mem m_image = nullptr;
};
