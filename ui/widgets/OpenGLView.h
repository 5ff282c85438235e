#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <QUuid>

#include <memory>

class QOpenGLShaderProgram;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

// Shows a picture an effect plug-in draws for its controls (a preview, a graph) over a dark
// checkerboard. The owner tags it with the dynamic properties "effect-id" and "effect-property".
class OpenGLView : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit OpenGLView(QWidget *parent = nullptr);
    ~OpenGLView() override;

    int heightForWidth(int width) const override;

public slots:
    // The texture is shared with its publisher, which frees its storage; null clears it. The effect row
    // calls it by name with the texture published before the view was built, as it calls the histogram
    // editors' updateHistogram.
    void setTexture(std::shared_ptr<QOpenGLTexture> texture);
    void uiTextureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    QOpenGLVertexArrayObject *m_vertexArray = nullptr;
    std::shared_ptr<QOpenGLTexture> m_texture;
    QOpenGLShaderProgram *m_program = nullptr;
};
