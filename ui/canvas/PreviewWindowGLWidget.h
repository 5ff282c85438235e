#pragma once

#include "render/RenderResult.h"
#include "ui/canvas/DisplayLutTexture.h"
#include "ui/canvas/ResultTextureCopy.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QPoint>
#include <QSize>
#include <QWindow>

class QOpenGLContext;
class QOpenGLShaderProgram;
class PreviewWindow;

// The preview window's picture: the latest screen result fitted to the window (enlarged too),
// through the monitor's display lookup table, with nothing else drawn.
//
// A native window with an OpenGL context of its own, made for the X screen the window is on: a
// context there cannot share with the canvas's when that is another X screen, and Qt's OpenGL
// widgets, composed by their top-level window, then show nothing. Where the context shares with
// the canvas's, the result's texture is drawn as it is; otherwise a copy of it.
class PreviewWindowGLWidget : public QWindow, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit PreviewWindowGLWidget(const PreviewWindow &owner);
    ~PreviewWindowGLWidget() override;

    void setRenderResult(RenderResultPtr renderResult);
    QSize fitSize() const { return m_fitSize; }
    // Null until the window is first drawn, and again while it has no native surface.
    QOpenGLContext *context() const { return m_context; }

public slots:
    void screenChanged(QPoint screenCenter);

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool makeContextCurrent();
    void initializeGL();
    void paintGL();
    void render();
    void releaseGL();
    void logGlErrors(const QString &label);
    GLuint pictureTexture();

    const PreviewWindow &m_owner;
    QOpenGLContext *m_context = nullptr;
    RenderResultPtr m_renderResult;
    QOpenGLShaderProgram *m_program = nullptr;
    QOpenGLVertexArrayObject m_vertexArray;
    QOpenGLBuffer m_vertexBuffer{QOpenGLBuffer::VertexBuffer};
    QSize m_imageSize{-1, -1};
    QSize m_fitSize{-1, -1};
    QPoint m_screenCenter;
    DisplayLutTexture m_displayLut;
    ResultTextureCopy m_pictureCopy;
};
