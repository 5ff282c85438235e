/*
 * Hands out textures by size and keeps a shared pointer to each one it makes, held or free, until
 * it deletes it. acquire drops free textures of other sizes, then looks for a free one of the
 * wanted size, and creates one only when that search fails. Where both locks are needed, the
 * pool's mutex is taken before the texture's; release takes just the texture's, so it does not
 * wait for the pool's.
 */
#include "render/RenderResultTexturePool.h"

#include "app/Log.h"
#include "render/RenderResultTexture.h"

#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStringList>

RenderResultTexturePool::RenderResultTexturePool(QOpenGLContext *context)
    : m_context(context)
{
}

// Held textures go too: a result that outlives the pool still has the object, but its id reads 0.
RenderResultTexturePool::~RenderResultTexturePool()
{
    QMutexLocker lock(&m_mutex);
    QOpenGLFunctions *gl = functions();
    while (!m_textures.isEmpty()) {
        std::shared_ptr<RenderResultTexture> texture = m_textures.takeLast();
        deleteTexture(*texture, gl);
    }
}

QOpenGLFunctions *RenderResultTexturePool::functions() const
{
    // The render thread's context shares with the GUI's; whichever of the group is current will do.
    QOpenGLContext *current = QOpenGLContext::currentContext();
    // A context made current here stays current after the call returns.
    if (!current && m_context && m_context->surface() && m_context->makeCurrent(m_context->surface()))
        current = m_context;
    if (!current)
        LOG_WARNING("render") << QStringLiteral("No OpenGL context is current for the result textures");
    return current ? current->functions() : nullptr;
}

void RenderResultTexturePool::deleteTexture(RenderResultTexture &texture, QOpenGLFunctions *functions)
{
    QMutexLocker lock(&texture.m_mutex);
    if (texture.m_textureId != 0 && functions)
        functions->glDeleteTextures(1, &texture.m_textureId);
    texture.m_textureId = 0;
}

bool RenderResultTexturePool::isAvailable(const RenderResultTexture &texture)
{
    QMutexLocker lock(&texture.m_mutex);
    return texture.m_available;
}

std::shared_ptr<RenderResultTexture> RenderResultTexturePool::acquire(QSize size)
{
    QMutexLocker lock(&m_mutex);
    QOpenGLFunctions *gl = functions();

    // Only acquire hands a texture out, under the pool's lock: one seen available stays so here.
    for (int i = m_textures.size() - 1; i >= 0; --i) {
        // Walking from the end keeps takeAt from shifting entries not yet visited.
        if (m_textures.at(i)->size() != size && isAvailable(*m_textures.at(i))) {
            std::shared_ptr<RenderResultTexture> texture = m_textures.takeAt(i);
            deleteTexture(*texture, gl);
        }
    }

    // A result of another size may have been given back since the walk above kept its texture.
    for (const std::shared_ptr<RenderResultTexture> &texture : qAsConst(m_textures)) {
        if (texture->size() != size)
            continue;
        QMutexLocker textureLock(&texture->m_mutex);
        // An entry that got no GL name has id 0 and is passed over, so a later call tries again.
        if (texture->m_available && texture->m_textureId != 0) {
            texture->m_available = false;
            return texture;
        }
    }

    auto texture = std::make_shared<RenderResultTexture>(size);
    {
        QMutexLocker textureLock(&texture->m_mutex);
        if (gl) {
            gl->glGenTextures(1, &texture->m_textureId);
            texture->m_context = QOpenGLContext::currentContext();
            if (texture->m_textureId != 0) {
                gl->glBindTexture(GL_TEXTURE_2D, texture->m_textureId);
                // The null pointer reserves storage without uploading, so the pixels are undefined
                // until something is written to them.
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.width(), size.height(), 0, GL_RGBA,
                                 GL_UNSIGNED_BYTE, nullptr);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                // The default minifying filter needs mipmaps; with level 0 alone the texture would
                // be incomplete.
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            }
        }
        texture->m_available = false;
    }
    m_textures.append(texture);
    return texture;
}

int RenderResultTexturePool::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_textures.size();
}

qint64 RenderResultTexturePool::memoryUsage() const
{
    QMutexLocker lock(&m_mutex);
    qint64 bytes = 0;
    // Four 16-bit channels take 8 bytes a pixel: 1920x1080 gives 16588800. Widening the width
    // first keeps the product out of 32-bit int.
    for (const std::shared_ptr<RenderResultTexture> &texture : m_textures)
        bytes += qint64(texture->size().width()) * texture->size().height() * 8;
    return bytes;
}

QString RenderResultTexturePool::describe() const
{
    QMutexLocker lock(&m_mutex);
    QStringList sizes;
    // Listed in pool order, such as 1920x1080 800x600.
    for (const std::shared_ptr<RenderResultTexture> &texture : m_textures)
        sizes.append(QStringLiteral("%1x%2").arg(texture->size().width()).arg(texture->size().height()));
    return sizes.join(QLatin1Char(' '));
}
