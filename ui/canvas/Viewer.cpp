/*
 * Paints the rendered canvas of the open project with zoom, pan, channel views, warnings and the
 * display lookup table, under an overlay that draws the grids and takes the input. Setters and
 * project signals store state and call update(); paintGL then reads all of it at once, picks the
 * shader variant that fits, rebuilds the quad and draws. The overlay keeps a zoom of its own, so
 * code that changes the fit must pass the new value on to it. viewState() and setViewState() carry
 * the view settings out and back in. GL objects may be touched only while the widget's context is
 * current.
 */
#include "ui/canvas/Viewer.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "ui/canvas/CanvasShaders.h"
#include "ui/canvas/hud/View.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QColor>
#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QMetaEnum>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QSignalBlocker>
#include <QtMath>

namespace {

QColor viewerOverlayColor(const QString &key)
{
    // A key that is missing or holds no colour gives an invalid QColor, and black is used instead.
    const QColor color = App::Settings::instance().value(key).value<QColor>();
    return color.isValid() ? color : QColor(0, 0, 0);
}

// The channel view applied to a colour (r, g, b, a) as a matrix; any other mode shows all channels.
QMatrix4x4 viewerChannelMatrix(int viewMode)
{
    // QMatrix4x4 takes its values row by row. Three equal rows put the same weighted sum into red,
    // green and blue, and the last row keeps alpha. With the luminance weights the colour (1, 0.5,
    // 0) becomes 0.2126 + 0.3576 = 0.5702 in all three.
    const auto grey = [](float r, float g, float b, float a) {
        return QMatrix4x4(r, g, b, a, r, g, b, a, r, g, b, a, 0, 0, 0, 1);
    };
    switch (viewMode) {
    case Viewer::RedChannel:
        return grey(1, 0, 0, 0);
    case Viewer::GreenChannel:
        return grey(0, 1, 0, 0);
    case Viewer::BlueChannel:
        return grey(0, 0, 1, 0);
    case Viewer::AlphaChannel:
        return grey(0, 0, 0, 1);
    case Viewer::LuminanceChannel:
        return grey(0.2126f, 0.7152f, 0.0722f, 0);
    default:
        return QMatrix4x4();
    }
}

} // namespace

Viewer::Viewer(QWidget *parent)
    : QOpenGLWidget(parent)
{
    LOG_INFO("ui_viewer") << QStringLiteral("Viewer()");
    m_overlay = new Hud::View(this);
    // The overlay takes the canvas's keys, wherever they come from (Tab, the pointer), and shows it.
    setFocusProxy(m_overlay);
    connect(m_overlay, &Hud::View::imageDropped, this, &Viewer::imageDropped);
    connect(m_overlay, &Hud::View::urlsDropped, this, &Viewer::urlsDropped);
}

Viewer::~Viewer()
{
    LOG_INFO("ui_viewer") << QStringLiteral("~Viewer()");
    // The overlay's signals are cut first, so none reaches this object while it is being taken
    // down.
    disconnect(m_overlay, nullptr, this, nullptr);
    releaseGl();
}

void Viewer::releaseGl()
{
    // m_program is set from initializeGL on, so null means that there are no GL objects to free.
    if (!m_program)
        return;
    makeCurrent();
    if (m_vertexBuffer) {
        m_vertexBuffer->destroy();
        delete m_vertexBuffer;
        m_vertexBuffer = nullptr;
    }
    if (m_vertexArray) {
        m_vertexArray->destroy();
        delete m_vertexArray;
        m_vertexArray = nullptr;
    }
    m_displayLut.destroy();
    // The loop variable is a reference to the pointer, so the array entry itself becomes null and
    // canvasProgram() would build that variant again.
    for (QOpenGLShaderProgram *&program : m_programs) {
        delete program;
        program = nullptr;
    }
    // m_program only points at one of the entries deleted above; deleting it as well would free
    // the same program twice.
    m_program = nullptr;
    doneCurrent();
}

QSize Viewer::fitArea() const
{
    return QSize(width() - 24, height() - 24);
}

QSize Viewer::fitAreaInDevicePixels() const
{
    // The zoom is counted in device pixels. A widget of 1000 by 800 at a ratio of 1.5 has a fit
    // area of 976 by 776 logical pixels, which is 1464 by 1164 here.
    const qreal ratio = devicePixelRatioF();
    const QSize area = fitArea();
    return QSize(qRound(area.width() * ratio), qRound(area.height() * ratio));
}

void Viewer::markProjectModified()
{
    if (m_project)
        m_project->setModified(true);
}

void Viewer::setViewMode(Viewer::ViewMode newViewMode)
{
    m_previousViewMode = m_viewMode;
    m_viewMode = newViewMode;
    markProjectModified();
    update();
}

void Viewer::setHighlightWarningsEnabled(bool state)
{
    m_highlightWarnings = state;
    markProjectModified();
    update();
}

void Viewer::setShadowWarningsEnabled(bool state)
{
    m_shadowWarnings = state;
    markProjectModified();
    update();
}

void Viewer::setPlainView(bool plain)
{
    // Unlike the other view settings, this one neither marks the project as modified nor goes into
    // viewState().
    if (plain == m_plainView)
        return;
    m_plainView = plain;
    update();
}

void Viewer::setCrosshairGridEnabled(bool state)
{
    m_gridCrosshair = state;
    markProjectModified();
    // The grid is the overlay's to draw, so the canvas itself is not asked to repaint.
    m_overlay->toggleGrid(Hud::Grid::Crosshair, state);
}

void Viewer::setRuleOfThirdsGridEnabled(bool state)
{
    m_gridRuleOfThirds = state;
    markProjectModified();
    m_overlay->toggleGrid(Hud::Grid::RuleOfThirds, state);
}

void Viewer::newRenderAvailable(RenderResultPtr renderResult)
{
    // A result that failed in some way leaves the last good picture; one whose placeholders stood in
    // for missing or unreadable images is the picture of the document as it can be had.
    if (!renderResult || renderResult->hasFailures())
        return;
    m_renderResult = std::move(renderResult);
    update();
}

void Viewer::screenChanged(QPoint screenCenter)
{
    if (screenCenter == m_screenCenter)
        return;
    m_screenCenter = screenCenter;
    update();
}

void Viewer::canvasChanged()
{
    update();
}

void Viewer::reset()
{
    // The fields are set directly and not through the setters, which would mark the project as
    // modified.
    m_viewMode = AllChannels;
    m_highlightWarnings = false;
    m_shadowWarnings = false;
    m_gridCrosshair = false;
    m_gridRuleOfThirds = false;
    m_project.clear();
    // A viewer that was never shown has no context yet. Otherwise the picture's texture is unbound
    // from unit 0 before the result that holds it is let go below.
    if (context() && context()->isValid() && m_renderResult) {
        makeCurrent();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        doneCurrent();
    }
    m_renderResult.reset();
    m_overlay->reset();
    update();
}

void Viewer::setProject(Project::ProjectPtr newProject)
{
    m_project = newProject;
    // A null project is allowed: the overlay is told of it too, and paintGL then returns at once.
    if (newProject) {
        connect(newProject, &Project::Project::canvasSizeChanged, this, &Viewer::canvasChanged);
        connect(newProject, &Project::Project::zoomLevelFixedChanged, this, &Viewer::canvasChanged);
        connect(newProject, &Project::Project::zoomToFitChanged, this, &Viewer::canvasChanged);
        connect(newProject, &Project::Project::panChanged, this, &Viewer::canvasChanged);
    }
    m_overlay->setProject(newProject);
    if (newProject) {
        // Qt runs slots in the order they were connected, so these come after canvasChanged. That
        // does no harm, because update() only schedules a paint, and the zoom is in place by the
        // time it runs.
        connect(newProject, &Project::Project::canvasSizeChanged, this, &Viewer::fitOverlayToCanvas);
        connect(newProject, &Project::Project::zoomLevelFixedChanged, m_overlay, &Hud::View::setZoom);
        connect(newProject, &Project::Project::zoomToFitChanged, this, &Viewer::zoomOverlayToProject);
    }
    update();
}

void Viewer::zoomOverlayToProject()
{
    if (m_project)
        m_overlay->setZoom(m_project->zoomLevel());
}

void Viewer::fitOverlayToCanvas()
{
    // The render the new size asks for reads the zoom: a fitted view takes the new canvas's fit first,
    // or a large canvas would be rendered whole at the fit of the one before.
    if (m_project)
        m_overlay->setZoom(m_project->updateFitZoom(fitAreaInDevicePixels()));
}

QVariantMap Viewer::viewState() const
{
    QVariantMap state;
    const QMetaEnum modes = QMetaEnum::fromType<ViewMode>();
    // A value outside the enum, such as the -1 that setViewState stores for an unknown name, has
    // no key and gives null here. It is written as a text that names no mode and so comes back as
    // -1.
    const char *modeKey = modes.valueToKey(m_viewMode);
    state.insert(QStringLiteral("mode"), modeKey ? QString::fromLatin1(modeKey) : QString());
    state.insert(QStringLiteral("highlightWarnings"), m_highlightWarnings);
    state.insert(QStringLiteral("shadowWarnings"), m_shadowWarnings);
    state.insert(QStringLiteral("gridCrosshair"), m_gridCrosshair);
    state.insert(QStringLiteral("gridRuleOfThirds"), m_gridRuleOfThirds);
    // Zoom and pan belong to the project, so without one these entries are left out.
    if (m_project) {
        state.insert(QStringLiteral("zoomLevelFixed"), m_project->zoomLevelFixed());
        state.insert(QStringLiteral("zoomToFit"), m_project->zoomToFit());
        const QVector2D pan = m_project->panOffset();
        state.insert(QStringLiteral("panOffset"),
                     QVariantMap{{QStringLiteral("x"), pan.x()}, {QStringLiteral("y"), pan.y()}});
    }
    return state;
}

// Applies a map from viewState(). A missing key reads as false or 0, and an unknown mode name as
// -1. Nothing here marks the project as modified directly. The zoomToFit flag is taken from the
// project and not from the map, so the project must have its value before this is called.
void Viewer::setViewState(const QVariantMap &state)
{
    const QMetaEnum modes = QMetaEnum::fromType<ViewMode>();
    bool known = false;
    const int mode = modes.keyToValue(state.value(QStringLiteral("mode")).toString().toLatin1().constData(), &known);
    m_viewMode = known ? mode : -1;
    m_highlightWarnings = state.value(QStringLiteral("highlightWarnings")).toBool();
    m_shadowWarnings = state.value(QStringLiteral("shadowWarnings")).toBool();
    m_gridCrosshair = state.value(QStringLiteral("gridCrosshair")).toBool();
    m_overlay->toggleGrid(Hud::Grid::Crosshair, m_gridCrosshair);
    m_gridRuleOfThirds = state.value(QStringLiteral("gridRuleOfThirds")).toBool();
    m_overlay->toggleGrid(Hud::Grid::RuleOfThirds, m_gridRuleOfThirds);
    if (m_project) {
        // A fitted view and a file without a fixed zoom both take the fit zoom at once, so the
        // overlay lines up with the canvas before the next resize.
        float zoom = state.value(QStringLiteral("zoomLevelFixed")).toFloat();
        // Written as "not greater than zero" so that a missing value, read as 0, and a NaN both
        // take the fit zoom.
        if (!(zoom > 0.0f) || m_project->zoomToFit())
            zoom = m_project->updateFitZoom(fitAreaInDevicePixels());
        m_overlay->setZoom(zoom);
    }
    const QVariantMap pan = state.value(QStringLiteral("panOffset")).toMap();
    m_overlay->setPan(QVector2D(float(pan.value(QStringLiteral("x")).toInt()), float(pan.value(QStringLiteral("y")).toInt())));
    checkViewActions();
    update();
}

void Viewer::checkViewActions()
{
    const std::shared_ptr<ActionController> actions = ActionController::shared();
    const auto check = [&actions](int id, bool checked) {
        QAction *action = actions->boundAction(id, ActionController::Project);
        if (!action)
            return;
        // With its signals blocked the action changes its check mark without running what is
        // connected to it, so showing the state does not set it a second time.
        const QSignalBlocker blocker(action);
        action->setChecked(checked);
    };
    check(ActionController::HighlightWarnings, m_highlightWarnings);
    check(ActionController::ShadowWarnings, m_shadowWarnings);
    check(ActionController::GridCrosshair, m_gridCrosshair);
    check(ActionController::GridThirds, m_gridRuleOfThirds);
    // The channel actions' ids must follow ChannelAll in the order of ViewMode, since the id is
    // found by adding the mode. A mode outside the range leaves these actions as they are.
    if (m_viewMode >= AllChannels && m_viewMode <= LuminanceChannel)
        check(ActionController::ChannelAll + m_viewMode, true);
}

void Viewer::initializeGL()
{
    LOG_INFO("ui_viewer") << QStringLiteral("Viewer::initializeGL()");
    initializeOpenGLFunctions();
    // Blending is set once and stays part of the context's state; paintGL does not set it again.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // No lookup table is asked for yet. paintGL chooses the variant anew on each paint, but it
    // needs m_program to be set before it does anything.
    m_program = canvasProgram(false);
    m_program->bind();
}

QOpenGLShaderProgram *Viewer::canvasProgram(bool displayLut)
{
    const bool warnings = highlightWarningsShown() || shadowWarningsShown();
    const bool channelMatrix = shownViewMode() != AllChannels;
    // Each feature is one bit of the index: lookup table and warnings give 1 + 2 = 3, lookup table
    // and channel matrix 1 + 4 = 5. The index runs from 0 to 7, so m_programs needs eight entries.
    const size_t variant = (displayLut ? 1u : 0u) | (warnings ? 2u : 0u) | (channelMatrix ? 4u : 0u);
    QOpenGLShaderProgram *&program = m_programs[variant];
    if (!program) {
        QByteArray defines;
        if (displayLut)
            defines += "#define DISPLAY_LUT\n";
        if (warnings)
            defines += "#define WARNINGS\n";
        if (channelMatrix)
            defines += "#define CHANNEL_MATRIX\n";
        // A variant is built the first time it is needed, with the context current, and kept until
        // releaseGl(). One that fails to build is kept as well, so the failure is logged once and
        // not at every paint.
        program = new QOpenGLShaderProgram;
        QString log;
        if (!CanvasShaders::build(*program, QStringLiteral("canvas"), &log, defines))
            LOG_CRITICAL_ALWAYS("ui_viewer") << QStringLiteral("The canvas shader program failed:") << defines << log;
    }
    return program;
}

void Viewer::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    // The overlay takes its place from the logical rectangle, but its fit from device pixels, the
    // unit of the zoom.
    m_overlay->fitTo(rect(), fitAreaInDevicePixels());
}

// Needs the context current, a project when there is no result, and the m_program that will draw:
// the attributes are looked up in it by name, so paintGL calls this after it has chosen the
// variant.
void Viewer::rebuildCanvasQuad()
{
    if (m_vertexBuffer) {
        m_vertexBuffer->destroy();
        delete m_vertexBuffer;
    }
    if (m_vertexArray) {
        m_vertexArray->destroy();
        delete m_vertexArray;
    }
    // The picture shows at the size of the canvas it is a picture of: right after the canvas changes
    // size, the last one stays at its own proportions until the render of the new size replaces it.
    const QSize canvas = m_renderResult ? QSize(m_renderResult->width(), m_renderResult->height())
                                        : QSize(m_project->width(), m_project->height());
    const float w = float(canvas.width()) * 0.5f;
    const float h = float(canvas.height()) * 0.5f;
    // Two triangles around the origin, four floats a vertex: x, y, u, v. A canvas of 1000 by 600
    // has its corners at 500 and 300 to either side, and the corner at (-500, -300) takes texture
    // coordinate (0, 0).
    const GLfloat vertices[24] = {-w, -h, 0.0f, 0.0f, w, -h, 1.0f, 0.0f, -w, h, 0.0f, 1.0f,
                                  -w, h,  0.0f, 1.0f, w, -h, 1.0f, 0.0f, w,  h, 1.0f, 1.0f};
    m_vertexArray = new QOpenGLVertexArrayObject;
    m_vertexArray->create();
    m_vertexArray->bind();
    m_vertexBuffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    m_vertexBuffer->create();
    m_vertexBuffer->bind();
    m_vertexBuffer->allocate(vertices, int(sizeof(vertices)));
    m_program->enableAttributeArray("inputVertexPos");
    m_program->setAttributeBuffer("inputVertexPos", GL_FLOAT, 0, 2, 4 * int(sizeof(GLfloat)));
    m_program->enableAttributeArray("inputTexturePos");
    m_program->setAttributeBuffer("inputTexturePos", GL_FLOAT, 2 * int(sizeof(GLfloat)), 2, 4 * int(sizeof(GLfloat)));
    // setAttributeBuffer has already recorded the buffer in the vertex array, so binding the array
    // is enough to draw.
    m_vertexBuffer->release();
    m_vertexArray->release();
}

void Viewer::paintGL()
{
    if (!m_project || !m_program)
        return;
    // The GPU's timer queries mean nothing on every device we run on; the wall time of the paint up
    // to glFinish is what the statistics show.
    QElapsedTimer timer;
    timer.start();

    GLint activeUnit = GL_TEXTURE0;
    const GLuint textureId = m_renderResult ? m_renderResult->textureId() : 0;
    // A name that is no texture in this context is left unbound, and its lookup table is not
    // brought up to date.
    const bool bound = textureId != 0 && glIsTexture(textureId);
    if (bound)
        m_displayLut.update(m_renderResult->workingProfile(), m_renderResult->renderingIntent(), m_screenCenter);
    // The table is updated before the program is chosen, because whether there is one decides the
    // variant.
    QOpenGLTexture *lut = m_displayLut.texture();
    m_program = canvasProgram(lut != nullptr);
    m_program->bind();
    rebuildCanvasQuad();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const qreal ratio = devicePixelRatioF();
    const float zoom = m_project->updateFitZoom(fitAreaInDevicePixels());
    const QVector2D pan = m_project->panOffset();
    QMatrix4x4 transform;
    transform.translate(pan.x(), pan.y(), 0.0f);
    // The zoom is device pixels per canvas pixel, while the projection counts logical ones, hence
    // the division. At zoom 0.6 and a ratio of 1.5 the scale is 0.4: a canvas 2000 wide covers 800
    // logical, or 1200 device pixels. The scale acts before the translation, so the pan is not
    // zoomed: the left edge at -1000 goes to -400, and with a pan of 50 to -350.
    transform.scale(float(zoom / ratio));
    QMatrix4x4 projection;
    projection.ortho(-width() / 2.0f, width() / 2.0f, -height() / 2.0f, height() / 2.0f, -1.0f, 1.0f);
    m_program->setUniformValue("transformMatrix", transform);
    m_program->setUniformValue("projectionMatrix", projection);
    // The conditions here and for the warnings are those canvasProgram() used to choose the
    // defines. They must stay the same, or a uniform would be set that the variant lacks, or be
    // missing where it is needed.
    if (shownViewMode() != AllChannels)
        m_program->setUniformValue("channelMatrix", viewerChannelMatrix(shownViewMode()));
    if (highlightWarningsShown() || shadowWarningsShown()) {
        m_program->setUniformValue("highlightWarningsShown", highlightWarningsShown() ? 1.0f : 0.0f);
        m_program->setUniformValue("shadowWarningsShown", shadowWarningsShown() ? 1.0f : 0.0f);
        m_program->setUniformValue("highlightWarningOverlayColor",
                                   viewerOverlayColor(QStringLiteral("hud/highlightOverlayColor")));
        m_program->setUniformValue("shadowWarningOverlayColor",
                                   viewerOverlayColor(QStringLiteral("hud/shadowOverlayColor")));
    }

    if (bound) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textureId);
        // A scale above 1 shows the picture's pixels with hard edges, anything else is smoothed:
        // zoom 3 at a ratio of 1.5 gives 2 and GL_NEAREST.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, zoom / ratio > 1.0 ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // With linear filtering, a repeating texture would blend the opposite edge into the
        // picture's border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        m_program->setUniformValue("renderedImage", 0);
    }
    if (lut) {
        m_program->setUniformValue("displayLUT", 1);
        m_displayLut.bind(1);
    }

    m_vertexArray->bind();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_vertexArray->release();

    if (bound) {
        // The preview window draws the same texture and sets no parameters of its own.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glActiveTexture(GLenum(activeUnit));
    }
    if (lut)
        m_displayLut.release(1);

    glFinish();
    // The time is in nanoseconds. A paint that returned early for want of a project or program
    // emits nothing.
    emit renderedCanvas(uint64_t(timer.nsecsElapsed()));
}
