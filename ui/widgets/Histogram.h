#pragma once

#include "render/RenderResult.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <array>
#include <memory>
#include <vector>

class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

// A 256-bin colour histogram drawn as anti-aliased curves over a faint area, for all channels
// together or one channel. The bins come either from a screen render result (normalised here) or
// from a texture an effect plug-in publishes for its controls.
class Histogram : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit Histogram(QWidget *parent = nullptr);
    ~Histogram() override;

    void setHistogramData(const RenderResultPtr &result);
    // The texture is shared with its publisher, which frees its storage; null clears it.
    void setTexture(std::shared_ptr<QOpenGLTexture> texture);
    // 0 all channels, 1 red, 2 green, 3 blue, 4 luminance.
    void setMode(int mode);
    int mode() const { return m_mode; }

    int heightForWidth(int width) const override;

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void dropVertexObjects();

    std::shared_ptr<QOpenGLTexture> m_texture;
    std::vector<std::array<float, 4>> m_bins;
    QOpenGLShaderProgram *m_program = nullptr;
    QOpenGLVertexArrayObject *m_vertexArray = nullptr;
    QOpenGLBuffer *m_vertexBuffer = nullptr;
    int m_mode = 0;
};
