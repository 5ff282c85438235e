/*
 * Guards a texture's id, context and availability flag with one mutex per texture.
 */
#include "render/RenderResultTexture.h"

#include <QMutexLocker>
#include <QOpenGLContext>

RenderResultTexture::RenderResultTexture(QSize size)
    : m_size(size)
{
}

unsigned int RenderResultTexture::textureId() const
{
    QMutexLocker lock(&m_mutex);
    return m_textureId;
}

QOpenGLContext *RenderResultTexture::context() const
{
    QMutexLocker lock(&m_mutex);
    return m_context;
}

bool RenderResultTexture::release()
{
    QMutexLocker lock(&m_mutex);
    // A second release changes nothing; a true result marks the call that freed it.
    if (m_available)
        return false;
    m_available = true;
    return true;
}
