#include "ui/canvas/PreviewWindowGLWidget.h"

#include "app/Log.h"
#include "render/Compositor.h"
#include "ui/canvas/CanvasShaders.h"
#include "ui/canvas/PreviewWindow.h"

#include <QMatrix4x4>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

PreviewWindowGLWidget::PreviewWindowGLWidget(QWidget *parent)
    : QOpenGLWidget(parent)
{
}

PreviewWindowGLWidget::~PreviewWindowGLWidget()
{
    if (!m_program)
        return;
    makeCurrent();
    if (m_vertexArray.isCreated())
        m_vertexArray.destroy();
    if (m_vertexBuffer.isCreated())
        m_vertexBuffer.destroy();
    m_displayLut.destroy();
    delete m_program;
    m_program = nullptr;
    doneCurrent();
}

PreviewWindow *PreviewWindowGLWidget::previewWindow() const
{
    return qobject_cast<PreviewWindow *>(window());
}

void PreviewWindowGLWidget::setRenderResult(RenderResultPtr renderResult)
{
    // Every result is shown here, also one that carries messages.
    m_imageSize = renderResult ? QSize(renderResult->width(), renderResult->height()) : QSize(-1, -1);
    m_renderResult = std::move(renderResult);
    update();
}

void PreviewWindowGLWidget::screenChanged(QPoint screenCenter)
{
    if (screenCenter == m_screenCenter)
        return;
    m_screenCenter = screenCenter;
    update();
}

void PreviewWindowGLWidget::logGlErrors(const QString &label)
{
    const QStringList errors = glErrorString();
    if (!errors.isEmpty())
        LOG_WARNING("ui_preview-window") << QStringLiteral("GL errors") << label
                                         << QStringLiteral("(%1)").arg(errors.join(QStringLiteral(", ")));
}

void PreviewWindowGLWidget::initializeGL()
{
    initializeOpenGLFunctions();
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Initialize GL"));
    m_program = new QOpenGLShaderProgram;
    QString log;
    if (!CanvasShaders::build(*m_program, QStringLiteral("preview"), &log))
        LOG_CRITICAL_ALWAYS("ui_preview-window") << QStringLiteral("The preview shader program failed:") << log;
    m_program->bind();
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Shaders compiled"));
}

void PreviewWindowGLWidget::resizeGL(int w, int h)
{
    m_fitSize = QSize(width() - 24, height() - 24);
    glViewport(0, 0, w, h);
}

void PreviewWindowGLWidget::paintGL()
{
    if (!m_imageSize.isValid() || !m_program)
        return;
    m_program->bind();
    if (m_vertexArray.isCreated())
        m_vertexArray.destroy();
    if (m_vertexBuffer.isCreated())
        m_vertexBuffer.destroy();
    m_vertexArray.create();
    m_vertexArray.bind();
    m_vertexBuffer.create();
    m_vertexBuffer.bind();
    const float w = m_imageSize.width() * 0.5f;
    const float h = m_imageSize.height() * 0.5f;
    const GLfloat vertices[24] = {-w, -h, 0.0f, 0.0f, w, -h, 1.0f, 0.0f, -w, h, 0.0f, 1.0f,
                                  -w, h,  0.0f, 1.0f, w, -h, 1.0f, 0.0f, w,  h, 1.0f, 1.0f};
    m_vertexBuffer.allocate(vertices, int(sizeof(vertices)));
    m_program->enableAttributeArray("inputVertexPos");
    m_program->setAttributeBuffer("inputVertexPos", GL_FLOAT, 0, 2, 4 * int(sizeof(GLfloat)));
    m_program->enableAttributeArray("inputTexturePos");
    m_program->setAttributeBuffer("inputTexturePos", GL_FLOAT, 2 * int(sizeof(GLfloat)), 2, 4 * int(sizeof(GLfloat)));
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Vertex objects created"));
    m_vertexBuffer.release();
    m_vertexArray.release();

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Cleared pre-paint"));

    PreviewWindow *owner = previewWindow();
    Project::Project *project = owner ? owner->project().data() : nullptr;
    if (!project)
        return;

    QMatrix4x4 transform;
    transform.scale(project->computeFitZoom(m_fitSize));
    QMatrix4x4 projection;
    projection.ortho(-width() / 2.0f, width() / 2.0f, -height() / 2.0f, height() / 2.0f, -1.0f, 1.0f);
    m_program->setUniformValue("transformMatrix", transform);
    m_program->setUniformValue("projectionMatrix", projection);

    const GLuint textureId = m_renderResult ? m_renderResult->textureId() : 0;
    GLint activeUnit = GL_TEXTURE0;
    if (textureId != 0) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textureId);
        m_program->setUniformValue("renderedImage", 0);
        logGlErrors(QStringLiteral("PreviewWindowGLWidget::Texture bind"));
    }
    if (m_renderResult)
        m_displayLut.update(m_renderResult->workingProfile(), m_renderResult->renderingIntent(), m_screenCenter);
    QOpenGLTexture *lut = m_displayLut.texture();
    m_program->setUniformValue("hasDisplayLUT", lut ? 1 : 0);
    if (lut) {
        m_program->setUniformValue("displayLUT", 1);
        m_displayLut.bind(1);
    }
    m_vertexArray.bind();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Draw"));
    m_vertexArray.release();
    if (textureId != 0)
        glActiveTexture(GLenum(activeUnit));
    if (lut)
        m_displayLut.release(1);
}
