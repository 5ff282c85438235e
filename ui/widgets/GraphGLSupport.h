#pragma once

#include <memory>

class QOpenGLTexture;
class QOpenGLWidget;

// What the OpenGL graph widgets share: their compiled-in shader programs and the way they let go of
// a texture that a plug-in or the render engine published to them.
class GraphGLSupport
{
public:
    // Makes ":/shaders/..." of the graph widgets available.
    static void registerShaders();

    // Drops the widget's share of a published texture. The publisher frees the GL storage in its own
    // context; only when the widget turns out to be the last holder is the texture deleted here, with
    // the widget's context (of the same share group) current so its storage is really freed.
    static void release(std::shared_ptr<QOpenGLTexture> &texture, QOpenGLWidget *widget);
};
