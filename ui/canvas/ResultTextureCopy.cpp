/*
 * Keeps one texture in the current OpenGL context as a copy of a result's picture, by reading the
 * texels from the source's context into memory and uploading them here. texture() hands out the
 * same copy until another result or another context comes, and reuses its storage where the size
 * is unchanged. A failed read leaves the earlier copy and its record alone, so the next call tries
 * again.
 */
#include "ui/canvas/ResultTextureCopy.h"

#include "render/RenderResultTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QString>

unsigned int ResultTextureCopy::texture(const RenderResultPtr &result, QString *failure)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context) {
        *failure = QStringLiteral("no OpenGL context is current to copy the picture into");
        return 0;
    }
    // A copy made in another context is no texture of this one.
    if (context != m_context) {
        m_texture = 0;
        m_size = QSize();
        m_copied.reset();
    }
    // The weak pointer does not keep an old result alive: once that is gone, lock() gives null,
    // which cannot equal a result that is not null.
    if (m_texture != 0 && result && m_copied.lock() == result)
        return m_texture;
    const std::shared_ptr<RenderResultTexture> source = result ? result->texture() : nullptr;
    if (!source) {
        *failure = QStringLiteral("the picture has no texture");
        return 0;
    }
    const QSize size = source->size();
    const QByteArray texels = m_reader.read(source->context(), source->textureId(), size, failure);
    if (texels.isEmpty())
        return 0;

    QOpenGLFunctions *gl = context->functions();
    if (m_texture == 0) {
        m_context = context;
        gl->glGenTextures(1, &m_texture);
        gl->glBindTexture(GL_TEXTURE_2D, m_texture);
        // Without mipmaps the default minifying filter would leave the texture incomplete.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_size = QSize();
    } else {
        gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    }
    // A new texture has an invalid m_size and so gets its storage here. Each texel is four half
    // floats, 8 bytes: 1920 by 1080 needs 16,588,800 bytes.
    if (size != m_size)
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.width(), size.height(), 0, GL_RGBA, GL_HALF_FLOAT,
                         texels.constData());
    else
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_RGBA, GL_HALF_FLOAT,
                            texels.constData());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_size = size;
    m_copied = result;
    return m_texture;
}

void ResultTextureCopy::destroy()
{
    // In any other context the number may name another texture.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (m_texture != 0 && context && context == m_context)
        context->functions()->glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_context = nullptr;
    m_size = QSize();
    m_copied.reset();
}
