#include "ui/canvas/DisplayLutTexture.h"

#include "app/Log.h"
#include "project/ColorLut.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLTexture>

DisplayLutTexture::~DisplayLutTexture()
{
    // The owner destroys the texture with its context current; this only frees the wrapper.
    delete m_texture;
}

void DisplayLutTexture::update(int workingProfile, int renderingIntent, const QPoint &screenPoint)
{
    const QString key = ColorManagement::displayLutKey(workingProfile, renderingIntent, screenPoint);
    if (key == m_key)
        return;
    destroy();
    const ColorManagement::ColorLut lut = ColorManagement::displayLut(workingProfile, renderingIntent, screenPoint);
    const int n = lut.size;
    if (lut.isEmpty() || lut.data.size() != size_t(n) * size_t(n) * size_t(n) * 4u) {
        LOG_WARNING("ui_viewer") << QStringLiteral("The display lookup table is empty");
        return;
    }
    auto *texture = new QOpenGLTexture(QOpenGLTexture::Target3D);
    texture->setSize(n, n, n);
    texture->setFormat(QOpenGLTexture::RGBA16F);
    texture->setMipLevels(1);
    texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt16);
    if (!texture->isCreated()) {
        LOG_WARNING("ui_viewer") << QStringLiteral("The display lookup table texture could not be made");
        delete texture;
        return;
    }
    QOpenGLPixelTransferOptions options;
    options.setAlignment(2);
    texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt16, lut.data.data(), &options);
    texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    texture->setWrapMode(QOpenGLTexture::ClampToEdge);
    m_texture = texture;
    m_key = key;
    ++m_builds;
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
    if (!m_texture)
        return;
    m_texture->destroy();
    delete m_texture;
    m_texture = nullptr;
    m_key.clear();
}
