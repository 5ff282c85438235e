#pragma once

#include <QMutex>
#include <QPointer>
#include <QSize>

class QOpenGLContext;
class RenderResultTexturePool;

// A pooled OpenGL texture holding one screen result. The pool creates and deletes it; a result
// hands it back by release when the result dies.
class RenderResultTexture
{
public:
    explicit RenderResultTexture(QSize size);

    QSize size() const { return m_size; }
    unsigned int textureId() const;
    bool isNull() const { return textureId() == 0; }
    // The context the texture was made in: only contexts that share with it can draw the texture.
    QOpenGLContext *context() const;
    // Makes the texture available again; false when it already was.
    bool release();

private:
    friend class RenderResultTexturePool;

    QSize m_size;
    mutable QMutex m_mutex;
    unsigned int m_textureId = 0;
    QPointer<QOpenGLContext> m_context;
    bool m_available = false;
};
