#pragma once

#include "render/opencl/CLContext.h"
#include "render/opencl/CLProgramManager.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

// What the render thread has: an OpenGL context current on an offscreen surface, the OpenCL
// context on it (the real PoCL device) and a program manager using the build tree's shared cache.
class CLTestEnvironment
{
public:
    CLTestEnvironment();
    ~CLTestEnvironment();

    bool isReady() const { return gl.isValid() && cl && !cl->hasError(); }

    // <build tree>/program-cache/, shared by every test run of the tree under CTest.
    static QString sharedProgramCache();
    static void useProgramCache(const QString &directory);
    // A program builder that builds nothing: it creates "<its path>.started", sleeps for 30 s and, when
    // nothing ended it before, creates "<its path>.finished". Written into the test root (with neither
    // file beside it) on each call; returns its path.
    static QString slowBuilder();

    // Blocking transfers of float RGBA pixels, row 0 first, through the test kernels.
    void writeImage(cl_mem image, QSize size, const QVector<float> &rgba);
    QVector<float> readImage(cl_mem image, QSize size);

    QOffscreenSurface surface;
    QOpenGLContext gl;
    std::unique_ptr<CLContext> cl;
    std::unique_ptr<CLProgramManager> programs;
};

// IEEE half conversions written out here, independent of the device's, for expected values.
namespace CLTestHalf {
uint16_t fromFloat(float value);
float toFloat(uint16_t half);
}
