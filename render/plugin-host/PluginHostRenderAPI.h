/*
 * Declares the object through which a plug-in reaches OpenCL and the texture registry while it
 * renders. Its only state is the borrowed render context and the growing error list, so one object
 * made per render keeps the errors of different renders apart. Memory handed out is not tracked,
 * and the plug-in returns each object through the matching release call.
 */
#pragma once

#include "plugins/framework/include/PluginRenderAPI.h"

#include <QStringList>

class RenderContext;

// The render services one effect render (or the render worker's histogram step) gets, on the
// render thread. Failures are collected in the errors list, which the caller reads afterwards.
class PluginHostRenderAPI : public PluginRenderAPI
{
public:
    // The context is borrowed and must outlive this object.
    explicit PluginHostRenderAPI(RenderContext *context);
    virtual ~PluginHostRenderAPI() = default;

    // Returns a copy, so errors recorded later do not appear in a list already taken.
    QStringList errors() const { return m_errors; }

    cl_kernel createKernel(QString program, QString kernel) override;
    // The bytes are copied to the device before this returns; kernels can only read the buffer.
    cl_mem createBuffer(const void *data, size_t bytes) override;
    void releaseBuffer(cl_mem buffer) override;
    cl_mem createImage2D(size_t width, size_t height, cl_channel_order order, cl_channel_type type,
                         bool hostAccess) override;
    cl_mem uploadImage(QImage image) override;
    void releaseImage2D(cl_mem image) override;
    cl_mem createImage3D(size_t width, size_t height, size_t depth, cl_channel_order order,
                         cl_channel_type type) override;
    void releaseImage3D(cl_mem image) override;
    std::shared_ptr<QOpenGLTexture> createTexture(int width, int height,
                                                  QOpenGLTexture::TextureFormat format) override;
    void releaseUnusedTextures() override;
    cl_mem acquireTexture(std::shared_ptr<QOpenGLTexture> texture) override;
    bool releaseTexture(cl_mem image) override;
    void enqueueBarrier() override;
    void kernelWorkGroupInfo(cl_kernel kernel, cl_kernel_work_group_info parameter, size_t valueSize, void *value,
                             size_t *valueSizeReturned) override;
    cl_command_queue commandQueue() override;
    // The overloads differ in the size they send, so the C++ type chosen must match the kernel's
    // parameter: an int for a float parameter has the right size and passes, but its bits are
    // misread.
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QMatrix4x4 &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, int x, int y) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, float x, float y) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, QList<int> values) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QVector4D &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QVector3D &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QVector2D &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QSizeF &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QPointF &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, const QColor &value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, int value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, float value) override;
    bool setKernelArg(cl_kernel kernel, cl_uint index, cl_mem value) override;
    // Launches in groups of 8 x 8 and adds a barrier; the overload below does neither.
    bool executeKernel(cl_kernel kernel, int width, int height) override;
    bool executeKernel(cl_kernel kernel, cl_uint workDimensions, const size_t *globalSizes, const size_t *localSizes,
                       const size_t *offsets) override;
    void reportError(QString message) override;
    void message(QString text) override;

private:
    // The one place where arguments reach OpenCL and their failures are recorded.
    bool setArgument(cl_kernel kernel, cl_uint index, size_t size, const void *value);
    // Returns the wanted format, or the same channel type in RGBA order.
    cl_image_format supportedFormat(cl_channel_order order, cl_channel_type type, cl_mem_flags access) const;

    QStringList m_errors;
    RenderContext *m_context = nullptr;
};
