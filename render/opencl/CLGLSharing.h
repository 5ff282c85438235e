#pragma once

#include <CL/cl.h>

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <vector>

// OpenCL/OpenGL sharing for the render thread. Where the device offers the sharing extension the
// driver shares the texture itself (GLX context properties); elsewhere sharing is emulated by
// copying: an OpenCL image of the texture's size and format stands in for the texture, filled from
// it on acquire and written back into it on release. The choice is made in one place, selectDevice.
// All calls expect the OpenGL context to be current on the calling thread.
class CLGLSharing
{
public:
    enum class Mode { Native, Copy };

    // The device answers the OpenGL-sharing test: it has the extension, or images to copy through.
    static bool deviceCanShare(const QString &extensions, bool imageSupport);

    // Decides how this platform shares, fills the context properties and finds the device that
    // runs the current OpenGL context among the candidates (the platform's usable devices).
    // Returns the failure text, empty on success; the device may still be null on success when
    // the driver named none.
    QString selectDevice(cl_platform_id platform, const QList<cl_device_id> &candidates, cl_device_id *device);

    Mode mode() const { return m_mode; }
    // Zero-terminated, valid after selectDevice.
    const cl_context_properties *contextProperties() const { return m_properties.data(); }

    // An OpenCL image for the bound 2D texture; null with *error set on failure.
    cl_mem createFromTexture(cl_context context, unsigned int texture, cl_int *error);
    // Makes the image usable by OpenCL; the copy path uploads the texture only when its content is needed.
    cl_int acquire(cl_command_queue queue, cl_mem image, bool contentNeeded);
    // Hands the image back to OpenGL and waits until the texture holds its pixels. The caller
    // releases the memory object on success.
    cl_int release(cl_command_queue queue, cl_mem image);

private:
    struct CopiedTexture
    {
        unsigned int texture = 0;
        QSize size;
        unsigned int glFormat = 0;
        unsigned int glType = 0;
        int bytesPerPixel = 0;
    };

    Mode m_mode = Mode::Copy;
    std::vector<cl_context_properties> m_properties;
    QHash<cl_mem, CopiedTexture> m_copies;
};
