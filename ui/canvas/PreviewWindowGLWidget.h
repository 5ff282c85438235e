#pragma once

#include "render/RenderResult.h"
#include "ui/canvas/DisplayLutTexture.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>

class QOpenGLShaderProgram;
class PreviewWindow;

// The preview window's picture: the latest screen result fitted to the widget (enlarged too),
// through the monitor's display lookup table, with nothing else drawn.
class PreviewWindowGLWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit PreviewWindowGLWidget(QWidget *parent = nullptr);
    ~PreviewWindowGLWidget() override;

    void setRenderResult(RenderResultPtr renderResult);
    QSize fitSize() const { return m_fitSize; }

public slots:
    void screenChanged(QPoint screenCenter);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void logGlErrors(const QString &label);
    PreviewWindow *previewWindow() const;

    RenderResultPtr m_renderResult;
    QOpenGLShaderProgram *m_program = nullptr;
    QOpenGLVertexArrayObject m_vertexArray;
    QOpenGLBuffer m_vertexBuffer{QOpenGLBuffer::VertexBuffer};
    QSize m_imageSize{-1, -1};
    QSize m_fitSize{-1, -1};
    QPoint m_screenCenter;
    DisplayLutTexture m_displayLut;
};
