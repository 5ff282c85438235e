#pragma once

#include "render/opencl/CLTypes.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

class CLContext;
class CLProgramManager;
class QColor;
struct FIBITMAP;

// A 2D device image created on first use, with a chain of half-size levels built on demand
// (level 1 half the size of level 0, and so on), fill, copy and read-back into a bitmap.
class CLImage
{
public:
    CLImage(CLContext *context, CLProgramManager *programs, QSize size, int channelOrder, int channelType,
            int hostAccess, int kernelAccess);
    ~CLImage();
    CLImage(const CLImage &) = delete;
    CLImage &operator=(const CLImage &) = delete;

    bool allocate();
    bool isAllocated() const { return m_allocated; }
    // Level 0 is the image itself; a deeper level is built from the one above it. Null when
    // level 0 cannot be allocated; the deepest level there is when a level cannot be created.
    cl_mem image(int level = 0);
    int levelCount() const { return m_levels.size(); }

    void fill(const QColor &color);
    // Copies the overlapping top-left part of the source's level 0; finished when this returns.
    void copyFrom(CLImage &source);
    // A bitmap of level 0, owned by the caller: RGBA16 for 16-bit and half images, RGBAF for
    // float images and 32-bit BGRA for 8-bit ones. Row 0 of the image is the bitmap's first scan line.
    FIBITMAP *readBack();
    // The bitmap readBack makes of a half-float RGBA image, from its texels read elsewhere (row 0 first),
    // such as from an OpenGL texture the image was copied into. Owned by the caller; null when texels
    // does not hold that many or the bitmap cannot be allocated.
    static FIBITMAP *halfTexelsToBitmap(const QByteArray &texels, QSize size);

    void releaseLevels();
    void release();

    QSize size() const { return m_size; }
    int channelOrder() const { return m_channelOrder; }
    int channelType() const { return m_channelType; }
    qint64 byteSize() const;

    void reportError(const QString &message);

private:
    // Reads level 0 into the bitmap without a device pass where its format allows; false otherwise.
    bool readDirectly(FIBITMAP *bitmap);

    bool m_allocated = false;
    QList<cl_mem> m_levels;
    CLContext *m_context = nullptr;
    CLProgramManager *m_programs = nullptr;
    QSize m_size;
    int m_channelType = CLChannelType_Half;
    int m_channelOrder = CLChannelOrder_RGBA;
    int m_hostAccess = CLHostAccess_ReadWrite;
    int m_kernelAccess = CLKernelAccess_ReadWrite;
};
