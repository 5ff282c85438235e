/*
 * Collects facts about the processor, memory, operating system, OpenGL and OpenCL as plain strings
 * and numbers. Queries that depend on OpenGL run inside a temporary context and return a fallback
 * when none can be made; their OpenCL device is the one that goes with that context. The device
 * lists instead walk the OpenCL platforms directly and need no OpenGL. Failed OpenCL queries
 * become empty strings, zeros or empty lists, so a report carries on past them. To read several
 * graphics facts, graphicsFacts does it in one context, where the single functions create one per
 * call.
 */
#include "app/SystemInfo.h"

#include "render/opencl/CLContext.h"

#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QSysInfo>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Set only for x86, where the CPUID instruction exists. On other processors the vendor and
// description functions return null strings.
#define BRELVO_SYSTEMINFO_HAS_CPUID 1
#endif

namespace App {
namespace SystemInfo {

namespace {

// Runs the query with a temporary OpenGL context current on an offscreen surface; nothing is
// shared between calls.
template <typename Result, typename Query>
Result systemInfoWithGLContext(Result fallback, Query query)
{
    // The query must return plain data, as the context and everything tied to it are gone when
    // this function returns. On either early return the query has not run.
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return fallback;
    // Qt asks for offscreen surfaces to be created on the GUI thread, which makes that a condition
    // for every function that comes through here. The surface takes the format the context really
    // got, which may differ from the one requested, so that the two match.
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return fallback;
    Result result = query(context);
    // Leaves the thread with no current context. A caller that had its own context current has to
    // make it current again before further OpenGL calls.
    context.doneCurrent();
    return result;
}

QString systemInfoCurrentGLString(QOpenGLContext &context, GLenum name)
{
    // The driver owns the returned bytes and gives null on an error, so the text is copied into a
    // QString, and an error becomes a null string.
    const GLubyte *text = context.functions()->glGetString(name);
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

QString systemInfoGLString(GLenum name)
{
    return systemInfoWithGLContext(QString(), [name](QOpenGLContext &context) {
        return systemInfoCurrentGLString(context, name);
    });
}

// Widened with its sign, so a failure reads as all ones.
quint64 systemInfoCurrentMaxTextureSize(QOpenGLContext &context)
{
    // A failing glGetIntegerv leaves the variable as it was, so the starting value of -1 is what
    // marks the failure.
    GLint value = -1;
    context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    return quint64(qint64(value));
}

// The OpenCL device that drives the current OpenGL context; the handle outlives the CLContext.
cl_device_id systemInfoGLDevice(QOpenGLContext &context)
{
    const CLContext clContext(&context);
    return clContext.device();
}

QString systemInfoDeviceString(cl_device_id device, cl_device_info parameter)
{
    // The first call asks for the length, which includes the terminating zero, and the second
    // fills the buffer. Reading up to the first zero drops the terminator: a three-letter name
    // reports size 4 and gives a string of 3 characters.
    size_t size = 0;
    if (clGetDeviceInfo(device, parameter, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return QString();
    QByteArray value(int(size), '\0');
    if (clGetDeviceInfo(device, parameter, size, value.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromUtf8(value.constData());
}

QString systemInfoPlatformString(cl_platform_id platform, cl_platform_info parameter)
{
    // Same two-step reading as for devices, but through the platform call, since platform and
    // device parameters are separate sets.
    size_t size = 0;
    if (clGetPlatformInfo(platform, parameter, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return QString();
    QByteArray value(int(size), '\0');
    if (clGetPlatformInfo(platform, parameter, size, value.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromUtf8(value.constData());
}

// Value has to be the exact type OpenCL defines for the parameter: asking for a 64-bit value with
// a 32-bit type fails and yields 0. A result of 0 may therefore be a true zero or a failure, and
// for handle types it is a null handle.
template <typename Value>
Value systemInfoDeviceValue(cl_device_id device, cl_device_info parameter)
{
    Value value = 0;
    if (clGetDeviceInfo(device, parameter, sizeof(Value), &value, nullptr) != CL_SUCCESS)
        return 0;
    return value;
}

// A machine without OpenCL platforms gives an empty list, so callers' loops simply do not run. The
// position in the list becomes the first number of a device key.
std::vector<cl_platform_id> systemInfoPlatforms()
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        return {};
    std::vector<cl_platform_id> platforms(count);
    if (clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS)
        return {};
    return platforms;
}

std::vector<cl_device_id> systemInfoDevices(cl_platform_id platform, cl_device_type type)
{
    cl_uint count = 0;
    // OpenCL reports a platform that has no device of the wanted type as an error, so an error
    // here usually means "none" and turns into an empty list.
    if (clGetDeviceIDs(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0)
        return {};
    std::vector<cl_device_id> devices(count);
    if (clGetDeviceIDs(platform, type, count, devices.data(), nullptr) != CL_SUCCESS)
        return {};
    return devices;
}

// The devices the lists describe: the GPUs, or, on a machine without any, the processor and
// accelerator devices, of which the render engine then takes one.
cl_device_type systemInfoListedType(const std::vector<cl_platform_id> &platforms)
{
    // One GPU on any platform turns all lists to GPUs. If platform 0 has just a processor device
    // and platform 1 has a GPU, platform 0 then adds nothing to the list.
    for (cl_platform_id platform : platforms) {
        if (!systemInfoDevices(platform, CL_DEVICE_TYPE_GPU).empty())
            return CL_DEVICE_TYPE_GPU;
    }
    return CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_ACCELERATOR;
}

// Whether the render engine would accept the device when no GPU is there.
bool systemInfoRendersOn(cl_device_id device)
{
    // The survey holds this one device, so a chosen index of 0 means the engine's own selection
    // rule took it. Going through chooseDevice keeps the lists in step with that rule.
    CLDeviceSurvey survey;
    survey.platformsFound = true;
    survey.devices.append(CLContext::queryDeviceFacts(device));
    return CLContext::chooseDevice(survey).device == 0;
}

// The devices the lists describe, each with its key "<platform index>,<device index>".
std::vector<std::pair<QString, cl_device_id>> systemInfoListedDevices()
{
    std::vector<std::pair<QString, cl_device_id>> listed;
    const std::vector<cl_platform_id> platforms = systemInfoPlatforms();
    const cl_device_type type = systemInfoListedType(platforms);
    for (size_t p = 0; p < platforms.size(); ++p) {
        const std::vector<cl_device_id> devices = systemInfoDevices(platforms[p], type);
        // The index counts the devices before the check below, so a refused device leaves a gap
        // instead of shifting the others: if the first of two on platform 0 is refused, the second
        // keeps the key "0,1". GPUs are listed without that check.
        for (size_t d = 0; d < devices.size(); ++d) {
            if (type == CL_DEVICE_TYPE_GPU || systemInfoRendersOn(devices[d]))
                listed.emplace_back(QStringLiteral("%1,%2").arg(p).arg(d), devices[d]);
        }
    }
    return listed;
}

QString systemInfoTrueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Appends one line per fact, each from its own query, so one failing parameter shows as 0 or as
// empty text and the remaining lines still follow.
void systemInfoAppendDeviceDetails(QString *report, const QString &indent, cl_device_id device, bool brief)
{
    auto line = [&](const QString &text) { *report += indent + text + QLatin1Char('\n'); };
    // The three number helpers differ in the type they read, which has to match the parameter:
    // 32-bit, 64-bit or size_t. Choosing the wrong one for a new line would print 0.
    auto u32 = [device](cl_device_info parameter) {
        return QString::number(systemInfoDeviceValue<cl_uint>(device, parameter));
    };
    auto u64 = [device](cl_device_info parameter) {
        return QString::number(systemInfoDeviceValue<cl_ulong>(device, parameter));
    };
    auto sizeValue = [device](cl_device_info parameter) {
        return QString::number(quint64(systemInfoDeviceValue<size_t>(device, parameter)));
    };

    // A failed lookup gives a null platform, and the three platform lines are then left out.
    const cl_platform_id platform = systemInfoDeviceValue<cl_platform_id>(device, CL_DEVICE_PLATFORM);
    if (platform) {
        line(QStringLiteral("Platform name: ") + systemInfoPlatformString(platform, CL_PLATFORM_NAME));
        line(QStringLiteral("Platform vendor: ") + systemInfoPlatformString(platform, CL_PLATFORM_VENDOR));
        line(QStringLiteral("Platform version: ") + systemInfoPlatformString(platform, CL_PLATFORM_VERSION));
    }
    line(QStringLiteral("Device name: ") + systemInfoDeviceString(device, CL_DEVICE_NAME));
    line(QStringLiteral("Device vendor: ") + systemInfoDeviceString(device, CL_DEVICE_VENDOR));
    line(QStringLiteral("Driver version: ") + systemInfoDeviceString(device, CL_DRIVER_VERSION));
    line(QStringLiteral("OpenCL version: ") + systemInfoDeviceString(device, CL_DEVICE_VERSION));
    line(QStringLiteral("OpenCL C version: ") + systemInfoDeviceString(device, CL_DEVICE_OPENCL_C_VERSION));
    line(QStringLiteral("Number of compute units: ") + u32(CL_DEVICE_MAX_COMPUTE_UNITS));
    line(QStringLiteral("Maximum clock frequency: ") + u32(CL_DEVICE_MAX_CLOCK_FREQUENCY) + QStringLiteral(" MHz"));
    line(QStringLiteral("Global memory size: ") + u64(CL_DEVICE_GLOBAL_MEM_SIZE) + QStringLiteral(" bytes"));
    line(QStringLiteral("Maximum allocation size: ") + u64(CL_DEVICE_MAX_MEM_ALLOC_SIZE) + QStringLiteral(" bytes"));
    line(QStringLiteral("Maximum constant buffer size: ") + u64(CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE) +
         QStringLiteral(" bytes"));
    // The short form ends after the identity, speed and memory lines; graphicsFacts asks for this
    // form.
    if (brief)
        return;

    line(QStringLiteral("Unified memory subsystem: ") +
         systemInfoTrueFalse(systemInfoDeviceValue<cl_bool>(device, CL_DEVICE_HOST_UNIFIED_MEMORY) != 0));
    line(QStringLiteral("Global cache size: ") + u64(CL_DEVICE_GLOBAL_MEM_CACHE_SIZE) + QStringLiteral(" bytes"));
    // A failed query returns 0, which equals CL_NONE and so prints "None". A value outside the
    // three cases prints no line.
    switch (systemInfoDeviceValue<cl_device_mem_cache_type>(device, CL_DEVICE_GLOBAL_MEM_CACHE_TYPE)) {
    case CL_NONE: line(QStringLiteral("Global cache type: None")); break;
    case CL_READ_ONLY_CACHE: line(QStringLiteral("Global cache type: Read only")); break;
    case CL_READ_WRITE_CACHE: line(QStringLiteral("Global cache type: Read/Write")); break;
    default: break;
    }
    line(QStringLiteral("Global cache line size: ") + u32(CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE) + QStringLiteral(" bytes"));
    line(QStringLiteral("Local memory arena size: ") + u64(CL_DEVICE_LOCAL_MEM_SIZE) + QStringLiteral(" bytes"));
    // Zero stands both for a device without local memory and for a failed query, and either prints
    // "None".
    switch (systemInfoDeviceValue<cl_device_local_mem_type>(device, CL_DEVICE_LOCAL_MEM_TYPE)) {
    case 0: line(QStringLiteral("Local memory type: None")); break;
    case CL_LOCAL: line(QStringLiteral("Local memory type: Local")); break;
    case CL_GLOBAL: line(QStringLiteral("Local memory type: Global")); break;
    default: break;
    }
    const bool images = systemInfoDeviceValue<cl_bool>(device, CL_DEVICE_IMAGE_SUPPORT) != 0;
    line(QStringLiteral("Image support: ") + systemInfoTrueFalse(images));
    // The image limits carry meaning only on devices that support images, so they are left out
    // elsewhere.
    if (images) {
        line(QStringLiteral("Maximum 2D image dimensions: ") + sizeValue(CL_DEVICE_IMAGE2D_MAX_WIDTH) +
             QLatin1Char('x') + sizeValue(CL_DEVICE_IMAGE2D_MAX_HEIGHT));
        line(QStringLiteral("Maximum 3D image dimensions: ") + sizeValue(CL_DEVICE_IMAGE3D_MAX_WIDTH) +
             QLatin1Char('x') + sizeValue(CL_DEVICE_IMAGE3D_MAX_HEIGHT) + QLatin1Char('x') +
             sizeValue(CL_DEVICE_IMAGE3D_MAX_DEPTH));
        line(QStringLiteral("Maximum read images: ") + u32(CL_DEVICE_MAX_READ_IMAGE_ARGS));
        line(QStringLiteral("Maximum write images: ") + u32(CL_DEVICE_MAX_WRITE_IMAGE_ARGS));
        line(QStringLiteral("Maximum number of samplers: ") + u32(CL_DEVICE_MAX_SAMPLERS));
    }
    line(QStringLiteral("Maximum size of kernel arguments: ") + sizeValue(CL_DEVICE_MAX_PARAMETER_SIZE) +
         QStringLiteral(" bytes"));
    line(QStringLiteral("Maximum work group size: ") + sizeValue(CL_DEVICE_MAX_WORK_GROUP_SIZE));
    const cl_uint dimensions = systemInfoDeviceValue<cl_uint>(device, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS);
    line(QStringLiteral("Maximum work item dimensions: ") + QString::number(dimensions));
    // OpenCL writes one size_t per dimension, so the dimension count must be read first to size
    // the buffer. Three dimensions of 1024 print as 1024x1024x1024. If the sizes cannot be read,
    // the zeros set here are printed; with a count of 0 the call is skipped and the line ends
    // after its label.
    std::vector<size_t> itemSizes(dimensions, 0);
    if (dimensions > 0)
        clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(size_t) * dimensions, itemSizes.data(), nullptr);
    QStringList sizes;
    for (size_t size : itemSizes)
        sizes << QString::number(quint64(size));
    line(QStringLiteral("Maximum work item sizes: ") + sizes.join(QLatin1Char('x')));
    line(systemInfoDeviceValue<cl_bool>(device, CL_DEVICE_ENDIAN_LITTLE) == 1 ? QStringLiteral("Endianness: Little")
                                                                              : QStringLiteral("Endianness: Big"));
    const cl_command_queue_properties queue =
        systemInfoDeviceValue<cl_command_queue_properties>(device, CL_DEVICE_QUEUE_PROPERTIES);
    // The properties are a bit field, so each flag is tested by itself and the pair selects one of
    // four wordings.
    const bool outOfOrder = queue & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE;
    const bool profiling = queue & CL_QUEUE_PROFILING_ENABLE;
    line(QStringLiteral("Supported queue properties: ") +
         (outOfOrder && profiling ? QStringLiteral("Out of order/Profiling")
          : outOfOrder            ? QStringLiteral("Out of order")
          : profiling             ? QStringLiteral("Profiling")
                                  : QStringLiteral("None")));
    // Kept in a variable because the vendor sections below depend on it: their parameters are
    // defined only on devices that announce the matching extension.
    const QString extensions = systemInfoDeviceString(device, CL_DEVICE_EXTENSIONS);
    line(QStringLiteral("Supported extensions: ") + extensions);

    // Prints True for 1 and False for 0, and drops the line for any larger value. A failed query
    // counts as 0 and so prints False.
    auto zeroOrOne = [&](const QString &label, cl_device_info parameter) {
        const cl_uint value = systemInfoDeviceValue<cl_uint>(device, parameter);
        if (value <= 1)
            line(label + systemInfoTrueFalse(value == 1));
    };
    if (extensions.contains(QLatin1String("cl_nv_device_attribute_query"))) {
        // Major and minor are separate parameters joined by a dot, so 7 and 5 read as 7.5.
        line(QStringLiteral("Compute capability: ") + u32(CL_DEVICE_COMPUTE_CAPABILITY_MAJOR_NV) + QLatin1Char('.') +
             u32(CL_DEVICE_COMPUTE_CAPABILITY_MINOR_NV));
        line(QStringLiteral("Registers per block: ") + u32(CL_DEVICE_REGISTERS_PER_BLOCK_NV));
        line(QStringLiteral("Warp size: ") + u32(CL_DEVICE_WARP_SIZE_NV));
        zeroOrOne(QStringLiteral("GPU Overlap: "), CL_DEVICE_GPU_OVERLAP_NV);
        zeroOrOne(QStringLiteral("Run time limit: "), CL_DEVICE_KERNEL_EXEC_TIMEOUT_NV);
        zeroOrOne(QStringLiteral("Integrated memory: "), CL_DEVICE_INTEGRATED_MEMORY_NV);
    }
    if (extensions.contains(QLatin1String("cl_amd_device_attribute_query"))) {
        line(QStringLiteral("SKU board name: ") + systemInfoDeviceString(device, CL_DEVICE_BOARD_NAME_AMD));
        line(QStringLiteral("GFXIP: ") + u32(CL_DEVICE_GFXIP_MAJOR_AMD) + QLatin1Char('.') + u32(CL_DEVICE_GFXIP_MINOR_AMD));
        line(QStringLiteral("SIMD per compute unit: ") + u32(CL_DEVICE_SIMD_PER_COMPUTE_UNIT_AMD));
        line(QStringLiteral("SIMD width: ") + u32(CL_DEVICE_SIMD_WIDTH_AMD));
        line(QStringLiteral("Wavefront width: ") + u32(CL_DEVICE_WAVEFRONT_WIDTH_AMD));
        line(QStringLiteral("Local memory per compute unit: ") + u32(CL_DEVICE_LOCAL_MEM_SIZE_PER_COMPUTE_UNIT_AMD));
    }
}

// Goes through the devices of every platform by CL_DEVICE_TYPE_ALL, without the GPU preference or
// the engine's check used for the device list. It can therefore name devices that the user is not
// offered.
void systemInfoAppendAllDevices(QString *report, const QString &indent)
{
    *report += indent + QStringLiteral("All devices:\n");
    static const QList<QPair<cl_device_type, QString>> typeWords{
        {CL_DEVICE_TYPE_CPU, QStringLiteral("cpu,")},
        {CL_DEVICE_TYPE_GPU, QStringLiteral("gpu,")},
        {CL_DEVICE_TYPE_ACCELERATOR, QStringLiteral("accelerator,")},
        {CL_DEVICE_TYPE_DEFAULT, QStringLiteral("default,")},
        {CL_DEVICE_TYPE_CUSTOM, QStringLiteral("custom,")},
    };
    for (cl_platform_id platform : systemInfoPlatforms()) {
        for (cl_device_id device : systemInfoDevices(platform, CL_DEVICE_TYPE_ALL)) {
            const cl_device_type type = systemInfoDeviceValue<cl_device_type>(device, CL_DEVICE_TYPE);
            QString words;
            // The type is a bit field, so one device can collect several words: a GPU that is also
            // its platform's default gives "gpu,default," and loses the last comma below. A failed
            // type query leaves the brackets empty.
            for (const auto &word : typeWords) {
                if (type & word.first)
                    words += word.second;
            }
            if (words.endsWith(QLatin1Char(',')))
                words.chop(1);
            // The doubled indent sets the rows under their heading; with an empty indent, heading
            // and rows start in the same column.
            QString text = indent + indent + systemInfoDeviceString(device, CL_DEVICE_NAME) + QStringLiteral(" (") +
                           words + QLatin1Char(')');
            const cl_platform_id owner = systemInfoDeviceValue<cl_platform_id>(device, CL_DEVICE_PLATFORM);
            if (owner)
                text += QStringLiteral(" (") + systemInfoPlatformString(owner, CL_PLATFORM_VENDOR) + QLatin1Char(')');
            *report += text + QLatin1Char('\n');
        }
    }
}

QString systemInfoNoContextReport(const QString &indent)
{
    return indent + QStringLiteral("Error: Unable to create OpenGL context\n");
}

// A null device gives a single error line, without the list of all devices. Otherwise the details
// of the given device come first and the list follows.
QString systemInfoOpenCLReport(cl_device_id device, const QString &indent, bool brief)
{
    if (!device)
        return indent + QStringLiteral("Error: Unable to find OpenCL device\n");
    QString report;
    systemInfoAppendDeviceDetails(&report, indent, device, brief);
    systemInfoAppendAllDevices(&report, indent);
    return report;
}

} // namespace

QString cpuVendor()
{
#ifdef BRELVO_SYSTEMINFO_HAS_CPUID
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return QString();
    // CPUID leaf 0 returns twelve letters in the order ebx, edx, ecx, four in each register, hence
    // the offsets 0, 4 and 8 with edx before ecx. The thirteenth byte stays zero and ends the
    // string.
    char vendor[13] = {};
    std::copy_n(reinterpret_cast<const char *>(&ebx), 4, vendor);
    std::copy_n(reinterpret_cast<const char *>(&edx), 4, vendor + 4);
    std::copy_n(reinterpret_cast<const char *>(&ecx), 4, vendor + 8);
    return QString::fromLatin1(vendor);
#else
    return QString();
#endif
}

QString cpuDescription()
{
#ifdef BRELVO_SYSTEMINFO_HAS_CPUID
    // The processor's name spans three CPUID leaves from 0x80000002 on, each filling four
    // registers of 4 bytes: 3 x 16 = 48 bytes. Leaf index 1 writes to registers 4 to 7, so the
    // text ends up in order.
    unsigned int registers[12] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        unsigned int *part = registers + leaf * 4;
        // __get_cpuid returns 0 when the processor lacks the leaf, and then no partial name is
        // returned.
        if (!__get_cpuid(0x80000002u + leaf, part, part + 1, part + 2, part + 3))
            return QString();
    }
    // The 49th byte guarantees a terminator even if all 48 are used. Trimming removes the spaces
    // some processors pad the name with.
    char brand[49] = {};
    std::copy_n(reinterpret_cast<const char *>(registers), 48, brand);
    return QString::fromUtf8(brand).trimmed();
#else
    return QString();
#endif
}

// Counts hardware threads, not physical cores: four cores with two threads each give 8. The
// standard library returns 0 when it cannot tell.
unsigned int cpuCores()
{
    return std::thread::hardware_concurrency();
}

quint64 totalPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, and all ones then stands for an unknown size. Both factors
    // are widened before multiplying so that a 32-bit long cannot overflow: 2097152 pages of 4096
    // bytes give 8589934592.
    if (pages <= 0 || pageSize <= 0)
        return ~quint64(0);
    return quint64(pages) * quint64(pageSize);
}

// Turns the kernel names Qt reports into familiar system names; any other kernel name is returned
// unchanged.
QString osType()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macOS");
    return kernel;
}

// This is the version of the system product, on Linux that of the distribution, and not the kernel
// version.
QString osVersion()
{
    return QSysInfo::productVersion();
}

// Gives a null string when no context can be made, as do the three string functions after it.
QString openGLVendor()
{
    return systemInfoGLString(GL_VENDOR);
}

QString openGLRenderer()
{
    return systemInfoGLString(GL_RENDERER);
}

QString openGLVersion()
{
    return systemInfoGLString(GL_VERSION);
}

QString glslVersion()
{
    return systemInfoGLString(GL_SHADING_LANGUAGE_VERSION);
}

// A missing context and a failed query both give all ones, so callers have one value to test for
// "unknown".
quint64 maxTextureSize()
{
    return systemInfoWithGLContext(~quint64(0), systemInfoCurrentMaxTextureSize);
}

// A missing context and a missing device both read "(unknown)", while a device whose version query
// fails gives an empty string.
QString openCLVersion()
{
    return systemInfoWithGLContext(QStringLiteral("(unknown)"), [](QOpenGLContext &context) {
        const cl_device_id device = systemInfoGLDevice(context);
        return device ? systemInfoDeviceString(device, CL_DEVICE_VERSION) : QStringLiteral("(unknown)");
    });
}

// The size is in bytes, and 0 covers a missing context, a missing device and a failed query alike.
quint64 openCLGlobalMemorySize()
{
    return systemInfoWithGLContext(quint64(0), [](QOpenGLContext &context) {
        const cl_device_id device = systemInfoGLDevice(context);
        return device ? quint64(systemInfoDeviceValue<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE)) : quint64(0);
    });
}

// The map orders its keys as text, so "0,10" comes before "0,2". It is empty when no device
// qualifies.
QMap<QString, QString> openCLDeviceList()
{
    QMap<QString, QString> list;
    for (const auto &listed : systemInfoListedDevices())
        list.insert(listed.first, systemInfoDeviceString(listed.second, CL_DEVICE_NAME));
    return list;
}

// Draws on the same listing as openCLDeviceList, so a non-empty result is also a key of that list.
// A device whose compute units cannot be read competes with 0.
QString defaultOpenCLDevice()
{
    QList<DeviceCandidate> candidates;
    for (const auto &listed : systemInfoListedDevices()) {
        candidates.append({listed.first, systemInfoDeviceValue<cl_uint>(listed.second, CL_DEVICE_MAX_COMPUTE_UNITS),
                           systemInfoDeviceString(listed.second, CL_DEVICE_VENDOR)});
    }
    return preferredDevice(candidates);
}

// Walks the candidates in key order and keeps a running best. With "0,0" from intel at 24 units,
// "1,0" from another vendor at 16 and "2,0" from intel at 20, the second replaces the first for
// its vendor, then the third replaces the second because 20 is more than 16. An empty list gives
// an empty key.
QString preferredDevice(const QList<DeviceCandidate> &candidates)
{
    QList<DeviceCandidate> ordered = candidates;
    // Sorting a copy by key makes the result independent of the order the caller lists the devices
    // in; the walk below depends on order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const DeviceCandidate &a, const DeviceCandidate &b) { return a.key < b.key; });
    QString result;
    quint32 bestUnits = 0;
    QString bestVendor;
    for (const DeviceCandidate &candidate : qAsConst(ordered)) {
        // Makes sure some key is returned even if every candidate reports 0 units, since 0 is not
        // greater than the starting best of 0.
        if (result.isEmpty())
            result = candidate.key;
        const QString vendor = candidate.vendor.toLower();
        // Leaving an intel device for another vendor ignores the unit count. The vendor of the
        // best starts empty, so the first candidate has to win on units. Equal counts keep the
        // earlier key.
        const bool leavesIntel = bestVendor.contains(QLatin1String("intel")) && !vendor.contains(QLatin1String("intel"));
        if (leavesIntel || candidate.computeUnits > bestUnits) {
            result = candidate.key;
            bestUnits = candidate.computeUnits;
            bestVendor = vendor;
        }
    }
    return result;
}

// The fallback text is built before a context is tried. Capturing indent by reference is fine
// because the query runs before this call returns.
QString openCLReport(const QString &indent, bool brief)
{
    return systemInfoWithGLContext(systemInfoNoContextReport(indent), [&indent, brief](QOpenGLContext &context) {
        return systemInfoOpenCLReport(systemInfoGLDevice(context), indent, brief);
    });
}

GraphicsFacts graphicsFacts()
{
    // Without a context, the version and report say so, and the other fields keep the values
    // GraphicsFacts starts with.
    GraphicsFacts fallback;
    fallback.openCLVersion = QStringLiteral("(unknown)");
    fallback.openCLReport = systemInfoNoContextReport(QString());
    return systemInfoWithGLContext(fallback, [](QOpenGLContext &context) {
        GraphicsFacts facts;
        facts.openGLVendor = systemInfoCurrentGLString(context, GL_VENDOR);
        facts.openGLRenderer = systemInfoCurrentGLString(context, GL_RENDERER);
        facts.openGLVersion = systemInfoCurrentGLString(context, GL_VERSION);
        facts.glslVersion = systemInfoCurrentGLString(context, GL_SHADING_LANGUAGE_VERSION);
        facts.maxTextureSize = systemInfoCurrentMaxTextureSize(context);
        // The device is looked up once and serves both the version and the report, so the two
        // describe the same device. A null device is handled in each.
        const cl_device_id device = systemInfoGLDevice(context);
        facts.openCLVersion = device ? systemInfoDeviceString(device, CL_DEVICE_VERSION) : QStringLiteral("(unknown)");
        facts.openCLReport = systemInfoOpenCLReport(device, QString(), true);
        return facts;
    });
}

} // namespace SystemInfo
} // namespace App

#undef BRELVO_SYSTEMINFO_HAS_CPUID
