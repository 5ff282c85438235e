/*
 * Keeps a cube-shaped colour table in a 3D device image that is created on first use and filled
 * from a float table converted to half floats. Both asking for the image and uploading create it
 * when missing, so no separate call is needed first. An upload returns only after the wait for its
 * write. Errors go to the context's messages.
 */
#include "render/opencl/CLLUT.h"

#include "project/ColorLut.h"
#include "render/opencl/CLContext.h"

#include <QFloat16>

#include <vector>

CLLUT::CLLUT(CLContext *context, int gridSize)
    : m_context(context)
    , m_gridSize(gridSize)
{
}

CLLUT::~CLLUT()
{
    release();
}

// Does nothing when the image exists, so repeated calls are cheap; after a failure the image stays
// null and the next call tries again.
void CLLUT::create()
{
    if (m_image || !m_context)
        return;
    // Half floats keep a table's values within the error of its trilinear interpolation.
    const cl_image_format format{CL_RGBA, CL_HALF_FLOAT};
    cl_image_desc descriptor{};
    descriptor.image_type = CL_MEM_OBJECT_IMAGE3D;
    descriptor.image_width = size_t(m_gridSize);
    descriptor.image_height = size_t(m_gridSize);
    descriptor.image_depth = size_t(m_gridSize);
    descriptor.image_array_size = 1;
    cl_int status = CL_SUCCESS;
    // Kernels may only read the image and the host may only write it, so reading the table back
    // through the host is not allowed.
    m_image = clCreateImage(m_context->context(), CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY, &format, &descriptor,
                            nullptr, &status);
    if (!m_image)
        reportError(QStringLiteral("Could not allocate memory for source image: ") + CLContext::errorString(status));
}

cl_mem CLLUT::image()
{
    create();
    return m_image;
}

void CLLUT::upload(const ColorManagement::ColorLut &table)
{
    create();
    if (!m_image || table.size != m_gridSize)
        return;
    const size_t entries = size_t(m_gridSize) * size_t(m_gridSize) * size_t(m_gridSize);
    // A table whose data does not fill the grid would be read past its end.
    if (table.data.size() < entries * 4) {
        reportError(QStringLiteral("Could not enqueue upload ColorLUT to OpenCL: ") +
                    CLContext::errorString(CL_INVALID_VALUE));
        return;
    }
    // Four channels per entry: a grid of 64 has 262144 entries, so 1048576 halves or 2 MiB.
    std::vector<qfloat16> halves(entries * 4);
    qFloatToFloat16(halves.data(), table.data.data(), qsizetype(halves.size()));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(m_gridSize), size_t(m_gridSize), size_t(m_gridSize)};
    cl_event event = nullptr;
    // The write does not block, so OpenCL may still read from halves after the call returns; the
    // wait below keeps the vector alive until then. Pitches of 0 mean tightly packed rows and
    // slices.
    cl_int status = clEnqueueWriteImage(m_context->commandQueue(), m_image, CL_FALSE, origin, region, 0, 0,
                                        halves.data(), 0, nullptr, &event);
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Could not enqueue upload ColorLUT to OpenCL: ") + CLContext::errorString(status));
        return;
    }
    status = clWaitForEvents(1, &event);
    clReleaseEvent(event);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Could not upload ColorLUT to OpenCL: ") + CLContext::errorString(status));
}

void CLLUT::release()
{
    if (m_image)
        clReleaseMemObject(m_image);
    // Cleared so that a second release does nothing and the next image() or upload() creates a new
    // image, whose content has to be uploaded again.
    m_image = nullptr;
}

// Asks the driver for the size it reports; 0 without an image or when the query fails.
qint64 CLLUT::byteSize() const
{
    size_t size = 0;
    if (!m_image || clGetMemObjectInfo(m_image, CL_MEM_SIZE, sizeof(size), &size, nullptr) != CL_SUCCESS)
        return 0;
    return qint64(size);
}

void CLLUT::reportError(const QString &message)
{
    if (m_context)
        m_context->addMessage(QStringLiteral("CLLUT: ") + message);
}
