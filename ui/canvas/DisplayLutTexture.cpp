#include "ui/canvas/DisplayLutTexture.h"

#include "app/Log.h"
#include "project/ColorLut.h"
#include "render/Compositor.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLTexture>

#include <memory>

DisplayLutTexture::~DisplayLutTexture()
{
    // The owner destroys the texture with its context current; this only frees the wrapper.
    delete m_texture;
}

namespace {

// QOpenGLTexture counts the storage as allocated once it has asked for it; whether the driver took
// the format and the size shows only in the first level's width.
bool displayLutStorageMade(const QOpenGLTexture &texture)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLExtraFunctions *gl = context->extraFunctions();
    GLint previous = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
    gl->glBindTexture(GL_TEXTURE_3D, texture.textureId());
    GLint width = 0;
    gl->glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    gl->glBindTexture(GL_TEXTURE_3D, GLuint(previous));
    return width == texture.width();
}

} // namespace

void DisplayLutTexture::update(int workingProfile, int renderingIntent, const QPoint &screenPoint)
{
    const QString key = ColorManagement::displayLutKey(workingProfile, renderingIntent, screenPoint);
    if (key == m_key)
        return;
    destroy();
    // A table that cannot be made stays unmade for its key: the views draw without it rather than
    // computing it again, and warning again, on every paint.
    m_key = key;
    ++m_builds;
    const ColorManagement::ColorLut lut = ColorManagement::displayLut(workingProfile, renderingIntent, screenPoint);
    const int n = lut.size;
    if (lut.isEmpty() || lut.data.size() != size_t(n) * size_t(n) * size_t(n) * 4u) {
        LOG_WARNING("ui_viewer") << QStringLiteral("The display lookup table is empty");
        return;
    }
    auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target3D);
    texture->setSize(n, n, n);
    texture->setFormat(QOpenGLTexture::RGBA16F);
    texture->setMipLevels(1);
    texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::Float32);
    if (!texture->isCreated() || !displayLutStorageMade(*texture)) {
        // The driver's errors belong to this failure, not to the view's next drawing step.
        const QStringList errors = glErrorString();
        LOG_WARNING("ui_viewer") << QStringLiteral("The display lookup table texture could not be made")
                                 << (errors.isEmpty() ? QString() : QStringLiteral("(%1)").arg(errors.join(QStringLiteral(", "))));
        texture->destroy();
        return;
    }
    QOpenGLPixelTransferOptions options;
    options.setAlignment(4);
    texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::Float32, lut.data.data(), &options);
    texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    texture->setWrapMode(QOpenGLTexture::ClampToEdge);
    m_texture = texture.release();
}

namespace {

// QOpenGLTexture's own unit-restoring bind adds GL_TEXTURE0 to the already offset unit it read
// back, which is an invalid enum; so the unit is restored here.
void displayLutBindOn(int unit, GLuint textureId)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    GLint active = GL_TEXTURE0;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl->glBindTexture(GL_TEXTURE_3D, textureId);
    gl->glActiveTexture(GLenum(active));
}

} // namespace

void DisplayLutTexture::bind(int unit)
{
    if (m_texture)
        displayLutBindOn(unit, m_texture->textureId());
}

void DisplayLutTexture::release(int unit)
{
    displayLutBindOn(unit, 0);
}

void DisplayLutTexture::destroy()
{
    m_key.clear();
    if (!m_texture)
        return;
    m_texture->destroy();
    delete m_texture;
    m_texture = nullptr;
}
