#pragma once

#include <QByteArray>
#include <QSize>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QString;

// Reads the texels of an RGBA16F texture that lives in another context's share group, such as a screen
// result's picture read for a project's thumbnail or the preview, through a context of its own that
// joins that group on the owner's screen. A context on another X screen
// cannot join the group; it draws copies of what this reads.
class SharedTextureReader
{
public:
    SharedTextureReader();
    ~SharedTextureReader();
    SharedTextureReader(const SharedTextureReader &) = delete;
    SharedTextureReader &operator=(const SharedTextureReader &) = delete;

    // The texels of texture, made in owner at that size, as half-float RGBA, row 0 first. Empty, with the
    // reason in failure, when they cannot be read, also when the texture is not of that size. The context current before the call is current
    // again after it.
    QByteArray read(QOpenGLContext *owner, unsigned int texture, const QSize &size, QString *failure);

private:
    bool joinShareGroupOf(QOpenGLContext *owner, QString *failure);
    // With the reading context current.
    QByteArray texelsOf(unsigned int texture, const QSize &size, QString *failure);

    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_surface;
};
