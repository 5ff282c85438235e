#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QString>

#include <memory>

class RenderContext;

// What the render thread has, for the tests of the render engine's parts: an OpenGL context
// current on an offscreen surface and the render context on it (the real PoCL device, the build
// tree's shared program cache).
class RenderTestEnvironment
{
public:
    // With shareContexts the OpenGL context shares with the application's global share context.
    explicit RenderTestEnvironment(bool shareContexts = false);
    ~RenderTestEnvironment();
    RenderTestEnvironment(const RenderTestEnvironment &) = delete;
    RenderTestEnvironment &operator=(const RenderTestEnvironment &) = delete;

    // Empty when the contexts are ready, else what went wrong.
    QString error() const;

    QOffscreenSurface surface;
    QOpenGLContext gl;
    std::shared_ptr<RenderContext> context;
};
