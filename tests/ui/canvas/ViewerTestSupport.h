#pragma once

#include "render/RenderResult.h"
#include "render/RenderResultTexturePool.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QtMath>

#include <cmath>
#include <memory>
#include <vector>

// What the canvas tests share: the program's OpenGL set-up, results made from known linear texels
// in the widget's share group, and the independent sRGB encoding the displayed values are held to.
namespace ViewerTestSupport {

// Call before the application object exists.
inline void prepareOpenGL()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

// A screen result of w x h linear RGBA texels, row 0 first (the canvas's bottom row), in a texture
// of the current context's share group, as the render engine hands it over.
inline RenderResultPtr makeResultInCurrentContext(RenderResultTexturePool &pool, int w, int h,
                                                  const std::vector<float> &texels, int workingProfile = 0)
{
    auto result = std::make_shared<RenderResult>();
    result->setWidth(w);
    result->setHeight(h);
    result->setWorkingProfile(workingProfile);
    result->setTexture(pool.acquire(QSize(w, h)));
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glBindTexture(GL_TEXTURE_2D, result->textureId());
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glFinish();
    return result;
}

// The same in a texture of the widget's share group.
inline RenderResultPtr makeResult(QOpenGLWidget &widget, RenderResultTexturePool &pool, int w, int h,
                                  const std::vector<float> &texels, int workingProfile = 0)
{
    widget.makeCurrent();
    RenderResultPtr result = makeResultInCurrentContext(pool, w, h, texels, workingProfile);
    widget.doneCurrent();
    return result;
}

inline double srgbEncode(double linear)
{
    linear = qBound(0.0, linear, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

inline int srgb8(double linear)
{
    return int(std::lround(srgbEncode(linear) * 255.0));
}

} // namespace ViewerTestSupport
