// Upload, one compute-bound kernel pass and read-back of a float RGBA image on the OpenCL device,
// beside the bandwidth time of copying the same bytes and the same per-pixel work in a plain
// single-threaded C++ loop; and the host program's first build in this process beside a load from
// the binary cache.

#include "app/Settings.h"
#include "bench/BenchSupport.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLProgramManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <CL/cl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The range check drops work items beyond dst, which can occur only when the global size exceeds
// the image. Gamma goes to xyz alone, so w stays linear. firstFloat reads a single value, so its
// launch adds next to no computing to a timing while still making the device use the buffer.
const char *benchKernelSource = R"CL(
__kernel void gainGamma(__read_only image2d_t src, __write_only image2d_t dst, float gain)
{
    const int2 pos = (int2)(get_global_id(0), get_global_id(1));
    if (pos.x >= get_image_width(dst) || pos.y >= get_image_height(dst))
        return;
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    float4 v = read_imagef(src, nearest, pos) * gain + 0.25f;
    v.xyz = pow(v.xyz, 1.0f / 2.2f);
    write_imagef(dst, pos, v);
}

__kernel void firstFloat(__global const float *data, __global float *out)
{
    out[0] = data[0];
}
)CL";

void cppGainGamma(const std::vector<float> &src, std::vector<float> &dst, float gain)
{
    for (size_t i = 0; i < src.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            dst[i + c] = std::pow(src[i + c] * gain + 0.25f, 1.0f / 2.2f);
        dst[i + 3] = src[i + 3] * gain + 0.25f;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tallux"));
    QCoreApplication::setApplicationName(QStringLiteral("Brelvo Pro Bench"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    // A fresh compiler cache, so the first build of each program is really cold.
    QTemporaryDir compilerCache;
    // PoCL takes its kernel cache folder from this variable, so it has to be set before CLContext
    // opens the device.
    qputenv("POCL_CACHE_DIR", QFile::encodeName(compilerCache.path()));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Both sizes must be given: the program name is argument 0, so a lone width leaves the count
    // at 2 and the default 4000 x 3000 applies.
    const int width = args.size() > 2 ? args.at(1).toInt() : 4000;
    const int height = args.size() > 2 ? args.at(2).toInt() : 3000;

    // An offscreen surface lets the OpenGL context become current without a window. That happens
    // before CLContext is constructed, because it is built on this context.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    if (!gl.create() || !gl.makeCurrent(&surface)) {
        std::fprintf(stderr, "No OpenGL context (is DISPLAY set?)\n");
        return 1;
    }
    CLContext cl(&gl);
    if (cl.hasError()) {
        std::fprintf(stderr, "OpenCL: %s\n", qPrintable(cl.errorText()));
        return 1;
    }
    std::printf("device: %s\nimage: %d x %d float RGBA (%.1f MB)\n",
                qPrintable(CLContext::deviceInfoString(cl.device(), CL_DEVICE_NAME)), width, height,
                width * double(height) * 16 / 1e6);

    // The cast comes first so that the whole product is computed in size_t; 30000 x 30000 x 4
    // would not fit an int. The default size gives 48,000,000 floats, or 192 MB.
    const size_t floats = size_t(width) * height * 4;
    std::vector<float> source(floats), target(floats);
    // Values run from 0 to 976/977, so the base of the power is never negative. As 977 is no
    // multiple of 4, the channels do not settle into a constant colour.
    for (size_t i = 0; i < floats; ++i)
        source[i] = float(i % 977) / 977.0f;

    // Every transfer ratio in the table divides by a time derived from this measurement, so
    // without it the run ends here.
    const BenchSupport::Bandwidth bandwidth = BenchSupport::measureBandwidth(cl.device());
    if (!bandwidth.measured())
        return 1;
    // Each transfer below reads the image's bytes once and writes them once.
    const double copyMs = bandwidth.millisecondsFor(2.0 * double(floats * sizeof(float)));
    QElapsedTimer timer;
    timer.start();
    // Uses the same gain as the kernel below. The vector constructor has already written target,
    // so the loop does not pay for its first page faults.
    cppGainGamma(source, target, 0.8f);
    const double cppMs = BenchSupport::milliseconds(timer);

    cl_int error = CL_SUCCESS;
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    // Zeroing matters: with no host pointer, OpenCL requires the pitches to be 0, and the mip
    // level and sample counts must be 0 as well.
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = size_t(width);
    description.image_height = size_t(height);
    cl_mem input = clCreateImage(cl.context(), CL_MEM_READ_ONLY, &format, &description, nullptr, &error);
    cl_mem output = clCreateImage(cl.context(), CL_MEM_WRITE_ONLY, &format, &description, nullptr, &error);
    cl_program program = clCreateProgramWithSource(cl.context(), 1, &benchKernelSource, nullptr, &error);
    const cl_device_id device = cl.device();
    // The build is tried only when both images exist, and without a callback it returns once it is
    // finished. An image size the device cannot hold ends up here too.
    if (!input || !output || clBuildProgram(program, 1, &device, "-cl-std=CL1.2", nullptr, nullptr) != CL_SUCCESS) {
        std::fprintf(stderr, "Could not set up the benchmark kernel\n");
        return 1;
    }
    cl_kernel kernel = clCreateKernel(program, "gainGamma", &error);
    const float gain = 0.8f;
    // The arguments are copied into the kernel and stay set, so the discarded launch and the three
    // timed ones share them.
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &input);
    clSetKernelArg(kernel, 1, sizeof(cl_mem), &output);
    clSetKernelArg(kernel, 2, sizeof(float), &gain);
    const size_t origin[3] = {0, 0, 0};
    // A 2D image needs a depth of 1 here and a third origin of 0.
    const size_t region[3] = {size_t(width), size_t(height), 1};
    const size_t global[2] = {size_t(width), size_t(height)};
    cl_command_queue queue = cl.commandQueue();

    timer.restart();
    // The blocking flag makes the call return only when source has been read, so the timer covers
    // the transfer. Pitch 0 means tightly packed rows, 64,000 bytes at a width of 4000.
    clEnqueueWriteImage(queue, input, CL_TRUE, origin, region, 0, 0, source.data(), 0, nullptr, nullptr);
    const double uploadMs = BenchSupport::milliseconds(timer);
    // The first launch per size pays for JIT and page faults: discard it.
    clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
    // Waits out the discarded launch, which would otherwise run on into the first timed one.
    clFinish(queue);
    // Starts above any real time so that the first repeat replaces it; the smallest of the three
    // is the one least disturbed by other load.
    double passMs = 1e30;
    for (int repeat = 0; repeat < 3; ++repeat) {
        timer.restart();
        clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        // Enqueueing returns before the kernel has run, so the time is read only after the queue
        // is empty.
        clFinish(queue);
        passMs = std::min(passMs, BenchSupport::milliseconds(timer));
    }
    timer.restart();
    clEnqueueReadImage(queue, output, CL_TRUE, origin, region, 0, 0, target.data(), 0, nullptr, nullptr);
    const double readMs = BenchSupport::milliseconds(timer);

    // The decoded-file path (CLMemoryManager::upload): the same bytes into a fresh buffer, as
    // every new file gets one, until a kernel has read them (a driver may copy at first use).
    // Once from bytes at a 16-byte boundary, as decoded bitmaps lie, once from bytes at the
    // device's base alignment; a device working in host memory uses both in place.
    const size_t bytes = floats * sizeof(float);
    const int alignment = std::max(64, cl.baseAddressAlignment());
    // Rounds down to whole alignment units and adds two, one for a remainder and one for the
    // shifted start below. With 192,000,000 bytes and an alignment of 128 the block has
    // 192,000,256 bytes, and the shifted copy ends at 192,000,112. The result is also a multiple
    // of the alignment, as aligned_alloc expects.
    const size_t blockBytes = (bytes / size_t(alignment) + 2) * size_t(alignment);
    std::shared_ptr<char> aligned(static_cast<char *>(std::aligned_alloc(size_t(alignment), blockBytes)), std::free);
    // Touches every page now, so that page faults do not count towards the first upload.
    std::memset(aligned.get(), 0, blockBytes);
    // With an alignment of 64 this is offset 48: a multiple of 16 but not of 64.
    const char *unaligned = aligned.get() + alignment - 16;
    // Read from the aligned start, the block holds the same data shifted by this offset. That does
    // not matter, as the value firstFloat writes is never checked.
    std::memcpy(const_cast<char *>(unaligned), source.data(), bytes);
    cl_kernel firstFloat = clCreateKernel(program, "firstFloat", &error);
    cl_mem firstOut = clCreateBuffer(cl.context(), CL_MEM_WRITE_ONLY, sizeof(float), nullptr, &error);
    // The buffer is constructed before the watch starts and destroyed after the time has been
    // taken, so neither is counted. The shared block is passed along with the data pointer, which
    // may point inside it.
    const auto timedUpload = [&](const char *data) {
        CLBuffer buffer(&cl, bytes, CLHostAccess_Write, CLKernelAccess_Read);
        QElapsedTimer watch;
        watch.start();
        buffer.uploadShared(aligned, data, bytes);
        cl_mem handle = buffer.buffer();
        clSetKernelArg(firstFloat, 0, sizeof(cl_mem), &handle);
        clSetKernelArg(firstFloat, 1, sizeof(cl_mem), &firstOut);
        const size_t one = 1;
        clEnqueueNDRangeKernel(queue, firstFloat, 1, nullptr, &one, nullptr, 0, nullptr, nullptr);
        clFinish(queue);
        return BenchSupport::milliseconds(watch);
    };
    double unalignedMs = 1e30;
    double alignedMs = 1e30;
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The two kinds take turns, so a slow spell on the machine is less likely to hit just one
        // of them.
        unalignedMs = std::min(unalignedMs, timedUpload(unaligned));
        alignedMs = std::min(alignedMs, timedUpload(aligned.get()));
    }
    // The same bytes written into a fresh buffer by the driver alone, for comparison.
    double driverWriteMs = 1e30;
    for (int repeat = 0; repeat < 3; ++repeat) {
        // A new buffer each round keeps first-use costs in every sample. Creating it is not timed,
        // and no kernel launch is included, unlike in timedUpload.
        cl_mem plain = clCreateBuffer(cl.context(), CL_MEM_READ_ONLY, bytes, nullptr, &error);
        timer.restart();
        clEnqueueWriteBuffer(queue, plain, CL_TRUE, 0, bytes, source.data(), 0, nullptr, nullptr);
        driverWriteMs = std::min(driverWriteMs, BenchSupport::milliseconds(timer));
        clReleaseMemObject(plain);
    }
    clReleaseMemObject(firstOut);
    clReleaseKernel(firstFloat);

    std::printf("\n");
    BenchSupport::printBandwidth(bandwidth);
    std::printf("%-34s %10s %12s\n", "step", "ms", "vs reference");
    std::printf("%-34s %10.1f %12s\n", "bandwidth time (reference)", copyMs, "1.00x");
    std::printf("%-34s %10.1f %11.2fx\n", "image write to device", uploadMs, uploadMs / copyMs);
    std::printf("%-34s %10.1f %11.2fx\n", "buffer write, driver (best of 3)", driverWriteMs, driverWriteMs / copyMs);
    std::printf("%-34s %10.1f %11.2fx\n", "upload, 16-byte aligned (best of 3)", unalignedMs, unalignedMs / copyMs);
    std::printf("%-34s %10.1f %11.2fx   (%s)\n", "upload, base-aligned (best of 3)", alignedMs, alignedMs / copyMs,
                cl.sharesHostMemory() ? "host memory used in place" : "copied: the device has its own memory");
    std::printf("%-34s %10.1f %11.2fx\n", "read back from device", readMs, readMs / copyMs);
    std::printf("%-34s %10.1f %12s\n", "C++ loop, 1 thread (reference)", cppMs, "1.00x");
    // This ratio is the other way up from the transfer rows: 600 ms in C++ and 20 ms on the device
    // print 30.00x faster.
    std::printf("%-34s %10.1f %11.2fx faster\n", "kernel pass (best of 3)", passMs, cppMs / passMs);

    QTemporaryDir cacheDir;
    // Has to come before the first CLProgramManager below, so that the first load of each program
    // finds an empty cache folder.
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"), cacheDir.path() + QLatin1Char('/'),
                                       App::Override);
    std::printf("\n%-34s %10s %10s %9s\n", "host program", "cold ms", "cached ms", "speed-up");
    const QStringList programFiles = QDir(QStringLiteral(":/kernels")).entryList({QStringLiteral("*.cl")}, QDir::Files);
    for (const QString &file : programFiles) {
        const QString name = QStringLiteral("kernels/") + QFileInfo(file).completeBaseName();
        timer.restart();
        {
            // Each load gets a manager of its own, so the second cannot reuse a program object
            // held by the first. The scope closes before the timer is read, so destroying the
            // manager is part of both times.
            CLProgramManager programs(&cl);
            programs.loadProgram(name);
        }
        const double coldMs = BenchSupport::milliseconds(timer);
        timer.restart();
        {
            CLProgramManager programs(&cl);
            programs.loadProgram(name);
        }
        const double cachedMs = BenchSupport::milliseconds(timer);
        std::printf("%-34s %10.1f %10.1f %8.1fx\n", qPrintable(name), coldMs, cachedMs, coldMs / cachedMs);
    }

    // Released by hand while cl is still alive; its destructor runs only when main returns.
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseMemObject(input);
    clReleaseMemObject(output);
    return 0;
}
