/*
 * Copies a texture's texels to main memory through a private OpenGL context that shares objects
 * with the texture's owner. read checks its arguments, notes the current context, has
 * joinShareGroupOf provide the context and surface, lets texelsOf do the transfer and then
 * restores what was current. The context and surface are kept between reads. A failed step writes
 * its reason through the failure pointer, which must not be null, and the result is then empty.
 */
#include "render/SharedTextureReader.h"

#include "render/Compositor.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QString>
#include <QStringList>
#include <QSurfaceFormat>

SharedTextureReader::SharedTextureReader() = default;

SharedTextureReader::~SharedTextureReader() = default;

bool SharedTextureReader::joinShareGroupOf(QOpenGLContext *owner, QString *failure)
{
    // The pair from an earlier read serves again while it shares with this owner; an owner from
    // another share group makes it be rebuilt.
    if (m_context && QOpenGLContext::areSharing(m_context.get(), owner))
        return true;
    // The members are filled again only at the end, once both parts work, so a failed attempt
    // leaves them null and the next read starts afresh.
    m_context.reset();
    m_surface.reset();
    auto context = std::make_unique<QOpenGLContext>();
    context->setShareContext(owner);
    context->setScreen(owner->screen());
    // It never draws: a multisampled surface would only cost, and some drivers cannot make one offscreen.
    QSurfaceFormat format = owner->format();
    format.setSamples(0);
    context->setFormat(format);
    // Creation can succeed without the sharing asked for. The texture number would then name
    // nothing, or another texture, in this context, so sharing is checked separately.
    if (!context->create() || !QOpenGLContext::areSharing(context.get(), owner)) {
        *failure = QStringLiteral("no OpenGL context shares with the one the picture is in");
        return false;
    }
    auto surface = std::make_unique<QOffscreenSurface>(owner->screen());
    // Takes the format the context really got, which may differ from the one requested, so that
    // the two fit together in makeCurrent.
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid()) {
        *failure = QStringLiteral("no surface to read the picture on");
        return false;
    }
    m_context = std::move(context);
    m_surface = std::move(surface);
    return true;
}

QByteArray SharedTextureReader::texelsOf(unsigned int texture, const QSize &size, QString *failure)
{
    using GetTexImage = void(QOPENGLF_APIENTRYP)(GLenum, GLint, GLenum, GLenum, void *);
    // OpenGL ES has no glGetTexImage and Qt's common function classes do not offer it, so it is
    // looked up at run time and may be absent.
    const auto getTexImage = reinterpret_cast<GetTexImage>(m_context->getProcAddress("glGetTexImage"));
    if (!getTexImage) {
        *failure = QStringLiteral("OpenGL cannot read texture images");
        return QByteArray();
    }
    QOpenGLFunctions *gl = m_context->functions();
    QOpenGLExtraFunctions *extra = m_context->extraFunctions();
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // The image is read whole into a buffer of the size asked for: a number that now names a texture
    // of another size must not be read into it.
    GLint width = 0;
    GLint height = 0;
    extra->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    extra->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (QSize(width, height) != size) {
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        glErrorString();
        *failure = QStringLiteral("the picture's texture is %1x%2, not the %3x%4 of the picture")
                       .arg(width).arg(height).arg(size.width()).arg(size.height());
        return QByteArray();
    }
    // Four channels of two bytes each: 1920x1080 takes 16,588,800 bytes. Each row is a multiple of
    // 8 bytes, so no pack alignment adds padding and the size is exact. The buffer starts
    // uninitialized because the read overwrites it.
    QByteArray texels(qsizetype(size.width()) * size.height() * 4 * 2, Qt::Uninitialized);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, texels.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    const QStringList errors = glErrorString();
    // After an error the buffer may still hold uninitialized bytes, so it is dropped rather than
    // returned.
    if (!errors.isEmpty()) {
        *failure = QStringLiteral("the picture's texels could not be read (%1)").arg(errors.join(QStringLiteral(", ")));
        return QByteArray();
    }
    return texels;
}

QByteArray SharedTextureReader::read(QOpenGLContext *owner, unsigned int texture, const QSize &size, QString *failure)
{
    if (!owner || texture == 0 || size.isEmpty()) {
        *failure = QStringLiteral("the picture has no texture");
        return QByteArray();
    }
    // Noted before joinShareGroupOf and makeCurrent, since the latter replaces the caller's
    // current context.
    QOpenGLContext *previous = QOpenGLContext::currentContext();
    QSurface *previousSurface = previous ? previous->surface() : nullptr;
    QByteArray texels;
    if (joinShareGroupOf(owner, failure)) {
        if (m_context->makeCurrent(m_surface.get())) {
            texels = texelsOf(texture, size, failure);
            m_context->doneCurrent();
        } else {
            *failure = QStringLiteral("the reading context cannot be made current");
        }
    }
    // Reached after failures too, so the caller gets its context back either way. If none was
    // current before, none is made current here.
    if (previous)
        previous->makeCurrent(previousSurface);
    return texels;
}
