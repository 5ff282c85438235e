#pragma once

#include <CL/cl.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class RenderContext;
class QOpenGLTexture;

// What the render thread gives a plug-in: an OpenGL context current on an offscreen surface and
// the render context on it (the real PoCL device, the build tree's program cache), plus float RGBA
// image transfers for checking pixels.
class PluginTestEnvironment
{
public:
    PluginTestEnvironment();
    ~PluginTestEnvironment();

    bool isReady() const;
    RenderContext *context() const { return m_context.get(); }
    std::shared_ptr<RenderContext> sharedContext() const { return m_context; }

    // A float RGBA image holding the pixels (row 0 first), at least two rows high so that it stays
    // two-dimensional.
    cl_mem createImage(QSize size, const std::vector<float> &rgba);
    // A float RGBA image cleared to transparent black.
    cl_mem createImage(QSize size);
    std::vector<float> readImage(cl_mem image, QSize size);
    // The 256 x 1 float RGBA texture's values, bin-major.
    std::vector<float> readTexture(const std::shared_ptr<QOpenGLTexture> &texture);

    static bool allFinite(const std::vector<float> &values);

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_gl;
    std::shared_ptr<RenderContext> m_context;
};
