/*
 * Wraps one kernel handle: the typed setters convert Qt values to OpenCL ones and pass them
 * through one function that sets the argument, and run() enqueues the kernel with the arguments
 * set so far. Arguments stay set between runs, so only changed ones need setting again. Nothing
 * here waits for the kernel to finish, and failures go to the context's messages.
 */
#include "render/opencl/CLKernel.h"

#include "render/opencl/CLContext.h"

#include <QColor>
#include <QMatrix4x4>
#include <QSizeF>
#include <QVector2D>
#include <QVector4D>

// Takes over the caller's reference to the kernel handle; the destructor releases it.
CLKernel::CLKernel(const QString &name, cl_kernel kernel, CLContext *context)
    : m_context(context)
    , m_name(name)
    , m_kernel(kernel)
{
}

CLKernel::~CLKernel()
{
    if (m_kernel)
        clReleaseKernel(m_kernel);
}

void CLKernel::run(QSize globalSize, QPoint offset)
{
    const size_t localSize[2] = {8, 8};
    // A default QSize is -1 x -1; clamping keeps a negative side from becoming a huge unsigned
    // one.
    const size_t width = size_t(qMax(0, globalSize.width()));
    const size_t height = size_t(qMax(0, globalSize.height()));
    // A width of 1921 becomes (1921 + 7) / 8 * 8 = 1928, while 1080 is a multiple of 8 already and
    // stays. The kernel therefore also runs for up to 7 items past each edge.
    const size_t global[2] = {(width + 7) / 8 * 8, (height + 7) / 8 * 8};
    const size_t globalOffset[2] = {size_t(offset.x()), size_t(offset.y())};
    // Drivers of newer OpenCL versions accept an empty range, and some of them break on it.
    const cl_int status = width == 0 || height == 0
                              ? CL_INVALID_GLOBAL_WORK_SIZE
                              : clEnqueueNDRangeKernel(m_context ? m_context->commandQueue() : nullptr, m_kernel, 2,
                                                       globalOffset, global, localSize, 0, nullptr, nullptr);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Could not clEnqueueNDRangeKernel: ") + m_name + QLatin1Char(' ') +
                    CLContext::errorString(status));
}

void CLKernel::run(QSize globalSize)
{
    run(globalSize, QPoint(0, 0));
}

// OpenCL copies the bytes during the call, so the setters can pass the address of a local. The
// size has to match the argument the kernel declares, or the call fails and is reported. The
// separator closes the bracket of the message, as in "arg [3]: ".
void CLKernel::setArgBytes(cl_uint index, size_t size, const void *value, const char *separator)
{
    const cl_int status = clSetKernelArg(m_kernel, index, size, value);
    if (status != CL_SUCCESS)
        reportError(QStringLiteral("Cannot set kernel [") + m_name + QStringLiteral("] arg [") +
                    QString::number(index) + QLatin1String(separator) + CLContext::errorString(status));
}

void CLKernel::setArg(cl_uint index, int value)
{
    const cl_int v = value;
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, int a, int b)
{
    const cl_int2 v{{a, b}};
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, float value)
{
    const cl_float v = value;
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, cl_mem value)
{
    // A null handle reaches the kernel as a null buffer.
    setArgBytes(index, sizeof(cl_mem), value ? &value : nullptr, "]: ");
}

void CLKernel::setArg(cl_uint index, const QColor &value)
{
    const cl_float4 v{{float(value.redF()), float(value.greenF()), float(value.blueF()), float(value.alphaF())}};
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, const QMatrix4x4 &value)
{
    cl_float16 v;
    for (int row = 0; row < 4; ++row) {
        // Written row by row: the element in row 1, column 2 lands in s[6]. QMatrix4x4 stores its
        // data by columns, so copying its memory directly would hand the kernel the transposed
        // matrix.
        for (int column = 0; column < 4; ++column)
            v.s[row * 4 + column] = value(row, column);
    }
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, QSize value)
{
    const cl_int2 v{{value.width(), value.height()}};
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, const QSizeF &value)
{
    const cl_float2 v{{float(value.width()), float(value.height())}};
    setArgBytes(index, sizeof(v), &v, "]:");
}

void CLKernel::setArg(cl_uint index, const QVector2D &value)
{
    const cl_float2 v{{value.x(), value.y()}};
    setArgBytes(index, sizeof(v), &v, "]:");
}

void CLKernel::setArg(cl_uint index, const QVector4D &value)
{
    const cl_float4 v{{value.x(), value.y(), value.z(), value.w()}};
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::setArg(cl_uint index, bool value)
{
    // OpenCL C does not allow bool as a kernel argument, so the kernel has to declare an int.
    const cl_int v = value ? 1 : 0;
    setArgBytes(index, sizeof(v), &v, "]: ");
}

void CLKernel::reportError(const QString &message)
{
    if (m_context)
        m_context->addMessage(QStringLiteral("CLKernel: ") + message);
}
