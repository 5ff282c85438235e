#pragma once

#include <CL/cl.h>

#include <QList>
#include <QOpenGLTexture>
#include <QString>

#include <cstddef>
#include <memory>

class QColor;
class QImage;
class QMatrix4x4;
class QPointF;
class QSizeF;
class QVector2D;
class QVector3D;
class QVector4D;

// The host's render services for one effect render, on the render thread and its single in-order
// command queue. Valid only during the EffectPluginInterface::render call it is passed to. The
// virtual operations are the plug-in boundary: their order must not change.
//
// Every operation that can fail records its failure through reportError, which makes the host keep
// the layer's input and show the text, whatever status the plug-in returns.
class PluginRenderAPI
{
public:
    // The kernel of the program "effects/" + program, built on first use; owned by the program,
    // never released by the plug-in. Null when the program or the kernel is missing.
    virtual cl_kernel createKernel(QString program, QString kernel) = 0;

    // A read-only device buffer filled with the bytes; release it with releaseBuffer.
    virtual cl_mem createBuffer(const void *data, size_t bytes) = 0;
    virtual void releaseBuffer(cl_mem buffer) = 0;

    // A read-write image, one-dimensional when height is 1. A format the device cannot read and
    // write becomes CL_RGBA with the same channel type. Release it with releaseImage2D.
    virtual cl_mem createImage2D(size_t width, size_t height, cl_channel_order order, cl_channel_type type,
                                 bool hostAccess) = 0;
    // The image as CL_RGBA / CL_UNORM_INT8 holding its Format_ARGB32 bytes, so a kernel reads blue
    // in x and red in z. Release it with releaseImage2D.
    virtual cl_mem uploadImage(QImage image) = 0;
    virtual void releaseImage2D(cl_mem image) = 0;

    // A read-only 3D image the plug-in fills through commandQueue; release it with releaseImage3D.
    virtual cl_mem createImage3D(size_t width, size_t height, size_t depth, cl_channel_order order,
                                 cl_channel_type type) = 0;
    virtual void releaseImage3D(cl_mem image) = 0;

    // OpenGL textures shared between the plug-in and the host's texture registry.
    virtual std::shared_ptr<QOpenGLTexture> createTexture(int width, int height,
                                                          QOpenGLTexture::TextureFormat format) = 0;
    virtual void releaseUnusedTextures() = 0;
    // Level 0 of the texture as an OpenCL image; give it back with releaseTexture.
    virtual cl_mem acquireTexture(std::shared_ptr<QOpenGLTexture> texture) = 0;
    virtual bool releaseTexture(cl_mem image) = 0;

    virtual void enqueueBarrier() = 0;
    virtual void kernelWorkGroupInfo(cl_kernel kernel, cl_kernel_work_group_info parameter, size_t valueSize,
                                     void *value, size_t *valueSizeReturned) = 0;
    // For the plug-in's own reads, writes and copies, in order with the host's launches.
    virtual cl_command_queue commandQueue() = 0;

    // 16 floats, row by row.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QMatrix4x4 &value) = 0;
    // int2.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, int x, int y) = 0;
    // float2.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, float x, float y) = 0;
    // 64 ints: the list's first 64 elements, zeros after its end.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, QList<int> values) = 0;
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QVector4D &value) = 0;
    // A float3 argument: x, y, z and a zero.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QVector3D &value) = 0;
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QVector2D &value) = 0;
    // float2 of width and height.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QSizeF &value) = 0;
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QPointF &value) = 0;
    // float4 of redF, greenF, blueF, alphaF; no colour conversion.
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, const QColor &value) = 0;
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, int value) = 0;
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, float value) = 0;
    virtual bool setKernelArg(cl_kernel kernel, cl_uint index, cl_mem value) = 0;

    // A 2D launch over 8 x 8 work groups, the global size rounded up to whole groups (kernels must
    // ignore work items beyond width and height), followed by a barrier. Nothing runs, and the
    // result is true, when width or height is 0.
    virtual bool executeKernel(cl_kernel kernel, int width, int height) = 0;
    // A launch with exactly these sizes; no rounding, no barrier. offsets may be null.
    virtual bool executeKernel(cl_kernel kernel, cl_uint workDimensions, const size_t *globalSizes,
                               const size_t *localSizes, const size_t *offsets) = 0;

    virtual void reportError(QString message) = 0;
    // Accepted and discarded by the host.
    virtual void message(QString text) = 0;

protected:
    ~PluginRenderAPI() = default;
};
