/*
 * Holds a 2D OpenCL image with its chain of half-sized levels and moves its pixels to FreeImage
 * bitmaps. Memory is created on first need: image, fill and copyFrom go through allocate, while
 * readBack returns null for an image that was not allocated. m_levels owns the memory objects,
 * with the full-size image first; fill and copyFrom drop the smaller levels, which would be out of
 * date, and image builds them again on request. readBack tries a plain read through readDirectly
 * first and otherwise lets a kernel convert into a transfer image. Failures are reported as
 * messages on the context.
 */
#include "render/opencl/CLImage.h"

#include "app/Log.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"

#include <QColor>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// The row pitch stays 0, as OpenCL requires when no host memory is given. The pixels are undefined
// after creation, and a null result comes with the reason in *status.
cl_mem clImageCreate2D(cl_context context, cl_mem_flags flags, const cl_image_format &format, QSize size,
                       cl_int *status)
{
    cl_image_desc descriptor{};
    descriptor.image_type = CL_MEM_OBJECT_IMAGE2D;
    descriptor.image_width = size_t(size.width());
    descriptor.image_height = size_t(size.height());
    descriptor.image_depth = 1;
    descriptor.image_array_size = 1;
    return clCreateImage(context, flags, &format, &descriptor, nullptr, status);
}

// The 16-bit level of every half-float value, as the device's write to a 16-bit normalised image
// makes it: the value clamped to 0..1 (NaN as 0), times 65535 in single precision, rounded to the
// nearest even level.
const std::vector<uint16_t> &clImageHalfToUNorm16()
{
    // Built once, on first use, and the initialisation of a local static is thread-safe. It takes
    // 65536 entries of 2 bytes, 128 KiB.
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> levels(65536);
        for (uint32_t half = 0; half < 65536; ++half) {
            // A half float has 1 sign bit, 5 exponent bits and 10 mantissa bits.
            const uint32_t exponent = (half >> 10) & 0x1f;
            const uint32_t mantissa = half & 0x3ff;
            float value = 0.0f;
            // Exponent 0 marks zero and the subnormals, which have no implicit leading bit. Normal
            // values get it back through 0x400: 0x3c00 has exponent 15 and mantissa 0, so 1024 x
            // 2^-10 = 1.0.
            if (exponent == 0)
                value = std::ldexp(float(mantissa), -24);
            else if (exponent == 31)
                value = mantissa ? NAN : INFINITY;
            else
                value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
            if (half & 0x8000)
                value = -value;
            // A comparison with NaN is false, so NaN takes the 0 branch along with the negative
            // values, and infinity is cut to 1.
            const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
            // nearbyint follows the current rounding mode, to nearest even by default: 0x3800 is
            // 0.5, which gives 32767.5 and becomes 32768.
            levels[half] = uint16_t(std::nearbyint(clamped * 65535.0f));
        }
        return levels;
    }();
    return table;
}

// Each value serves as the index of its own replacement. A 16-bit index cannot leave the table, so
// no bounds check is needed. A second pass over the same row would misread levels as half floats.
void clImageHalfRowByTable(uint16_t *values, size_t count)
{
    const uint16_t *levels = clImageHalfToUNorm16().data();
    for (size_t i = 0; i < count; ++i)
        values[i] = levels[values[i]];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same levels as the table, eight values at a time with the processor's half-float conversion:
// max with 0 turns NaN into 0, and the conversion to integers rounds to the nearest even.
__attribute__((target("avx2,f16c"))) void clImageHalfRowWide(uint16_t *values, size_t count)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(65535.0f);
    size_t i = 0;
    // Sixteen values per round, because the pack below joins two groups of eight. The unaligned
    // loads and stores put no demand on where a row starts.
    for (; i + 16 <= count; i += 16) {
        __m256i levels[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + i + 8 * half));
            // The operand order matters: the maximum returns its second operand when one is NaN,
            // so zero has to come second.
            const __m256 value = _mm256_min_ps(_mm256_max_ps(_mm256_cvtph_ps(packed), zero), one);
            levels[half] = _mm256_cvtps_epi32(_mm256_mul_ps(value, scale));
        }
        // The pack works within each 128-bit lane: put the lanes back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(levels[0], levels[1]), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(values + i), packed);
    }
    // Handles the rest of the row: of 40 values, 32 go through the loop and 8 through the table.
    clImageHalfRowByTable(values + i, count - i);
}
#endif

// Turns a row of half floats into 16-bit levels in place.
void clImageHalfRowToLevels(uint16_t *values, size_t count)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The wide version is compiled for instructions that the processor may lack, so it must not be
    // called without this test. The answer is kept, as it cannot change while the program runs.
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c");
    if (wide) {
        clImageHalfRowWide(values, count);
        return;
    }
#endif
    clImageHalfRowByTable(values, count);
}

} // namespace

// Stores the description without creating any OpenCL memory, so an image that is never used costs
// nothing on the device.
CLImage::CLImage(CLContext *context, CLProgramManager *programs, QSize size, int channelOrder, int channelType,
                 int hostAccess, int kernelAccess)
    : m_context(context)
    , m_programs(programs)
    , m_size(size)
    , m_channelType(channelType)
    , m_channelOrder(channelOrder)
    , m_hostAccess(hostAccess)
    , m_kernelAccess(kernelAccess)
{
}

CLImage::~CLImage()
{
    release();
}

// Can be called repeatedly: an existing full-size image is kept with its pixels. A new one has
// undefined content.
bool CLImage::allocate()
{
    if (!m_levels.isEmpty()) {
        m_allocated = true;
        return true;
    }
    const cl_mem_flags flags = clKernelAccessFlags(m_kernelAccess) | clHostAccessFlags(m_hostAccess);
    // If the device lacks the wanted channel order for these flags, RGBA is used with the same
    // channel type. The real format can therefore differ from m_channelOrder, which is why later
    // code asks OpenCL for it.
    cl_image_format format{clChannelOrder(m_channelOrder), clChannelType(m_channelType)};
    if (m_context && !m_context->isImageFormatSupported(flags, format))
        format.image_channel_order = CL_RGBA;

    // Preset so that a missing context is reported with a fitting error code.
    cl_int status = CL_INVALID_CONTEXT;
    cl_mem image = m_context ? clImageCreate2D(m_context->context(), flags, format, m_size, &status) : nullptr;
    if (!image) {
        reportError(QStringLiteral("Could not allocate memory for source image: ") + CLContext::errorString(status));
        m_allocated = false;
        return false;
    }
    m_levels.append(image);
    m_allocated = true;
    return true;
}

// Returns a borrowed handle that stays owned by m_levels. Levels already built are handed out as
// they are, so code that changes level 0 has to drop the others first, as fill and copyFrom do.
cl_mem CLImage::image(int level)
{
    if (!allocate())
        return nullptr;
    if (level <= 0)
        return m_levels.first();
    if (level < m_levels.size())
        return m_levels.at(level);

    CLKernel *downsample = m_programs->loadProgram(QStringLiteral("kernels/CLImage"))
                               ->createKernel(QStringLiteral("DownsampleHalf"));
    // Read from the full-size image, since allocate may have replaced the channel order.
    cl_image_format format{};
    clGetImageInfo(m_levels.first(), CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    for (int k = m_levels.size(); k <= level; ++k) {
        // Sizes are rounded up, so a side never falls below 1: for 100 x 30 the levels are 50 x
        // 15, 25 x 8 and 13 x 4.
        const double factor = std::pow(0.5, k);
        const QSize levelSize(int(std::ceil(m_size.width() * factor)), int(std::ceil(m_size.height() * factor)));
        cl_int status = CL_SUCCESS;
        cl_mem levelImage = clImageCreate2D(m_context->context(), CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS, format,
                                            levelSize, &status);
        // The caller then gets the smallest level that exists, which is larger than the one asked
        // for but not null.
        if (!levelImage) {
            reportError(QStringLiteral("Could not create mip map level [%1]").arg(level));
            return m_levels.last();
        }
        m_levels.append(levelImage);
        // Each level is computed from the one before it, so the loop has to go upwards from the
        // first level that is not yet there.
        downsample->setArg(0, levelImage);
        downsample->setArg(1, m_levels.at(k - 1));
        downsample->run(levelSize);
    }
    return m_levels.at(level);
}

void CLImage::fill(const QColor &color)
{
    if (!allocate())
        return;
    releaseLevels();
    // OpenCL takes the fill colour as four floats in RGBA order for normalised and float images
    // and converts it to the image's format itself.
    const cl_float4 value{{float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())}};
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(m_size.width()), size_t(m_size.height()), 1};
    // The fill is queued without waiting. The context's queue runs in order, so later commands on
    // it see the filled image.
    const cl_int status =
        clEnqueueFillImage(m_context->commandQueue(), m_levels.first(), &value, origin, region, 0, nullptr, nullptr);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Could not fill the dest canvas. ") + CLContext::errorString(status));
}

void CLImage::copyFrom(CLImage &source)
{
    releaseLevels();
    if (!allocate())
        return;
    // This allocates the source if it has no memory yet. If that fails, the preset status below
    // leads to the error report.
    cl_mem sourceImage = source.image(0);
    cl_int status = CL_INVALID_MEM_OBJECT;
    cl_event event = nullptr;
    if (sourceImage) {
        const size_t origin[3] = {0, 0, 0};
        // Copies the overlap from the common origin: a 60 x 120 source into a 100 x 80 image gives
        // 60 x 80, and the remaining pixels keep their old content. OpenCL rejects the copy if the
        // two image formats differ.
        const size_t region[3] = {size_t(qMin(m_size.width(), source.size().width())),
                                  size_t(qMin(m_size.height(), source.size().height())), 1};
        status = clEnqueueCopyImage(m_context->commandQueue(), sourceImage, m_levels.first(), origin, origin, region,
                                    0, nullptr, &event);
    }
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Error enqueueing copy: ") + CLContext::errorString(status));
        return;
    }
    // After this wait the source can be changed or released without affecting the copy.
    status = clWaitForEvents(1, &event);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Error copying image: ") + CLContext::errorString(status));
    clReleaseEvent(event);
}

FIBITMAP *CLImage::readBack()
{
    if (!m_context || !m_context->context() || !m_allocated)
        return nullptr;

    // The transfer image holds exactly the bitmap's pixel layout, so the rows are read as they are.
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    int bitsPerPixel = 32;
    // FreeImage keeps 32-bit pixels as blue, green, red, alpha on little-endian machines, hence
    // BGRA as the first choice.
    cl_image_format transfer{CL_BGRA, CL_UNORM_INT8};
    bool swapRedBlue = false;
    // Half floats share the 16-bit bitmap, so values outside 0..1 are clamped. Images of type
    // CLChannelType_Float keep their range.
    if (m_channelType == CLChannelType_UNorm16 || m_channelType == CLChannelType_Half) {
        type = FIT_RGBA16;
        bitsPerPixel = 64;
        transfer = {CL_RGBA, CL_UNORM_INT16};
    } else if (m_channelType == CLChannelType_Float) {
        type = FIT_RGBAF;
        bitsPerPixel = 128;
        transfer = {CL_RGBA, CL_FLOAT};
    } else if (!m_context->isImageFormatSupported(CL_MEM_WRITE_ONLY, transfer)) {
        // The kernel then writes red first, and the loop at the end exchanges red and blue on the
        // host.
        transfer.image_channel_order = CL_RGBA;
        swapRedBlue = true;
    }

    FIBITMAP *bitmap = FreeImage_AllocateT(type, m_size.width(), m_size.height(), bitsPerPixel);
    if (!bitmap) {
        reportError(QStringLiteral("Could not allocate a bitmap of %1x%2").arg(m_size.width()).arg(m_size.height()));
        return nullptr;
    }
    // A false result leaves the bitmap allocated, and the kernel path below fills it instead.
    if (readDirectly(bitmap))
        return bitmap;
    CLKernel *copy = m_programs->loadProgram(QStringLiteral("kernels/CLImage"))->createKernel(QStringLiteral("Copy"));
    if (!copy->kernel()) {
        LOG_DEBUG("opencl") << QStringLiteral("Couldn't create kernel");
        FreeImage_Unload(bitmap);
        return nullptr;
    }

    // The transfer image lives in the bitmap's own pixels where the driver allows it: a device that
    // shares host memory then writes the result in place, without a second image and a copy.
    const size_t pitch = size_t(FreeImage_GetPitch(bitmap));
    cl_image_desc descriptor{};
    descriptor.image_type = CL_MEM_OBJECT_IMAGE2D;
    descriptor.image_width = size_t(m_size.width());
    descriptor.image_height = size_t(m_size.height());
    descriptor.image_depth = 1;
    descriptor.image_array_size = 1;
    // A row pitch may be given only together with a host pointer, so the fallback through
    // clImageCreate2D leaves it out.
    descriptor.image_row_pitch = pitch;
    cl_int status = CL_SUCCESS;
    cl_mem target = clCreateImage(m_context->context(), CL_MEM_WRITE_ONLY | CL_MEM_HOST_READ_ONLY | CL_MEM_USE_HOST_PTR,
                                  &transfer, &descriptor, FreeImage_GetBits(bitmap), &status);
    // The driver may refuse the bitmap's memory, for instance over its alignment. This is not an
    // error yet: a separate image is tried, and the pixels are then read back explicitly.
    const bool inPlace = target != nullptr;
    if (!inPlace)
        target = clImageCreate2D(m_context->context(), CL_MEM_WRITE_ONLY | CL_MEM_HOST_READ_ONLY, transfer, m_size,
                                 &status);
    if (!target) {
        reportError(QStringLiteral("Could not allocate memory for source image: ") + CLContext::errorString(status));
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    copy->setArg(0, m_levels.first());
    copy->setArg(1, target);
    copy->run(m_size);

    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(m_size.width()), size_t(m_size.height()), 1};
    if (inPlace) {
        // Mapping brings the device's result into the host pixels; unmapping a read map copies nothing.
        size_t mappedPitch = 0;
        void *mapped = clEnqueueMapImage(m_context->commandQueue(), target, CL_TRUE, CL_MAP_READ, origin, region,
                                         &mappedPitch, nullptr, 0, nullptr, nullptr, &status);
        if (mapped)
            status = clEnqueueUnmapMemObject(m_context->commandQueue(), target, mapped, 0, nullptr, nullptr);
        // The unmap is only queued, so the queue is drained before the target is released and the
        // bitmap handed out. If mapping failed, status already holds its error and this is
        // skipped.
        if (status == CL_SUCCESS)
            status = clFinish(m_context->commandQueue());
        if (status != CL_SUCCESS)
            reportError(QStringLiteral("Could not clEnqueueMapImage: ") + CLContext::errorString(status));
    } else {
        // The blocking read also waits for the kernel queued before it, and the bitmap's pitch
        // makes the rows land where FreeImage expects them.
        status = clEnqueueReadImage(m_context->commandQueue(), target, CL_TRUE, origin, region, pitch, 0,
                                    FreeImage_GetBits(bitmap), 0, nullptr, nullptr);
        if (status != CL_SUCCESS)
            reportError(QStringLiteral("Could not clEnqueueReadImage: ") + CLContext::errorString(status));
    }
    // Released before the bitmap can be unloaded, because an in-place target uses the bitmap's
    // pixels as its storage.
    clReleaseMemObject(target);
    if (status != CL_SUCCESS) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }

    if (swapRedBlue) {
        for (int y = 0; y < m_size.height(); ++y) {
            BYTE *pixel = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < m_size.width(); ++x, pixel += 4)
                std::swap(pixel[0], pixel[2]);
        }
    }
    return bitmap;
}

// Expects tightly packed RGBA half floats: 100 x 50 pixels need 400 x 50 x 2 = 40000 bytes. An
// empty size, another byte count or a failed allocation gives null. The caller owns the bitmap.
FIBITMAP *CLImage::halfTexelsToBitmap(const QByteArray &texels, QSize size)
{
    // A negative width is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const size_t rowValues = size_t(qMax(0, size.width())) * 4;
    if (size.isEmpty() || size_t(texels.size()) != rowValues * size_t(size.height()) * sizeof(uint16_t))
        return nullptr;
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGBA16, size.width(), size.height(), 64);
    if (!bitmap)
        return nullptr;
    // Copied row by row so that the bitmap's own row layout is respected, then converted in place.
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<uint16_t *>(FreeImage_GetScanLine(bitmap, y));
        std::memcpy(row, texels.constData() + size_t(y) * rowValues * sizeof(uint16_t), rowValues * sizeof(uint16_t));
        clImageHalfRowToLevels(row, rowValues);
    }
    return bitmap;
}

bool CLImage::readDirectly(FIBITMAP *bitmap)
{
    // RGBA half floats and 16-bit levels have the 16-bit bitmap's layout: the rows are read into it
    // as they are, and half floats become levels on the host, without a pass over the device.
    if (m_hostAccess != CLHostAccess_Read && m_hostAccess != CLHostAccess_ReadWrite)
        return false;
    // Asks OpenCL for the stored format, as allocate may have substituted RGBA for the order in
    // m_channelOrder.
    cl_image_format format{};
    if (clGetImageInfo(m_levels.first(), CL_IMAGE_FORMAT, sizeof(format), &format, nullptr) != CL_SUCCESS
        || format.image_channel_order != CL_RGBA
        || (format.image_channel_data_type != CL_HALF_FLOAT && format.image_channel_data_type != CL_UNORM_INT16))
        return false;
    const size_t pitch = size_t(FreeImage_GetPitch(bitmap));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(m_size.width()), size_t(m_size.height()), 1};
    // A failed read is not reported here, since readBack can still get the pixels through the
    // kernel.
    if (clEnqueueReadImage(m_context->commandQueue(), m_levels.first(), CL_TRUE, origin, region, pitch, 0,
                           FreeImage_GetBits(bitmap), 0, nullptr, nullptr)
        != CL_SUCCESS)
        return false;
    if (format.image_channel_data_type == CL_HALF_FLOAT) {
        for (int y = 0; y < m_size.height(); ++y)
            clImageHalfRowToLevels(reinterpret_cast<uint16_t *>(FreeImage_GetScanLine(bitmap, y)),
                                    size_t(m_size.width()) * 4);
    }
    return true;
}

// Keeps the full-size image and does nothing when there is none. OpenCL defers the deletion until
// queued commands that use a level have finished.
void CLImage::releaseLevels()
{
    while (m_levels.size() > 1)
        clReleaseMemObject(m_levels.takeLast());
}

// Clearing the flag makes readBack return null from here on, until allocate creates the image
// anew.
void CLImage::release()
{
    while (!m_levels.isEmpty())
        clReleaseMemObject(m_levels.takeLast());
    m_allocated = false;
}

// Adds up the levels that exist now, so the result grows as image builds more of them. A level
// whose size query fails counts as 0.
qint64 CLImage::byteSize() const
{
    qint64 total = 0;
    for (cl_mem level : m_levels) {
        size_t size = 0;
        if (clGetMemObjectInfo(level, CL_MEM_SIZE, sizeof(size), &size, nullptr) == CL_SUCCESS)
            total += qint64(size);
    }
    return total;
}

// The text waits on the context until takeMessages collects it. Without a context it is dropped.
void CLImage::reportError(const QString &message)
{
    if (m_context)
        m_context->addMessage(QStringLiteral("CLImage: ") + message);
}
