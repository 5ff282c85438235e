#pragma once

#include <QMutex>
#include <QSize>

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
    // Makes the texture available again; false when it already was.
    bool release();

private:
    friend class RenderResultTexturePool;

    QSize m_size;
    mutable QMutex m_mutex;
    unsigned int m_textureId = 0;
    bool m_available = false;
};
