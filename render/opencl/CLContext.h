#pragma once

#include <CL/cl.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QOpenGLContext;
class CLGLSharing;
class DeviceLimits;

// What the device walk needs to know of one OpenCL device. Gathered from the driver by
// CLContext::queryDeviceFacts, or written by hand to describe a machine that is not this one.
struct CLDeviceFacts
{
    QString name;
    cl_device_type type = CL_DEVICE_TYPE_GPU;
    bool available = false;
    bool compilerAvailable = false;
    bool imageSupport = false;
    QString version; // CL_DEVICE_VERSION, e.g. "OpenCL 1.2 CUDA"
    bool glSharing = false; // answered by the sharing layer: real extension or copy emulation
    cl_ulong globalMemory = 0;
};

struct CLDeviceSurvey
{
    bool platformsFound = false;
    QList<CLDeviceFacts> devices; // every device of every platform, in enumeration order
};

struct CLDeviceChoice
{
    int device = -1; // index into the survey's devices, -1 when none is suitable
    bool fallback = false; // no GPU qualified, a CPU or accelerator device was taken
    QString failureText; // empty when a device was chosen
    QStringList rejections; // one line per rejected device
};

// The render thread's one connection to OpenCL: platform, device, context shared with the
// render thread's OpenGL context, one in-order command queue, the supported image formats and
// the messages the OpenCL wrappers report during a render.
class CLContext
{
public:
    explicit CLContext(QOpenGLContext *glContext);
    ~CLContext();
    CLContext(const CLContext &) = delete;
    CLContext &operator=(const CLContext &) = delete;

    QString errorText() const { return m_errorText; }
    bool hasError() const { return !m_errorText.isEmpty(); }

    cl_context context() const { return m_context; }
    cl_platform_id platform() const { return m_platform; }
    cl_device_id device() const { return m_device; }
    cl_command_queue commandQueue() const { return m_commandQueue; }
    QOpenGLContext *glContext() const { return m_glContext; }

    cl_ulong globalMemorySize() const;
    cl_ulong maxAllocationSize() const;
    QSize maxImage2DSize() const;
    // The three above, as the process's account of its device keeps them.
    DeviceLimits limits() const;
    // Whether the device works in host memory, where a buffer can use the caller's bytes in place.
    bool sharesHostMemory() const;
    // The alignment in bytes the device wants of memory it uses in place.
    int baseAddressAlignment() const;

    bool isImageFormatSupported(cl_mem_flags flags, cl_image_format format) const;

    // An OpenCL image on a 2D OpenGL texture, acquired for OpenCL. When the caller will only
    // write the image, contentNeeded false spares the copy-based sharing an upload.
    cl_mem acquireGLTexture(unsigned int texture, bool contentNeeded = true);
    // Hands the image back to OpenGL; the texture holds the image's pixels when this returns.
    bool releaseGLObject(cl_mem object);

    void enqueueBarrier();

    void addMessage(const QString &text) { m_messages.append(text); }
    QStringList takeMessages();

    static QString errorString(cl_int code);
    static QString deviceInfoString(cl_device_id device, cl_device_info parameter);

    static CLDeviceFacts queryDeviceFacts(cl_device_id device);
    // The first platform whose vendor drives the OpenGL context (NVIDIA, Intel or AMD by the
    // OpenGL vendor text), -1 when none does.
    static int choosePlatform(const QString &glVendor, const QStringList &platformVendors);
    // The device walk as a pure function of the queried facts. GPUs are preferred; when none is
    // suitable, the first suitable CPU or accelerator device is taken.
    static CLDeviceChoice chooseDevice(const CLDeviceSurvey &survey);
    // Lists every platform's devices once. A driver may change the process environment when it first lists its
    // devices (the CPU driver here sets a variable for its topology library); done first thing in the program,
    // before any other thread runs, that change cannot meet a thread reading the environment.
    static void startDrivers();
    // Empty when the machine has a suitable device, else the text the start-up shows.
    static QString checkMinimumSpecification();
    static QString minimumSpecificationText();

private:
    void enumerateDevices(QList<cl_device_id> *candidates);
    void createContext(const QList<cl_device_id> &candidates);
    void createCommandQueue();
    void fillImageFormats();
    bool makeGLCurrent() const;

    QOpenGLContext *m_glContext = nullptr;
    cl_context m_context = nullptr;
    cl_platform_id m_platform = nullptr;
    cl_device_id m_device = nullptr;
    cl_command_queue m_commandQueue = nullptr;
    QHash<cl_mem_flags, QSet<QPair<cl_uint, cl_uint>>> m_imageFormats;
    QString m_errorText;
    QStringList m_messages;
    std::unique_ptr<CLGLSharing> m_sharing;
};
