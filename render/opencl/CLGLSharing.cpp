#include "render/opencl/CLGLSharing.h"

#include "app/Log.h"
#include "render/opencl/CLContext.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>

#include <CL/cl_gl.h>
// This file is built outside the unity batches: the GLX header brings X11's macros.
#include <GL/glx.h>

namespace {

struct CLGLSharingFormat
{
    // Matched against what the driver reports for the texture, so it has to be a sized format such
    // as GL_RGBA8.
    GLint internalFormat;
    cl_channel_order order;
    cl_channel_type type;
    GLenum glFormat;
    GLenum glType;
    // Has to equal channels times channel size, for example 4 x 2 = 8 for GL_RGBA16F. acquire
    // sizes its pixel buffer with it and release turns a byte pitch into pixels with it.
    int bytesPerPixel;
};

// The texture formats the render results and plug-in textures use, with the OpenCL image format
// that holds the same bits and the transfer format for the copies.
const CLGLSharingFormat clGLSharingFormats[] = {
    {GL_RGBA16F, CL_RGBA, CL_HALF_FLOAT, GL_RGBA, GL_HALF_FLOAT, 8},
    {GL_RGBA32F, CL_RGBA, CL_FLOAT, GL_RGBA, GL_FLOAT, 16},
    {GL_RGBA8, CL_RGBA, CL_UNORM_INT8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA16, CL_RGBA, CL_UNORM_INT16, GL_RGBA, GL_UNSIGNED_SHORT, 8},
    {GL_R16F, CL_R, CL_HALF_FLOAT, GL_RED, GL_HALF_FLOAT, 2},
    {GL_R32F, CL_R, CL_FLOAT, GL_RED, GL_FLOAT, 4},
    {GL_R8, CL_R, CL_UNORM_INT8, GL_RED, GL_UNSIGNED_BYTE, 1},
    {GL_R16, CL_R, CL_UNORM_INT16, GL_RED, GL_UNSIGNED_SHORT, 2},
};

// Null means the table has no row for the format; createFromTexture then refuses the texture
// instead of copying with a mismatched layout.
const CLGLSharingFormat *clGLSharingFindFormat(GLint internalFormat)
{
    for (const CLGLSharingFormat &format : clGLSharingFormats) {
        if (format.internalFormat == internalFormat)
            return &format;
    }
    return nullptr;
}

bool clGLSharingDeviceHasExtension(cl_device_id device)
{
    return CLContext::deviceInfoString(device, CL_DEVICE_EXTENSIONS).contains(QLatin1String("cl_khr_gl_sharing"));
}

} // namespace

// Looks for the same name as clGLSharingDeviceHasExtension. Keep the two alike, or a device could
// pass here for an extension that selectDevice does not find.
bool CLGLSharing::deviceCanShare(const QString &extensions, bool imageSupport)
{
    return extensions.contains(QLatin1String("cl_khr_gl_sharing")) || imageSupport;
}

QString CLGLSharing::selectDevice(cl_platform_id platform, const QList<cl_device_id> &candidates, cl_device_id *device)
{
    *device = nullptr;
    // Cleared so that a second call does not append to the old list. The list is made of key and
    // value pairs closed by a single zero.
    m_properties.clear();
    m_properties.push_back(CL_CONTEXT_PLATFORM);
    m_properties.push_back(reinterpret_cast<cl_context_properties>(platform));

    // The one switch point: the extension decides, for the whole platform.
    m_mode = Mode::Copy;
    // One candidate with the extension is enough: if the second of two has it, the platform goes
    // native although the first lacks it. With no candidates the mode stays Copy.
    for (cl_device_id candidate : candidates) {
        if (clGLSharingDeviceHasExtension(candidate))
            m_mode = Mode::Native;
    }

    // Without driver sharing the list ends after the platform pair, so the context is created with
    // no link to OpenGL. The first candidate wins; an empty list leaves the device null and still
    // returns the empty success text.
    if (m_mode == Mode::Copy) {
        m_properties.push_back(0);
        if (!candidates.isEmpty())
            *device = candidates.first();
        LOG_INFO("render_opencl") << QStringLiteral("OpenGL sharing by copying; the device has no cl_khr_gl_sharing");
        for (cl_device_id candidate : candidates) {
            LOG_INFO("render_opencl") << QStringLiteral("Available device: ") +
                                                 CLContext::deviceInfoString(candidate, CL_DEVICE_NAME) +
                                                 (candidate == *device ? QStringLiteral(" (selected)") : QString());
        }
        return QString();
    }

    // Both handles are read from the calling thread, so the render context must already be current
    // here. Otherwise the list would carry null handles.
    m_properties.push_back(CL_GL_CONTEXT_KHR);
    m_properties.push_back(reinterpret_cast<cl_context_properties>(glXGetCurrentContext()));
    m_properties.push_back(CL_GLX_DISPLAY_KHR);
    m_properties.push_back(reinterpret_cast<cl_context_properties>(glXGetCurrentDisplay()));
    // The terminator has to be in place before the queries below, which read the list up to the
    // zero.
    m_properties.push_back(0);

    using GetGLContextInfo = cl_int(CL_API_CALL *)(const cl_context_properties *, cl_gl_context_info, size_t, void *,
                                                   size_t *);
    // An extension function is looked up per platform at run time, and the lookup gives null when
    // the platform does not provide it.
    const auto getGLContextInfo = reinterpret_cast<GetGLContextInfo>(
        clGetExtensionFunctionAddressForPlatform(platform, "clGetGLContextInfoKHR"));
    if (!getGLContextInfo) {
        const QString text = QStringLiteral("Could not find clGetGLContextInfoKHR function");
        LOG_DEBUG("opencl") << text;
        return text;
    }

    // Asks which device drives the current OpenGL context. A failure is logged but not returned as
    // text, so the caller has to check the device for null as well as the text for emptiness.
    cl_int status = getGLContextInfo(m_properties.data(), CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, sizeof(cl_device_id),
                                     device, nullptr);
    if (status != CL_SUCCESS) {
        *device = nullptr;
        LOG_DEBUG("opencl") << QStringLiteral("clGetGLContextInfoKHR returned:") << CLContext::errorString(status);
    }

    // The first query gets the size in bytes, the second fills the list: 16 bytes with 8-byte
    // handles make two devices. This serves the log alone, and a failure here does not change the
    // chosen device.
    size_t bytes = 0;
    if (getGLContextInfo(m_properties.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, 0, nullptr, &bytes) == CL_SUCCESS &&
        bytes > 0) {
        std::vector<cl_device_id> devices(bytes / sizeof(cl_device_id));
        if (getGLContextInfo(m_properties.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, bytes, devices.data(), nullptr) ==
            CL_SUCCESS) {
            for (cl_device_id listed : devices) {
                LOG_INFO("render_opencl") << QStringLiteral("Available device: ") +
                                                     CLContext::deviceInfoString(listed, CL_DEVICE_NAME) +
                                                     (listed == *device ? QStringLiteral(" (selected)") : QString());
            }
        }
    }
    return QString();
}

cl_mem CLGLSharing::createFromTexture(cl_context context, unsigned int texture, cl_int *error)
{
    // Mip level 0 of the texture itself becomes the image. Nothing is entered in m_copies, since
    // the native branches of acquire and release never look there.
    if (m_mode == Mode::Native)
        return clCreateFromGLTexture(context, CL_MEM_READ_WRITE, GL_TEXTURE_2D, 0, texture, error);

    QOpenGLContext *gl = QOpenGLContext::currentContext();
    if (!gl) {
        *error = CL_INVALID_GL_OBJECT;
        return nullptr;
    }
    QOpenGLExtraFunctions *functions = gl->extraFunctions();
    // The zeros remain if a query fails, and a texture without storage also reports a size of 0,
    // so the size check below catches both cases.
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = 0;
    functions->glBindTexture(GL_TEXTURE_2D, texture);
    functions->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    functions->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    functions->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    if (width <= 0 || height <= 0) {
        *error = CL_INVALID_GL_OBJECT;
        return nullptr;
    }
    const CLGLSharingFormat *format = clGLSharingFindFormat(internalFormat);
    if (!format) {
        *error = CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
        return nullptr;
    }

    const cl_image_format imageFormat{format->order, format->type};
    cl_image_desc descriptor{};
    descriptor.image_type = CL_MEM_OBJECT_IMAGE2D;
    descriptor.image_width = size_t(width);
    descriptor.image_height = size_t(height);
    descriptor.image_depth = 1;
    descriptor.image_array_size = 1;
    // No host data is passed, so the pixels are undefined until acquire uploads the texture or a
    // kernel writes them.
    cl_mem image = clCreateImage(context, CL_MEM_READ_WRITE, &imageFormat, &descriptor, nullptr, error);
    if (!image)
        return nullptr;

    // The size and formats are remembered from this moment. The texture must keep its storage
    // until release, which writes back with these values and does not query the texture again.
    CopiedTexture copy;
    copy.texture = texture;
    copy.size = QSize(width, height);
    copy.glFormat = format->glFormat;
    copy.glType = format->glType;
    copy.bytesPerPixel = format->bytesPerPixel;
    m_copies.insert(image, copy);
    return image;
}

cl_int CLGLSharing::acquire(cl_command_queue queue, cl_mem image, bool contentNeeded)
{
    if (m_mode == Mode::Native) {
        // The wait makes the call synchronous: on success the image is ready for kernels. A failed
        // enqueue returns before the wait because there is no event to wait for or release.
        cl_event event = nullptr;
        const cl_int status = clEnqueueAcquireGLObjects(queue, 1, &image, 0, nullptr, &event);
        if (status != CL_SUCCESS)
            return status;
        const cl_int waited = clWaitForEvents(1, &event);
        clReleaseEvent(event);
        return waited;
    }

    const auto copy = m_copies.constFind(image);
    if (copy == m_copies.constEnd())
        return CL_INVALID_GL_OBJECT;
    if (!contentNeeded)
        return CL_SUCCESS;

    QOpenGLContext *gl = QOpenGLContext::currentContext();
    using GetTexImage = void(QOPENGLF_APIENTRYP)(GLenum, GLint, GLenum, GLenum, void *);
    // Qt's function classes do not offer glGetTexImage, which OpenGL ES lacks, so it is resolved
    // through the context.
    const auto getTexImage = gl ? reinterpret_cast<GetTexImage>(gl->getProcAddress("glGetTexImage")) : nullptr;
    if (!getTexImage)
        return CL_INVALID_GL_OBJECT;
    // Rows are packed without gaps: 100 x 50 pixels of GL_RGBA16F take 100 x 50 x 8 = 40000 bytes.
    // The cast on the width makes the product 64-bit on a 64-bit build.
    QByteArray pixels(qsizetype(copy->size.width()) * copy->size.height() * copy->bytesPerPixel, Qt::Uninitialized);
    QOpenGLFunctions *functions = gl->functions();
    GLint packAlignment = 4;
    functions->glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // With the default alignment of 4, a GL_R8 row of 5 pixels would be written as 8 bytes and
    // overrun a buffer that counts 5 per row.
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    functions->glBindTexture(GL_TEXTURE_2D, copy->texture);
    getTexImage(GL_TEXTURE_2D, 0, copy->glFormat, copy->glType, pixels.data());
    functions->glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);

    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(copy->size.width()), size_t(copy->size.height()), 1};
    // The write must block because the pixel buffer dies when this method returns. A row pitch of
    // 0 tells OpenCL that the rows are tightly packed.
    return clEnqueueWriteImage(queue, image, CL_TRUE, origin, region, 0, 0, pixels.constData(), 0, nullptr, nullptr);
}

cl_int CLGLSharing::release(cl_command_queue queue, cl_mem image)
{
    if (m_mode == Mode::Native) {
        // Waiting here means OpenCL has let go of the texture before the caller draws with it.
        cl_event event = nullptr;
        const cl_int status = clEnqueueReleaseGLObjects(queue, 1, &image, 0, nullptr, &event);
        if (status != CL_SUCCESS)
            return status;
        const cl_int waited = clWaitForEvents(1, &event);
        clReleaseEvent(event);
        return waited;
    }

    const auto copy = m_copies.constFind(image);
    if (copy == m_copies.constEnd())
        return CL_INVALID_GL_OBJECT;
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    if (!gl)
        return CL_INVALID_GL_OBJECT;

    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(copy->size.width()), size_t(copy->size.height()), 1};
    // The texture is filled straight from the mapped image (a driver working in host memory maps
    // the image in place); blocking, the map waits for every kernel queued before it that writes
    // the image.
    size_t rowPitch = 0;
    cl_int status = CL_SUCCESS;
    void *mapped = clEnqueueMapImage(queue, image, CL_TRUE, CL_MAP_READ, origin, region, &rowPitch, nullptr, 0,
                                     nullptr, nullptr, &status);
    if (!mapped)
        return status;

    QOpenGLFunctions *functions = gl->functions();
    GLint unpackAlignment = 4;
    GLint unpackRowLength = 0;
    functions->glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    functions->glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    functions->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The driver may pad mapped rows, and OpenGL counts the row length in pixels: a pitch of 832
    // bytes at 8 bytes per pixel gives 104, even if the image is 100 wide.
    functions->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / size_t(copy->bytesPerPixel)));
    functions->glBindTexture(GL_TEXTURE_2D, copy->texture);
    // Replaces the pixels inside the existing storage, so the texture keeps its name, size and
    // format.
    functions->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, copy->size.width(), copy->size.height(), copy->glFormat,
                               copy->glType, mapped);
    functions->glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
    functions->glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    // Another context (the GUI's) draws the texture next: it must be complete before that.
    functions->glFinish();
    cl_event unmapped = nullptr;
    // Unmapping is only queued by this call. The wait below ensures the mapping is over before the
    // caller releases the memory object.
    status = clEnqueueUnmapMemObject(queue, image, mapped, 0, nullptr, &unmapped);
    if (status == CL_SUCCESS) {
        status = clWaitForEvents(1, &unmapped);
        clReleaseEvent(unmapped);
    }
    if (status != CL_SUCCESS)
        return status;
    // Erased last, since the iterator is used up to here. After a failure the record stays and the
    // image can still be looked up; after success a further acquire of it returns
    // CL_INVALID_GL_OBJECT.
    m_copies.erase(copy);
    return CL_SUCCESS;
}
