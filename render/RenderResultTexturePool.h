#pragma once

#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

#include <memory>

class QOpenGLContext;
class QOpenGLFunctions;
class RenderResultTexture;

// The RGBA16F textures that screen results are copied into, pooled by size. Textures live in
// the render thread's share group, so the GUI's OpenGL widgets can draw them.
class RenderResultTexturePool
{
public:
    explicit RenderResultTexturePool(QOpenGLContext *context);
    ~RenderResultTexturePool();
    RenderResultTexturePool(const RenderResultTexturePool &) = delete;
    RenderResultTexturePool &operator=(const RenderResultTexturePool &) = delete;

    // A texture of that size no result holds, created when there is none. Textures of other sizes
    // that no result holds are deleted; a held one stays whole until it is given back, since the
    // result's readers use its number. Texture id 0 when OpenGL gave no texture name.
    std::shared_ptr<RenderResultTexture> acquire(QSize size);

    int count() const;
    qint64 memoryUsage() const;
    QString describe() const;

private:
    QOpenGLFunctions *functions() const;
    static void deleteTexture(RenderResultTexture &texture, QOpenGLFunctions *functions);
    static bool isAvailable(const RenderResultTexture &texture);

    QOpenGLContext *m_context = nullptr;
    mutable QMutex m_mutex;
    QList<std::shared_ptr<RenderResultTexture>> m_textures;
};
