// The program builder: builds one OpenCL program for the device the program renders on and writes
// it into the program binary cache. The program starts it with a build request on its standard
// input (CLProgramBuildRequest); it exits with status 0 once the cache file is written, and else
// says why on its standard error. On success its standard output tells how long compiling the
// program took and how long loading the written binary back took: "compile <s> load <s>".
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramBuildRequest.h"
#include "render/opencl/CLProgramCacheFile.h"

#include <CL/cl.h>

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

cl_device_id programBuilderDevice(const QByteArray &deviceKey)
{
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0)
        return nullptr;
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms) {
        cl_uint deviceCount = 0;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount) != CL_SUCCESS || deviceCount == 0)
            continue;
        std::vector<cl_device_id> devices(deviceCount);
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, deviceCount, devices.data(), nullptr);
        for (cl_device_id device : devices) {
            if (CLProgram::deviceKey(device) == deviceKey)
                return device;
        }
    }
    return nullptr;
}

double programBuilderSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int programBuilderFail(const char *what, const QByteArray &detail = QByteArray())
{
    std::fprintf(stderr, "%s%s%s\n", what, detail.isEmpty() ? "" : ": ", detail.constData());
    return 1;
}

} // namespace

int main()
{
    // A build for the cache is background work: the program and its renders come first.
    setpriority(PRIO_PROCESS, 0, 10);

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return programBuilderFail("no request: standard input cannot be read");
    CLProgramBuildRequest request;
    if (!CLProgramBuildRequest::fromBytes(input.readAll(), &request))
        return programBuilderFail("the request on standard input is not whole");
    const cl_device_id device = programBuilderDevice(request.deviceKey);
    if (!device)
        return programBuilderFail("no OpenCL device", request.deviceKey);

    cl_int status = CL_SUCCESS;
    const cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (!context)
        return programBuilderFail("no OpenCL context", QByteArray::number(status));
    std::vector<const char *> strings;
    for (const QByteArray &source : qAsConst(request.sources))
        strings.push_back(source.constData());
    const auto compileStart = std::chrono::steady_clock::now();
    const cl_program program =
        clCreateProgramWithSource(context, cl_uint(strings.size()), strings.data(), nullptr, &status);
    if (!program)
        return programBuilderFail("the program cannot be created", QByteArray::number(status));
    if (clBuildProgram(program, 1, &device, request.options.constData(), nullptr, nullptr) != CL_SUCCESS)
        return programBuilderFail("the program does not build", CLProgram::buildLog(program, device).trimmed());
    const double compileSeconds = programBuilderSecondsSince(compileStart);

    const QByteArray binary = CLProgram::binaryOf(program, &status);
    if (binary.isEmpty())
        return programBuilderFail("no program binary", QByteArray::number(status));
    QString failure;
    if (!CLProgramCacheFile::write(request.cacheFilePath, binary, &failure))
        return programBuilderFail("the cache file cannot be written", failure.toLocal8Bit());
    const auto loadStart = std::chrono::steady_clock::now();
    const cl_program loaded = CLProgram::programFromBinary(context, device, binary, request.options.constData(), &status);
    if (!loaded)
        return programBuilderFail("the binary written does not load", QByteArray::number(status));
    clReleaseProgram(loaded);
    std::printf("compile %.6f load %.6f\n", compileSeconds, programBuilderSecondsSince(loadStart));
    clReleaseProgram(program);
    clReleaseContext(context);
    return 0;
}
