#include "render/opencl/CLContext.h"

#include "app/DeviceLimits.h"
#include "app/Log.h"
#include "render/opencl/CLGLSharing.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdlib>
#include <vector>

namespace {

void CL_CALLBACK clContextNotify(const char *errorInfo, const void *, size_t, void *)
{
    LOG_WARNING("render_opencl") << QStringLiteral("OpenCL error notify:") << QString::fromLatin1(errorInfo);
}

QList<cl_platform_id> clContextPlatforms(cl_int *status)
{
    cl_uint count = 0;
    *status = clGetPlatformIDs(0, nullptr, &count);
    if (*status != CL_SUCCESS || count == 0)
        return {};
    std::vector<cl_platform_id> platforms(count);
    *status = clGetPlatformIDs(count, platforms.data(), nullptr);
    if (*status != CL_SUCCESS)
        return {};
    return QList<cl_platform_id>(platforms.begin(), platforms.end());
}

QList<cl_device_id> clContextDevices(cl_platform_id platform, cl_device_type type)
{
    cl_uint count = 0;
    if (clGetDeviceIDs(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0)
        return {};
    std::vector<cl_device_id> devices(count);
    if (clGetDeviceIDs(platform, type, count, devices.data(), nullptr) != CL_SUCCESS)
        return {};
    return QList<cl_device_id>(devices.begin(), devices.end());
}

QString clContextPlatformString(cl_platform_id platform, cl_platform_info parameter)
{
    size_t size = 0;
    if (!platform || clGetPlatformInfo(platform, parameter, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return QString();
    QByteArray text(int(size), '\0');
    if (clGetPlatformInfo(platform, parameter, size, text.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromLatin1(text.constData());
}

template <typename T>
T clContextDeviceValue(cl_device_id device, cl_device_info parameter)
{
    T value{};
    if (!device || clGetDeviceInfo(device, parameter, sizeof(T), &value, nullptr) != CL_SUCCESS)
        return T{};
    return value;
}

// The number after "OpenCL " in a device version text, as strtod reads it; the rest is ignored.
double clContextVersionNumber(const QString &version)
{
    const QByteArray number = version.mid(7).toLatin1();
    return std::strtod(number.constData(), nullptr);
}

bool clContextContainsAmd(const QString &text)
{
    return text.contains(QLatin1String("AMD"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("ATI"), Qt::CaseSensitive) ||
           text.contains(QLatin1String("Advanced Micro Devices"), Qt::CaseInsensitive);
}

// The reason a device fails the minimum specification, as the parts of its log line; empty when it passes.
QStringList clContextRejection(const CLDeviceFacts &facts)
{
    if (!facts.available)
        return {facts.name, QStringLiteral("is unavailable")};
    if (!facts.compilerAvailable)
        return {QStringLiteral("No compiler available for device"), facts.name};
    if (!facts.imageSupport)
        return {facts.name, QStringLiteral("does not have image support")};
    const double version = clContextVersionNumber(facts.version);
    if (version < 1.2)
        return {facts.name, QStringLiteral("has unsupported OpenCL version:"), QString::number(version)};
    if (!facts.glSharing)
        return {facts.name, QStringLiteral("does not support OpenGL sharing")};
    if (facts.globalMemory < 1073741824ull)
        return {facts.name, QStringLiteral("has insufficient memory:"), QString::number(facts.globalMemory),
                QStringLiteral("bytes")};
    return {};
}

} // namespace

CLContext::CLContext(QOpenGLContext *glContext)
    : m_glContext(glContext)
    , m_sharing(std::make_unique<CLGLSharing>())
{
    QList<cl_device_id> candidates;
    enumerateDevices(&candidates);
    if (m_errorText.isEmpty())
        createContext(candidates);
    if (m_errorText.isEmpty())
        createCommandQueue();
    if (m_errorText.isEmpty())
        fillImageFormats();
}

CLContext::~CLContext()
{
    if (m_commandQueue)
        clReleaseCommandQueue(m_commandQueue);
    if (m_context)
        clReleaseContext(m_context);
}

void CLContext::enumerateDevices(QList<cl_device_id> *candidates)
{
    cl_int status = CL_SUCCESS;
    const QList<cl_platform_id> platforms = clContextPlatforms(&status);
    if (status != CL_SUCCESS) {
        m_errorText = QStringLiteral("clGetPlatformIDs returned ") + errorString(status);
        return;
    }
    if (platforms.isEmpty()) {
        m_errorText = QStringLiteral("No OpenCL platforms are available");
        return;
    }
    for (cl_platform_id platform : platforms)
        candidates->append(clContextDevices(platform, CL_DEVICE_TYPE_GPU));
    if (!candidates->isEmpty())
        return;

    // No GPU anywhere: the CPU and accelerator devices that meet the minimum specification serve instead.
    QList<cl_device_id> others;
    CLDeviceSurvey survey;
    survey.platformsFound = true;
    for (cl_platform_id platform : platforms) {
        for (cl_device_id device : clContextDevices(platform, CL_DEVICE_TYPE_ALL)) {
            others.append(device);
            survey.devices.append(queryDeviceFacts(device));
        }
    }
    for (int i = 0; i < others.size(); ++i) {
        const CLDeviceFacts &facts = survey.devices.at(i);
        if (!(facts.type & CL_DEVICE_TYPE_GPU) && clContextRejection(facts).isEmpty()) {
            candidates->append(others.at(i));
            LOG_INFO("render_opencl") << QStringLiteral("No OpenCL GPU found; usable device:") << facts.name;
        }
    }
    if (candidates->isEmpty())
        m_errorText = QStringLiteral("No valid OpenCL devices were found.");
}

bool CLContext::makeGLCurrent() const
{
    return m_glContext && m_glContext->surface() && m_glContext->makeCurrent(m_glContext->surface());
}

void CLContext::createContext(const QList<cl_device_id> &candidates)
{
    const bool glCurrent = makeGLCurrent();

    cl_int status = CL_SUCCESS;
    const QList<cl_platform_id> platforms = clContextPlatforms(&status);
    if (platforms.isEmpty()) {
        m_errorText = QStringLiteral("No OpenCL platforms are available.");
        return;
    }

    QString vendor;
    if (glCurrent) {
        const GLubyte *text = m_glContext->functions()->glGetString(GL_VENDOR);
        if (text)
            vendor = QString::fromLatin1(reinterpret_cast<const char *>(text));
    }
    // Without a vendor match the platform of the first usable device is taken, so that a
    // platform without any usable device is never chosen.
    if (!candidates.isEmpty())
        m_platform = clContextDeviceValue<cl_platform_id>(candidates.first(), CL_DEVICE_PLATFORM);
    if (!m_platform)
        m_platform = platforms.first();
    QStringList platformVendors;
    for (cl_platform_id platform : platforms)
        platformVendors.append(clContextPlatformString(platform, CL_PLATFORM_VENDOR));
    const int matching = choosePlatform(vendor, platformVendors);
    if (matching >= 0)
        m_platform = platforms.at(matching);

    QList<cl_device_id> platformCandidates;
    for (cl_device_id device : candidates) {
        if (clContextDeviceValue<cl_platform_id>(device, CL_DEVICE_PLATFORM) == m_platform)
            platformCandidates.append(device);
    }
    m_errorText = m_sharing->selectDevice(m_platform, platformCandidates, &m_device);
    if (!m_errorText.isEmpty())
        return;

    m_context = clCreateContext(m_sharing->contextProperties(), 1, &m_device, clContextNotify, nullptr, &status);
    if (!m_context) {
        const QString text = QStringLiteral("Could not create OpenCL context: ") + errorString(status);
        LOG_DEBUG("opencl") << text;
        m_errorText = text + QStringLiteral(" (platform:") + clContextPlatformString(m_platform, CL_PLATFORM_NAME) +
                      QStringLiteral(", device:") + deviceInfoString(m_device, CL_DEVICE_NAME) + QStringLiteral(")");
        return;
    }

    const QString versionWord = deviceInfoString(m_device, CL_DEVICE_VERSION).split(QLatin1Char(' ')).value(1);
    if (versionWord.toFloat() < 1.2f) {
        m_errorText = QStringLiteral("Selected device ") + deviceInfoString(m_device, CL_DEVICE_NAME) +
                      QStringLiteral(" uses an unsupported OpenCL version: ") + versionWord;
    }
}

void CLContext::createCommandQueue()
{
    if (!m_context) {
        m_errorText = QStringLiteral("Cannot create command queue as context has not been created.");
        return;
    }
    cl_int status = CL_SUCCESS;
    m_commandQueue = clCreateCommandQueue(m_context, m_device, 0, &status);
    if (!m_commandQueue) {
        m_errorText = QStringLiteral("Could not create command queue: ") + errorString(status);
        LOG_DEBUG("opencl") << m_errorText;
    }
}

void CLContext::fillImageFormats()
{
    if (!m_context)
        return;
    for (cl_mem_flags flags : {cl_mem_flags(CL_MEM_READ_ONLY), cl_mem_flags(CL_MEM_WRITE_ONLY),
                               cl_mem_flags(CL_MEM_READ_WRITE)}) {
        cl_uint count = 0;
        if (clGetSupportedImageFormats(m_context, flags, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count) != CL_SUCCESS ||
            count == 0)
            continue;
        std::vector<cl_image_format> formats(count);
        if (clGetSupportedImageFormats(m_context, flags, CL_MEM_OBJECT_IMAGE2D, count, formats.data(), nullptr) !=
            CL_SUCCESS)
            continue;
        QSet<QPair<cl_uint, cl_uint>> &set = m_imageFormats[flags];
        for (const cl_image_format &format : formats)
            set.insert(qMakePair(format.image_channel_order, format.image_channel_data_type));
    }
}

cl_ulong CLContext::globalMemorySize() const
{
    return clContextDeviceValue<cl_ulong>(m_device, CL_DEVICE_GLOBAL_MEM_SIZE);
}

cl_ulong CLContext::maxAllocationSize() const
{
    return clContextDeviceValue<cl_ulong>(m_device, CL_DEVICE_MAX_MEM_ALLOC_SIZE);
}

bool CLContext::sharesHostMemory() const
{
    return m_device && clContextDeviceValue<cl_bool>(m_device, CL_DEVICE_HOST_UNIFIED_MEMORY) == CL_TRUE;
}

int CLContext::baseAddressAlignment() const
{
    return m_device ? int(clContextDeviceValue<cl_uint>(m_device, CL_DEVICE_MEM_BASE_ADDR_ALIGN) / 8) : 1;
}

QSize CLContext::maxImage2DSize() const
{
    return QSize(int(clContextDeviceValue<size_t>(m_device, CL_DEVICE_IMAGE2D_MAX_WIDTH)),
                 int(clContextDeviceValue<size_t>(m_device, CL_DEVICE_IMAGE2D_MAX_HEIGHT)));
}

DeviceLimits CLContext::limits() const
{
    return DeviceLimits(quint64(globalMemorySize()), quint64(maxAllocationSize()), maxImage2DSize());
}

bool CLContext::isImageFormatSupported(cl_mem_flags flags, cl_image_format format) const
{
    const auto found = m_imageFormats.constFind(flags & 7);
    if (found == m_imageFormats.constEnd())
        return false;
    return found->contains(qMakePair(format.image_channel_order, format.image_channel_data_type));
}

cl_mem CLContext::acquireGLTexture(unsigned int texture, bool contentNeeded)
{
    if (makeGLCurrent())
        m_glContext->functions()->glBindTexture(GL_TEXTURE_2D, texture);

    cl_int status = CL_SUCCESS;
    cl_mem image = m_sharing->createFromTexture(m_context, texture, &status);
    if (!image) {
        LOG_DEBUG("opencl") << QStringLiteral("Could not create cl memory from gl texture: ") + errorString(status);
        return nullptr;
    }
    status = m_sharing->acquire(m_commandQueue, image, contentNeeded);
    if (status != CL_SUCCESS) {
        LOG_DEBUG("opencl") << QStringLiteral("Could not acquire gl object") << errorString(status);
        m_sharing->release(m_commandQueue, image);
        clReleaseMemObject(image);
        return nullptr;
    }
    return image;
}

bool CLContext::releaseGLObject(cl_mem object)
{
    if (!object)
        return false;
    makeGLCurrent();
    if (m_sharing->release(m_commandQueue, object) != CL_SUCCESS) {
        LOG_DEBUG("opencl") << QStringLiteral("Could not release gl texture");
        return false;
    }
    clReleaseMemObject(object);
    return true;
}

void CLContext::enqueueBarrier()
{
    clEnqueueBarrierWithWaitList(m_commandQueue, 0, nullptr, nullptr);
}

QStringList CLContext::takeMessages()
{
    QStringList taken;
    taken.swap(m_messages);
    return taken;
}

QString CLContext::errorString(cl_int code)
{
    static const char *const runtimeErrors[] = {
        "CL_DEVICE_NOT_FOUND", "CL_DEVICE_NOT_AVAILABLE", "CL_COMPILER_NOT_AVAILABLE",
        "CL_MEM_OBJECT_ALLOCATION_FAILURE", "CL_OUT_OF_RESOURCES", "CL_OUT_OF_HOST_MEMORY",
        "CL_PROFILING_INFO_NOT_AVAILABLE", "CL_MEM_COPY_OVERLAP", "CL_IMAGE_FORMAT_MISMATCH",
        "CL_IMAGE_FORMAT_NOT_SUPPORTED", "CL_BUILD_PROGRAM_FAILURE", "CL_MAP_FAILURE",
        "CL_MISALIGNED_SUB_BUFFER_OFFSET", "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST",
        "CL_COMPILE_PROGRAM_FAILURE", "CL_LINKER_NOT_AVAILABLE", "CL_LINK_PROGRAM_FAILURE",
        "CL_DEVICE_PARTITION_FAILED", "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"};
    static const char *const apiErrors[] = {
        "CL_INVALID_VALUE", "CL_INVALID_DEVICE_TYPE", "CL_INVALID_PLATFORM", "CL_INVALID_DEVICE",
        "CL_INVALID_CONTEXT", "CL_INVALID_QUEUE_PROPERTIES", "CL_INVALID_COMMAND_QUEUE", "CL_INVALID_HOST_PTR",
        "CL_INVALID_MEM_OBJECT", "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR", "CL_INVALID_IMAGE_SIZE",
        "CL_INVALID_SAMPLER", "CL_INVALID_BINARY", "CL_INVALID_BUILD_OPTIONS", "CL_INVALID_PROGRAM",
        "CL_INVALID_PROGRAM_EXECUTABLE", "CL_INVALID_KERNEL_NAME", "CL_INVALID_KERNEL_DEFINITION",
        "CL_INVALID_KERNEL", "CL_INVALID_ARG_INDEX", "CL_INVALID_ARG_VALUE", "CL_INVALID_ARG_SIZE",
        "CL_INVALID_KERNEL_ARGS", "CL_INVALID_WORK_DIMENSION", "CL_INVALID_WORK_GROUP_SIZE",
        "CL_INVALID_WORK_ITEM_SIZE", "CL_INVALID_GLOBAL_OFFSET", "CL_INVALID_EVENT_WAIT_LIST", "CL_INVALID_EVENT",
        "CL_INVALID_OPERATION", "CL_INVALID_GL_OBJECT", "CL_INVALID_BUFFER_SIZE", "CL_INVALID_MIP_LEVEL",
        "CL_INVALID_GLOBAL_WORK_SIZE", "CL_INVALID_PROPERTY", "CL_INVALID_IMAGE_DESCRIPTOR",
        "CL_INVALID_COMPILER_OPTIONS", "CL_INVALID_LINKER_OPTIONS", "CL_INVALID_DEVICE_PARTITION_COUNT"};
    if (code == 0)
        return QStringLiteral("CL_SUCCESS - Success");
    if (code <= -1 && code >= -19)
        return QString::fromLatin1(runtimeErrors[-code - 1]);
    if (code <= -30 && code >= -68)
        return QString::fromLatin1(apiErrors[-code - 30]);
    if (code == -1000)
        return QStringLiteral("CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR");
    return QStringLiteral("Unknown OpenCL error: %1").arg(code);
}

QString CLContext::deviceInfoString(cl_device_id device, cl_device_info parameter)
{
    size_t size = 0;
    if (!device || clGetDeviceInfo(device, parameter, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return QString();
    QByteArray text(int(size), '\0');
    if (clGetDeviceInfo(device, parameter, size, text.data(), nullptr) != CL_SUCCESS)
        return QString();
    return QString::fromLatin1(text.constData());
}

CLDeviceFacts CLContext::queryDeviceFacts(cl_device_id device)
{
    CLDeviceFacts facts;
    facts.name = deviceInfoString(device, CL_DEVICE_NAME);
    facts.type = clContextDeviceValue<cl_device_type>(device, CL_DEVICE_TYPE);
    facts.available = clContextDeviceValue<cl_bool>(device, CL_DEVICE_AVAILABLE);
    facts.compilerAvailable = clContextDeviceValue<cl_bool>(device, CL_DEVICE_COMPILER_AVAILABLE);
    facts.imageSupport = clContextDeviceValue<cl_bool>(device, CL_DEVICE_IMAGE_SUPPORT);
    facts.version = deviceInfoString(device, CL_DEVICE_VERSION);
    facts.glSharing = CLGLSharing::deviceCanShare(deviceInfoString(device, CL_DEVICE_EXTENSIONS), facts.imageSupport);
    facts.globalMemory = clContextDeviceValue<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE);
    return facts;
}

int CLContext::choosePlatform(const QString &glVendor, const QStringList &platformVendors)
{
    const bool nvidia = glVendor.contains(QLatin1String("NVIDIA"), Qt::CaseInsensitive);
    const bool intel = glVendor.contains(QLatin1String("Intel"), Qt::CaseInsensitive);
    const bool amd = !nvidia && !intel && clContextContainsAmd(glVendor);
    for (int i = 0; i < platformVendors.size(); ++i) {
        const QString &vendor = platformVendors.at(i);
        if ((nvidia && vendor.contains(QLatin1String("NVIDIA"), Qt::CaseInsensitive)) ||
            (intel && vendor.contains(QLatin1String("Intel"), Qt::CaseInsensitive)) ||
            (amd && clContextContainsAmd(vendor)))
            return i;
    }
    return -1;
}

CLDeviceChoice CLContext::chooseDevice(const CLDeviceSurvey &survey)
{
    CLDeviceChoice choice;
    if (!survey.platformsFound) {
        choice.failureText = QStringLiteral("No OpenCL platforms found.");
        return choice;
    }
    // First pass GPUs only, every one visited; the second pass, over the other devices, only when no GPU passed.
    for (int pass = 0; pass < 2 && choice.device < 0; ++pass) {
        for (int i = 0; i < survey.devices.size(); ++i) {
            const CLDeviceFacts &facts = survey.devices.at(i);
            if (bool(facts.type & CL_DEVICE_TYPE_GPU) != (pass == 0))
                continue;
            const QStringList rejection = clContextRejection(facts);
            if (!rejection.isEmpty())
                choice.rejections.append(rejection.join(QLatin1Char(' ')));
            else if (choice.device < 0)
                choice.device = i;
        }
        choice.fallback = pass == 1 && choice.device >= 0;
    }
    if (choice.device < 0)
        choice.failureText = minimumSpecificationText();
    return choice;
}

QString CLContext::minimumSpecificationText()
{
    return QStringLiteral("Sorry, your computer is below the minimum specifications to run this program. "
                          "Please check the requirements at https://www.tallux.com/brelvo-pro/requirements");
}

void CLContext::startDrivers()
{
    cl_int status = CL_SUCCESS;
    for (cl_platform_id platform : clContextPlatforms(&status))
        clContextDevices(platform, CL_DEVICE_TYPE_ALL);
}

QString CLContext::checkMinimumSpecification()
{
    CLDeviceSurvey survey;
    cl_int status = CL_SUCCESS;
    const QList<cl_platform_id> platforms = clContextPlatforms(&status);
    survey.platformsFound = !platforms.isEmpty();
    for (cl_platform_id platform : platforms) {
        for (cl_device_id device : clContextDevices(platform, CL_DEVICE_TYPE_ALL))
            survey.devices.append(queryDeviceFacts(device));
    }
    const CLDeviceChoice choice = chooseDevice(survey);
    for (const QString &rejection : choice.rejections)
        LOG_INFO("opencl-test") << rejection;
    if (choice.fallback) {
        LOG_INFO("opencl-test") << QStringLiteral("No suitable OpenCL GPU; using the device")
                                << survey.devices.at(choice.device).name;
    }
    return choice.failureText;
}
