/*
 * Draws the preview picture straight onto a native window, in an OpenGL context the window makes
 * for itself. A new result, screen position or size only stores state and asks for an update; the
 * update request and the expose event both end in render(), which makes the context current,
 * paints and swaps. Context and shader program are made on the first draw that finds the window
 * exposed and dropped when the native surface is about to go, so a later draw builds them afresh.
 * The paint code relies on render() having made the context current.
 */
#include "ui/canvas/PreviewWindowGLWidget.h"

#include "app/Log.h"
#include "render/Compositor.h"
#include "render/RenderResultTexture.h"
#include "ui/canvas/CanvasShaders.h"
#include "ui/canvas/PreviewWindow.h"

#include <QExposeEvent>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>

#include <memory>

// Keeps a reference to owner and asks it for the project at each paint, so owner must outlive the
// last paint.
PreviewWindowGLWidget::PreviewWindowGLWidget(const PreviewWindow &owner)
    : m_owner(owner)
{
    setSurfaceType(QWindow::OpenGLSurface);
    // The dialog around it takes the keys and the mouse; this window only shows the picture.
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

PreviewWindowGLWidget::~PreviewWindowGLWidget()
{
    // The base class destroys the native window later, when this class's event() is no longer
    // reached, so the GL objects must go here.
    releaseGL();
}

void PreviewWindowGLWidget::setRenderResult(RenderResultPtr renderResult)
{
    // Every result is shown here, also one that carries messages.
    m_imageSize = renderResult ? QSize(renderResult->width(), renderResult->height()) : QSize(-1, -1);
    m_renderResult = std::move(renderResult);
    requestUpdate();
}

void PreviewWindowGLWidget::screenChanged(QPoint screenCenter)
{
    // The point goes into the update of the display lookup table at the next paint; an unchanged
    // one costs no repaint.
    if (screenCenter == m_screenCenter)
        return;
    m_screenCenter = screenCenter;
    requestUpdate();
}

bool PreviewWindowGLWidget::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        render();
        return true;
    }
    // The context was made for the surface's X screen: a new surface, perhaps on another screen, gets a new one.
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        releaseGL();
    // The base class hands expose and resize events on to the handlers below, so they must reach
    // it.
    return QWindow::event(event);
}

void PreviewWindowGLWidget::exposeEvent(QExposeEvent *)
{
    render();
}

void PreviewWindowGLWidget::resizeEvent(QResizeEvent *event)
{
    // Leaves 24 logical pixels free in each direction: a window of 1920 by 1080 gives a fit area
    // of 1896 by 1056, from which paintGL takes the zoom.
    m_fitSize = QSize(event->size().width() - 24, event->size().height() - 24);
    requestUpdate();
}

bool PreviewWindowGLWidget::makeContextCurrent()
{
    if (!m_context) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(requestedFormat());
        context->setScreen(screen());
        // Made on another X screen than the canvas's context, it shares nothing with it: Qt then
        // makes it without the share.
        context->setShareContext(QOpenGLContext::globalShareContext());
        // On failure the unique_ptr deletes the context and m_context stays null, so the next
        // paint tries again.
        if (!context->create()) {
            LOG_WARNING("ui_preview-window") << QStringLiteral("The preview has no OpenGL context on its screen");
            return false;
        }
        m_context = context.release();
    }
    if (!m_context->makeCurrent(this)) {
        LOG_WARNING("ui_preview-window") << QStringLiteral("The preview's OpenGL context cannot draw on its window");
        return false;
    }
    // A missing program marks a context not yet set up, because releaseGL drops both. The setup
    // calls GL, so it has to follow makeCurrent.
    if (!m_program)
        initializeGL();
    return true;
}

void PreviewWindowGLWidget::render()
{
    if (!isExposed() || !makeContextCurrent())
        return;
    // The viewport is in device pixels, while width() and height() are logical: 1000 by 600 at a
    // ratio of 1.5 gives 1500 by 900. paintGL can therefore work in logical units.
    glViewport(0, 0, int(width() * devicePixelRatio()), int(height() * devicePixelRatio()));
    paintGL();
    m_context->swapBuffers(this);
}

void PreviewWindowGLWidget::releaseGL()
{
    if (!m_context)
        return;
    // The objects are freed before the context they belong to. With m_context and m_program null
    // afterwards, a second call does nothing and the next draw sets everything up again.
    const bool current = m_context->makeCurrent(this);
    if (!current)
        LOG_WARNING("ui_preview-window") << QStringLiteral("The preview's OpenGL objects go with its context, which cannot be made current");
    if (m_vertexArray.isCreated())
        m_vertexArray.destroy();
    if (m_vertexBuffer.isCreated())
        m_vertexBuffer.destroy();
    m_displayLut.destroy();
    m_pictureCopy.destroy();
    delete m_program;
    m_program = nullptr;
    if (current)
        m_context->doneCurrent();
    delete m_context;
    m_context = nullptr;
}

void PreviewWindowGLWidget::logGlErrors(const QString &label)
{
    const QStringList errors = glErrorString();
    if (!errors.isEmpty())
        LOG_WARNING("ui_preview-window") << QStringLiteral("GL errors") << label
                                         << QStringLiteral("(%1)").arg(errors.join(QStringLiteral(", ")));
}

GLuint PreviewWindowGLWidget::pictureTexture()
{
    const std::shared_ptr<RenderResultTexture> texture = m_renderResult ? m_renderResult->texture() : nullptr;
    if (!texture || texture->isNull())
        return 0;
    // A texture name has a meaning only in contexts that share objects with the one it was made
    // in. Without an owner or without sharing, the picture goes through m_pictureCopy, which
    // copies once per result and not once per paint.
    QOpenGLContext *owner = texture->context();
    if (owner && QOpenGLContext::areSharing(m_context, owner))
        return texture->textureId();
    QString failure;
    const GLuint copy = m_pictureCopy.texture(m_renderResult, &failure);
    if (copy == 0)
        LOG_WARNING("ui_preview-window") << QStringLiteral("The preview cannot show the picture:") << failure;
    return copy;
}

void PreviewWindowGLWidget::initializeGL()
{
    // Resolves the GL functions for the current context, so it comes before the first gl call and
    // runs again for each new context.
    initializeOpenGLFunctions();
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Initialize GL"));
    m_program = new QOpenGLShaderProgram;
    QString log;
    if (!CanvasShaders::build(*m_program, QStringLiteral("preview"), &log))
        LOG_CRITICAL_ALWAYS("ui_preview-window") << QStringLiteral("The preview shader program failed:") << log;
    m_program->bind();
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Shaders compiled"));
}

void PreviewWindowGLWidget::paintGL()
{
    // A window's buffer holds nothing of its own: until the first result it shows black.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Cleared pre-paint"));
    // setRenderResult stores -1 by -1 when there is no result, which counts as invalid; render()
    // still swaps in the cleared buffer.
    if (!m_imageSize.isValid())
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
    // A vertex is four floats, x, y, u, v: the stride is 16 bytes, with the position at byte 0 and
    // the texture coordinate at byte 8.
    m_program->setAttributeBuffer("inputVertexPos", GL_FLOAT, 0, 2, 4 * int(sizeof(GLfloat)));
    m_program->enableAttributeArray("inputTexturePos");
    m_program->setAttributeBuffer("inputTexturePos", GL_FLOAT, 2 * int(sizeof(GLfloat)), 2, 4 * int(sizeof(GLfloat)));
    logGlErrors(QStringLiteral("PreviewWindowGLWidget::Vertex objects created"));
    m_vertexBuffer.release();
    m_vertexArray.release();

    Project::Project *project = m_owner.project().data();
    if (!project)
        return;

    QMatrix4x4 transform;
    transform.scale(project->computeFitZoom(m_fitSize));
    QMatrix4x4 projection;
    // One unit is one logical pixel, with the origin in the middle and y upwards. At a fit zoom of
    // 0.5 a picture 3200 wide has its left edge at -1600, scaled to -800, which in a window 1920
    // wide lands at -800 / 960, about -0.83.
    projection.ortho(-width() / 2.0f, width() / 2.0f, -height() / 2.0f, height() / 2.0f, -1.0f, 1.0f);
    m_program->setUniformValue("transformMatrix", transform);
    m_program->setUniformValue("projectionMatrix", projection);

    const GLuint textureId = pictureTexture();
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
    // One program serves with and without a lookup table, switched by this uniform. The table
    // takes unit 1 because the picture is on unit 0.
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
