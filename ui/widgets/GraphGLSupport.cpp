/*
 * Registers the shader resource once per process and drops texture shares, switching OpenGL
 * contexts only when the share is the last one and its texture still has storage.
 */
#include "ui/widgets/GraphGLSupport.h"

#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QOpenGLWidget>

void GraphGLSupport::registerShaders()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(GraphWidgetShaders);
        return true;
    }();
    Q_UNUSED(registered)
}

void GraphGLSupport::release(std::shared_ptr<QOpenGLTexture> &texture, QOpenGLWidget *widget)
{
    if (!texture)
        return;
    const bool lastHolder = texture.use_count() == 1 && texture->isCreated();
    if (lastHolder && widget && widget->context()) {
        QOpenGLContext *previous = QOpenGLContext::currentContext();
        if (previous == widget->context()) {
            texture.reset();
            return;
        }
        // Noted before makeCurrent replaces it, so that a caller working in another context gets
        // that context back on the same surface.
        QSurface *previousSurface = previous ? previous->surface() : nullptr;
        widget->makeCurrent();
        texture.reset();
        widget->doneCurrent();
        if (previous && previousSurface)
            previous->makeCurrent(previousSurface);
        return;
    }
    texture.reset();
}
