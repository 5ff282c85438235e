/*
 * Turns a plug-in's render requests into OpenCL calls on the render context's queue and device. A
 * pass creates or acquires its memory, sets the kernel's arguments, launches it and releases the
 * memory. The argument overloads pack their value into an OpenCL type and meet in setArgument. A
 * failed OpenCL call throws nothing: it usually adds a message to the error list and returns null
 * or false, so the pass can go on and the list is read at the end. Failures to get a kernel or to
 * fill an uploaded image go to the debug log instead.
 */
#include "render/plugin-host/PluginHostRenderAPI.h"

#include "app/Log.h"
#include "render/RenderContext.h"
#include "render/TextureRegistry.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <array>

PluginHostRenderAPI::PluginHostRenderAPI(RenderContext *context)
    : m_context(context)
{
}

// Looks the program up under the same "effects/" prefix that the set-up API builds it with. Null
// comes back when the program did not build or has no such kernel; that is only logged here, and
// enters the error list when executeKernel is given the null kernel.
cl_kernel PluginHostRenderAPI::createKernel(QString program, QString kernel)
{
    CLProgram *built = m_context->programManager()->loadProgram(QStringLiteral("effects/") + program);
    if (!built->isValid()) {
        LOG_DEBUG("plugin_api") << QStringLiteral("Could not load program:") << program;
        return nullptr;
    }
    const cl_kernel handle = built->createKernel(kernel)->kernel();
    if (!handle)
        LOG_DEBUG("plugin_api") << QStringLiteral("Could not create kernel:") << kernel;
    return handle;
}

// A null result means that nothing was allocated. A failed upload still returns the buffer, which
// the caller then has to release, and shows only in the error list.
cl_mem PluginHostRenderAPI::createBuffer(const void *data, size_t bytes)
{
    CLContext *cl = m_context->clContext();
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(cl->context(), CL_MEM_READ_ONLY, bytes, nullptr, &status);
    if (!buffer) {
        reportError(QStringLiteral("Could not create buffer: ") + CLContext::errorString(status));
        return nullptr;
    }
    cl_event written = nullptr;
    // The write is queued without blocking and reads the caller's bytes later, so the wait below
    // is what lets the caller free the data as soon as this returns.
    status = clEnqueueWriteBuffer(cl->commandQueue(), buffer, CL_FALSE, 0, bytes, data, 0, nullptr, &written);
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Could not enqueue upload data to buffer: ") + CLContext::errorString(status));
        return buffer;
    }
    status = clWaitForEvents(1, &written);
    // Enqueuing handed over a reference to the event, which would leak if it were not given back,
    // whether or not the wait succeeded.
    clReleaseEvent(written);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Could not upload data to buffer: ") + CLContext::errorString(status));
    return buffer;
}

// Drops one reference. OpenCL frees the memory once queued commands that use it have finished, so
// a buffer may be released right after the launch that reads it.
void PluginHostRenderAPI::releaseBuffer(cl_mem buffer)
{
    const cl_int status = clReleaseMemObject(buffer);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Error releasing OpenCL buffer: ") + CLContext::errorString(status));
}

cl_image_format PluginHostRenderAPI::supportedFormat(cl_channel_order order, cl_channel_type type,
                                                     cl_mem_flags access) const
{
    cl_image_format format{order, type};
    // Only the channel order falls back; the type stays. An unsupported CL_R with CL_FLOAT becomes
    // CL_RGBA with CL_FLOAT, four channels instead of one, and nothing is logged. The access flags
    // matter because a device lists its formats separately for each kind of access.
    if (!m_context->clContext()->isImageFormatSupported(access, format))
        format.image_channel_order = CL_RGBA;
    return format;
}

cl_mem PluginHostRenderAPI::createImage2D(size_t width, size_t height, cl_channel_order order, cl_channel_type type,
                                          bool hostAccess)
{
    const cl_image_format format = supportedFormat(order, type, CL_MEM_READ_WRITE);
    cl_image_desc description{};
    // A height of 1 gives a one-dimensional image, so the kernel has to declare an image1d_t
    // parameter for it: 256 x 1 is a 1D image of width 256, 256 x 2 a 2D image.
    description.image_type = height == 1 ? CL_MEM_OBJECT_IMAGE1D : CL_MEM_OBJECT_IMAGE2D;
    description.image_width = width;
    description.image_height = height == 1 ? 0 : height;
    cl_mem_flags flags = CL_MEM_READ_WRITE;
    // Without host access the image can only be touched by commands on the device; reading,
    // writing or mapping it from the host fails.
    if (!hostAccess)
        flags |= CL_MEM_HOST_NO_ACCESS;
    cl_int status = CL_SUCCESS;
    cl_mem image = clCreateImage(m_context->clContext()->context(), flags, &format, &description, nullptr, &status);
    if (!image)
        reportError(QStringLiteral("Error creating OpenCL 2D image: ") + CLContext::errorString(status));
    return image;
}

// Null is returned only when the image cannot be created, as for an empty QImage, whose width of 0
// OpenCL refuses. After that the image is returned even if filling it fails, and the caller
// releases it with releaseImage2D.
cl_mem PluginHostRenderAPI::uploadImage(QImage image)
{
    // The format below has four 8-bit channels, so each pixel must take exactly four bytes; other
    // layouts are converted first.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    CLContext *cl = m_context->clContext();
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = size_t(image.width());
    description.image_height = size_t(image.height());
    cl_int status = CL_SUCCESS;
    cl_mem uploaded = clCreateImage(cl->context(), CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY, &format, &description,
                                    nullptr, &status);
    if (!uploaded) {
        reportError(QStringLiteral("Could not create GPU memory for image to upload to: ") +
                    CLContext::errorString(status));
        return nullptr;
    }
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(image.width()), size_t(image.height()), 1};
    cl_event written = nullptr;
    // The QImage's own line length is passed as the row pitch, so the copy follows its rows
    // wherever they start in memory.
    status = clEnqueueWriteImage(cl->commandQueue(), uploaded, CL_FALSE, origin, region,
                                 size_t(image.bytesPerLine()), 0, image.constBits(), 0, nullptr, &written);
    if (status != CL_SUCCESS) {
        LOG_DEBUG("plugin_api") << QStringLiteral("Could not enqueue upload QImage: ") + CLContext::errorString(status);
        return uploaded;
    }
    // The write reads the QImage's bytes, which die with this call: wait for it.
    status = clWaitForEvents(1, &written);
    clReleaseEvent(written);
    if (status != CL_SUCCESS)
        LOG_DEBUG("plugin_api") << QStringLiteral("Could not upload QImage: ") + CLContext::errorString(status);
    return uploaded;
}

void PluginHostRenderAPI::releaseImage2D(cl_mem image)
{
    const cl_int status = clReleaseMemObject(image);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Error releasing OpenCL 2D image: ") + CLContext::errorString(status));
}

// The image comes back without contents: kernels may only read it and the host may only write it,
// so the caller fills it through commandQueue() before a launch samples it.
cl_mem PluginHostRenderAPI::createImage3D(size_t width, size_t height, size_t depth, cl_channel_order order,
                                          cl_channel_type type)
{
    const cl_image_format format = supportedFormat(order, type, CL_MEM_READ_ONLY);
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE3D;
    description.image_width = width;
    description.image_height = height;
    description.image_depth = depth;
    cl_int status = CL_SUCCESS;
    cl_mem image = clCreateImage(m_context->clContext()->context(), CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY,
                                 &format, &description, nullptr, &status);
    if (!image)
        reportError(QStringLiteral("Error creating OpenCL 3D image: ") + CLContext::errorString(status));
    return image;
}

void PluginHostRenderAPI::releaseImage3D(cl_mem image)
{
    const cl_int status = clReleaseMemObject(image);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Error releasing OpenCL 3D image: ") + CLContext::errorString(status));
}

std::shared_ptr<QOpenGLTexture> PluginHostRenderAPI::createTexture(int width, int height,
                                                                   QOpenGLTexture::TextureFormat format)
{
    return m_context->textureRegistry()->createTexture(width, height, format);
}

void PluginHostRenderAPI::releaseUnusedTextures()
{
    m_context->textureRegistry()->releaseUnusedTextures();
}

// Only the texture's id is passed on, so the caller keeps its pointer to the texture for as long
// as it uses the image. The image goes back through releaseTexture, not through releaseImage2D.
cl_mem PluginHostRenderAPI::acquireTexture(std::shared_ptr<QOpenGLTexture> texture)
{
    if (!texture)
        return nullptr;
    return m_context->clContext()->acquireGLTexture(texture->textureId());
}

// A failure is told by the return value alone; nothing is added to the error list here.
bool PluginHostRenderAPI::releaseTexture(cl_mem image)
{
    return m_context->clContext()->releaseGLObject(image);
}

// With an empty wait list the barrier waits for everything queued before it, and later commands
// wait for the barrier. It orders work on the device and does not block the calling thread.
void PluginHostRenderAPI::enqueueBarrier()
{
    const cl_int status = clEnqueueBarrierWithWaitList(m_context->clContext()->commandQueue(), 0, nullptr, nullptr);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Error enqueuing OpenCL barrier: ") + CLContext::errorString(status));
}

void PluginHostRenderAPI::kernelWorkGroupInfo(cl_kernel kernel, cl_kernel_work_group_info parameter, size_t valueSize,
                                              void *value, size_t *valueSizeReturned)
{
    const cl_int status = clGetKernelWorkGroupInfo(kernel, m_context->clContext()->device(), parameter, valueSize,
                                                   value, valueSizeReturned);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Error getting kernel work group info: ") + CLContext::errorString(status));
}

cl_command_queue PluginHostRenderAPI::commandQueue()
{
    return m_context->clContext()->commandQueue();
}

// OpenCL copies the value before clSetKernelArg returns, which is why the overloads can pass the
// address of a local. The size must equal that of the kernel's parameter, or the call fails and is
// reported.
bool PluginHostRenderAPI::setArgument(cl_kernel kernel, cl_uint index, size_t size, const void *value)
{
    const cl_int status = clSetKernelArg(kernel, index, size, value);
    if (status == CL_SUCCESS)
        return true;
    reportError(QStringLiteral("Error setting kernel arg: ") + CLContext::errorString(status));
    return false;
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QMatrix4x4 &value)
{
    // QMatrix4x4 stores its values column by column; kernels take them row by row.
    std::array<cl_float, 16> rows;
    // The translation along x, at row 0 and column 3, lands in rows[3]; a plain copy of the
    // matrix's storage would put it at index 12.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            rows[size_t(row * 4 + column)] = value(row, column);
    }
    return setArgument(kernel, index, sizeof(rows), rows.data());
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, int x, int y)
{
    const cl_int2 value{{x, y}};
    return setArgument(kernel, index, sizeof(value), &value);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, float x, float y)
{
    const cl_float2 value{{x, y}};
    return setArgument(kernel, index, sizeof(value), &value);
}

// The kernel's parameter must hold 64 ints, 256 bytes, however many values are given. Three values
// are followed by 61 zeros, and values past the 64th are dropped, so a kernel that needs the count
// takes it as another argument.
bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, QList<int> values)
{
    std::array<cl_int, 64> packed{};
    const int count = qMin(values.size(), int(packed.size()));
    for (int i = 0; i < count; ++i)
        packed[size_t(i)] = values.at(i);
    return setArgument(kernel, index, sizeof(packed), packed.data());
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QVector4D &value)
{
    const cl_float4 packed{{value.x(), value.y(), value.z(), value.w()}};
    return setArgument(kernel, index, sizeof(packed), &packed);
}

// An OpenCL float3 takes the room of four floats, so a fourth component is sent along; three
// packed floats would be refused for their size.
bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QVector3D &value)
{
    const cl_float4 packed{{value.x(), value.y(), value.z(), 0.0f}};
    return setArgument(kernel, index, sizeof(packed), &packed);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QVector2D &value)
{
    const cl_float2 packed{{value.x(), value.y()}};
    return setArgument(kernel, index, sizeof(packed), &packed);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QSizeF &value)
{
    const cl_float2 packed{{float(value.width()), float(value.height())}};
    return setArgument(kernel, index, sizeof(packed), &packed);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QPointF &value)
{
    const cl_float2 packed{{float(value.x()), float(value.y())}};
    return setArgument(kernel, index, sizeof(packed), &packed);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, const QColor &value)
{
    const cl_float4 packed{{float(value.redF()), float(value.greenF()), float(value.blueF()), float(value.alphaF())}};
    return setArgument(kernel, index, sizeof(packed), &packed);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, int value)
{
    const cl_int packed = value;
    return setArgument(kernel, index, sizeof(packed), &packed);
}

bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, float value)
{
    const cl_float packed = value;
    return setArgument(kernel, index, sizeof(packed), &packed);
}

// A memory object is passed as the address of its handle, with the handle's size, not the size of
// the memory behind it.
bool PluginHostRenderAPI::setKernelArg(cl_kernel kernel, cl_uint index, cl_mem value)
{
    return setArgument(kernel, index, sizeof(value), &value);
}

bool PluginHostRenderAPI::executeKernel(cl_kernel kernel, int width, int height)
{
    // An empty area counts as success without a launch, even for a null kernel, since a global
    // size of 0 is an error in OpenCL before 2.1.
    if (width == 0 || height == 0)
        return true;
    const size_t local[2] = {8, 8};
    // The global size must be a multiple of the 8 x 8 group, so it is rounded up: 13 x 16 launches
    // 16 x 16 work items. Those in columns 13 to 15 lie outside the requested area, and the kernel
    // has to allow for them.
    const size_t global[2] = {size_t((width + 7) / 8 * 8), size_t((height + 7) / 8 * 8)};
    // Some drivers dereference a null kernel in a launch, so the null kernel of a program that
    // did not build is refused here, as the driver would refuse an invalid one.
    const cl_int status = kernel ? clEnqueueNDRangeKernel(m_context->clContext()->commandQueue(), kernel, 2, nullptr,
                                                          global, local, 0, nullptr, nullptr)
                                 : CL_INVALID_KERNEL;
    if (status != CL_SUCCESS) {
        // The name stays an empty string for a null kernel, and the message then shows empty
        // brackets.
        char name[256] = {};
        if (kernel)
            clGetKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, sizeof(name) - 1, name, nullptr);
        reportError(QStringLiteral("Error executing kernel [") + QString::fromLatin1(name) + QStringLiteral("]: ") +
                    CLContext::errorString(status));
        return false;
    }
    // Lets the next launch read what this one wrote, even on a queue that may run commands out of
    // order.
    enqueueBarrier();
    return true;
}

// The sizes go to the driver as they are, without rounding, and each array given needs
// workDimensions entries. Null local sizes leave the grouping to the driver and null offsets start
// at zero. No barrier follows, so a caller whose next command depends on this launch calls
// enqueueBarrier itself.
bool PluginHostRenderAPI::executeKernel(cl_kernel kernel, cl_uint workDimensions, const size_t *globalSizes,
                                        const size_t *localSizes, const size_t *offsets)
{
    const cl_int status = kernel ? clEnqueueNDRangeKernel(m_context->clContext()->commandQueue(), kernel,
                                                          workDimensions, offsets, globalSizes, localSizes, 0, nullptr,
                                                          nullptr)
                                 : CL_INVALID_KERNEL;
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Error executing kernel: ") + CLContext::errorString(status));
        return false;
    }
    return true;
}

// Messages pile up in call order and are not cleared by this class; plug-ins may add their own
// through the same method.
void PluginHostRenderAPI::reportError(QString message)
{
    m_errors.append(message);
}

// Plain messages are dropped: they reach neither the log nor the error list.
void PluginHostRenderAPI::message(QString)
{
}
