/*
 * Gives device tests an OpenGL context with an OpenCL context on it, moves float pixels between
 * host memory and device images, and converts between float and half on the CPU. The constructor
 * sets the program cache directory first and then builds surface, GL context, CL context and
 * program manager, each needing the one before. The two image transfers go through a buffer and a
 * kernel, so they need that whole chain.
 */
#include "tests/render/opencl/CLTestEnvironment.h"

#include "app/Settings.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "tests/support/TestSupport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtTest/QTest>

#include <cmath>
#include <cstring>

CLTestEnvironment::CLTestEnvironment()
{
    useProgramCache(sharedProgramCache());
    surface.create();
    gl.create();
    gl.makeCurrent(&surface);
    cl = std::make_unique<CLContext>(&gl);
    programs = std::make_unique<CLProgramManager>(cl.get());
}

CLTestEnvironment::~CLTestEnvironment()
{
    // The manager was built on the raw CLContext pointer, so it goes first, and both go while the
    // GL context is still current.
    programs.reset();
    cl.reset();
    gl.doneCurrent();
}

QString CLTestEnvironment::sharedProgramCache()
{
    // Under CTest the test root is <build>/test-home/<test>; a test started by hand without one keeps
    // its programs in its own temporary root instead of beside whatever folder it was started in.
    if (qEnvironmentVariableIsEmpty("BRELVO_TEST_ROOT"))
        return TestSupport::testRoot() + QStringLiteral("/program-cache/");
    // Two steps up lead from <build>/test-home/<test> to <build>.
    QDir build(TestSupport::testRoot());
    build.cdUp();
    build.cdUp();
    return build.absolutePath() + QStringLiteral("/program-cache/");
}

void CLTestEnvironment::useProgramCache(const QString &directory)
{
    QDir().mkpath(directory);
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"), directory, App::Override);
}

QString CLTestEnvironment::slowBuilder()
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/slow-builder");
    QFile script(path);
    // The script names its marker files after $0, so they appear beside it. A failure here is only
    // logged and the path is returned all the same.
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        script.write("#!/bin/sh\ntouch \"$0.started\"\nsleep 30\ntouch \"$0.finished\"\n") < 0)
        qWarning() << "Cannot write the slow builder" << path << script.errorString();
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A marker left by an earlier run would pass for one of the next run.
    QFile::remove(path + QStringLiteral(".started"));
    QFile::remove(path + QStringLiteral(".finished"));
    return path;
}

void CLTestEnvironment::writeImage(cl_mem image, QSize size, const QVector<float> &rgba)
{
    CLBuffer buffer(cl.get(), 0, CLHostAccess_Write, CLKernelAccess_Read);
    buffer.upload(rgba.constData(), size_t(rgba.size()) * sizeof(float));
    CLKernel *kernel = programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("BufferToImage"));
    kernel->setArg(0, buffer.buffer());
    kernel->setArg(1, image);
    kernel->setArg(2, size);
    kernel->run(size);
    // Waits for the kernel, because the buffer it reads from ends with this function.
    clFinish(cl->commandQueue());
}

QVector<float> CLTestEnvironment::readImage(cl_mem image, QSize size)
{
    QVector<float> pixels(size.width() * size.height() * 4);
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(cl->context(), CL_MEM_WRITE_ONLY, size_t(pixels.size()) * sizeof(float), nullptr,
                                   &status);
    CLKernel *kernel = programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("ImageToBuffer"));
    kernel->setArg(0, image);
    kernel->setArg(1, buffer);
    kernel->setArg(2, size);
    kernel->run(size);
    // The blocking read returns once the floats are in pixels, so the buffer can be released
    // straight after.
    clEnqueueReadBuffer(cl->commandQueue(), buffer, CL_TRUE, 0, size_t(pixels.size()) * sizeof(float), pixels.data(), 0,
                        nullptr, nullptr);
    clReleaseMemObject(buffer);
    return pixels;
}

namespace CLTestHalf {

// Rounds to nearest, ties to even. 1.0f has exponent 127 - 127 + 15 = 15 and mantissa 0, which
// gives 0x3c00.
uint16_t fromFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const int exponent = int((bits >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = bits & 0x7fffffu;
    // Must precede the overflow test, which would turn a NaN into infinity.
    if (((bits >> 23) & 0xff) == 0xff)
        return uint16_t(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    if (exponent >= 31)
        return uint16_t(sign | 0x7c00u);
    if (exponent <= 0) {
        // Below 2^-25, half the smallest subnormal, only the sign is left.
        if (exponent < -10)
            return sign;
        // A subnormal half has no implied leading bit, so it is made explicit before shifting.
        // 2^-15 has exponent 0 and shift 14, giving 0x200.
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u)))
            ++half;
        return uint16_t(sign | half);
    }
    // 65520 gives 0x7bff with a remainder of exactly 0x1000; as 0x7bff is odd it rounds up to
    // 0x7c00, infinity.
    uint32_t half = (uint32_t(exponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half; // may carry into the exponent, which is the correct rounding
    return uint16_t(sign | half);
}

float toFloat(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa + 1024), exponent - 25);
    // Negating at the end also turns 0x8000 into -0.
    return (half & 0x8000) ? -value : value;
}

} // namespace CLTestHalf
