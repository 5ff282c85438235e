/*
 * Draws a shared texture, or a shader-made background when there is none, over the whole widget.
 * New textures arrive through the slots, which swap the pointer and ask for a repaint; the drawing
 * itself happens in paintGL. The program and the vertex array are made in initializeGL and live
 * until the destructor.
 */
#include "ui/widgets/OpenGLView.h"

#include "app/Log.h"
#include "plugins/framework/include/PluginUITextures.h"
#include "ui/widgets/GraphGLSupport.h"

#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QVariant>

OpenGLView::OpenGLView(QWidget *parent)
    : QOpenGLWidget(parent)
{
    GraphGLSupport::registerShaders();
    QSizePolicy policy = sizePolicy();
    // Without this flag layouts do not ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

OpenGLView::~OpenGLView()
{
    // The program is null if the view was never initialised, and then there is no GL state to
    // free. Otherwise the context must be current while these objects are deleted.
    if (m_program) {
        makeCurrent();
        delete m_program;
        m_program = nullptr;
        m_vertexArray->destroy();
        delete m_vertexArray;
        m_vertexArray = nullptr;
        doneCurrent();
    }
    GraphGLSupport::release(m_texture, this);
}

void OpenGLView::setTexture(std::shared_ptr<QOpenGLTexture> texture)
{
    if (texture != m_texture) {
        std::shared_ptr<QOpenGLTexture> previous = std::move(m_texture);
        m_texture = std::move(texture);
        GraphGLSupport::release(previous, this);
    }
    // The same texture set again still repaints, so new contents in it show.
    update();
}

void OpenGLView::uiTextureChanged(QUuid effectId, QString propertyName, std::shared_ptr<QOpenGLTexture> texture)
{
    // A view without the tags has invalid properties, which match nothing, so it ignores every
    // announcement.
    if (property("effect-id") != QVariant::fromValue(effectId)
        || property("effect-property") != QVariant::fromValue(propertyName))
        return;
    setTexture(std::move(texture));
}

int OpenGLView::heightForWidth(int width) const
{
    // The division drops the remainder: a width of 100 gives 33.
    return width / 3;
}

void OpenGLView::initializeGL()
{
    initializeOpenGLFunctions();
    m_vertexArray = new QOpenGLVertexArrayObject;
    m_vertexArray->create();
    m_program = new QOpenGLShaderProgram;
    if (!m_program->addCacheableShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/shaders/openglview.vert"))
        || !m_program->addCacheableShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/shaders/openglview.frag"))
        || !m_program->link())
        LOG_WARNING("ui_openglview") << QStringLiteral("OpenGLView::initializeGL()") << m_program->log();
    m_program->removeAllShaders();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_program->bind();
    m_vertexArray->bind();
}

void OpenGLView::resizeGL(int width, int height)
{
    glViewport(0, 0, width, height);
}

void OpenGLView::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT);
    // The widget's framebuffer may be rebound between paints; the program and array stay ours.
    m_program->bind();
    m_vertexArray->bind();
    // A texture whose storage has been freed counts as none, even while the pointer is still held.
    if (m_texture && m_texture->isCreated()) {
        glActiveTexture(GL_TEXTURE1);
        m_texture->bind();
        m_texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        // The value 1 names the texture unit made active above; the two must agree.
        m_program->setUniformValue("image", 1);
        m_program->setUniformValue("readFromImage", true);
    } else {
        m_program->setUniformValue("readFromImage", false);
    }
    // The four vertices form two triangles. A core profile needs a bound vertex array for this
    // even when it holds no attributes.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
