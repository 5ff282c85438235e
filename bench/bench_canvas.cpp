// Paints of the canvas view: a 1920 x 1080 screen result in a 1920 x 1080 view through the display
// lookup table, with the warnings off and on, beside a bare textured-quad paint of the same texture
// in the same OpenGL context; and the display table's build time on its own.

#include "project/Project.h"
#include "render/RenderResult.h"
#include "render/RenderResultTexturePool.h"
#include "ui/canvas/DisplayLutTexture.h"
#include "ui/canvas/Viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int benchCanvasWidth = 1920;
const int benchCanvasHeight = 1080;
const int benchCanvasPaints = 30;

// Takes a copy because sorting reorders it. With an even count it returns the upper of the two
// middle values: index 15 of 30 paints, index 2 of 4 table builds. An empty list gives 0.0.
double benchCanvasMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The same texture drawn as one full-view quad with a plain sampling program, in the view's context.
class BenchCanvasBareQuad
{
public:
    // Keeps a reference to the view and the bare texture id without owning either, so both must
    // outlive this object. The view must already have its OpenGL context, as the program and
    // buffers are created in it here.
    BenchCanvasBareQuad(Viewer &viewer, unsigned int textureId)
        : m_viewer(viewer)
        , m_textureId(textureId)
    {
        m_viewer.makeCurrent();
        m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, "#version 400 core\n"
                                                                 "in vec2 position;\n"
                                                                 "out vec2 texturePos;\n"
                                                                 "void main() {\n"
                                                                 "    texturePos = position * 0.5 + 0.5;\n"
                                                                 "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                                                 "}\n");
        m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, "#version 400 core\n"
                                                                   "in vec2 texturePos;\n"
                                                                   "uniform sampler2D image;\n"
                                                                   "out vec4 color;\n"
                                                                   "void main() { color = texture(image, texturePos); }\n");
        m_program.link();
        m_vertexArray.create();
        // The vertex array is bound before the attribute is set up so that it records the buffer
        // and layout; paint() then has to bind nothing but this array.
        m_vertexArray.bind();
        m_buffer.create();
        m_buffer.bind();
        // Two triangles that share the diagonal from the top left to the bottom right corner, as x
        // and y pairs in clip coordinates. The vertex shader maps -1..1 to 0..1, so corner (-1, 1)
        // samples the texture at (0, 1).
        const float quad[12] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
        m_buffer.allocate(quad, int(sizeof(quad)));
        m_program.bind();
        m_program.enableAttributeArray("position");
        // Two floats per vertex, tightly packed, read from the buffer bound at this moment.
        m_program.setAttributeBuffer("position", GL_FLOAT, 0, 2);
        m_vertexArray.release();
        m_viewer.doneCurrent();
    }

    ~BenchCanvasBareQuad()
    {
        // Deleting the buffer and vertex array needs the context they were made in.
        m_viewer.makeCurrent();
        m_buffer.destroy();
        m_vertexArray.destroy();
        m_viewer.doneCurrent();
    }

    // One paint into the view's framebuffer, timed up to glFinish.
    double paint()
    {
        // Made current before the clock starts, so the context switch is not counted as painting.
        m_viewer.makeCurrent();
        QOpenGLExtraFunctions *gl = QOpenGLContext::currentContext()->extraFunctions();
        QElapsedTimer timer;
        timer.start();
        // The widget draws into a framebuffer object of its own, so binding 0 would paint
        // somewhere else than the view does.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_viewer.defaultFramebufferObject());
        gl->glViewport(0, 0, benchCanvasWidth, benchCanvasHeight);
        m_program.bind();
        m_program.setUniformValue("image", 0);
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, m_textureId);
        // Linear filtering without mipmaps lets the texture be sampled with its base level alone;
        // the default minifying filter would need the full mipmap chain.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        m_vertexArray.bind();
        gl->glDrawArrays(GL_TRIANGLES, 0, 6);
        m_vertexArray.release();
        // Drawing calls may return before the GPU has done the work. Without this wait the timer
        // would measure little more than issuing them.
        gl->glFinish();
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        m_viewer.doneCurrent();
        return milliseconds;
    }

private:
    Viewer &m_viewer;
    unsigned int m_textureId;
    QOpenGLShaderProgram m_program;
    QOpenGLVertexArrayObject m_vertexArray;
    QOpenGLBuffer m_buffer{QOpenGLBuffer::VertexBuffer};
};

// Milliseconds per paint, in the order the paints were made.
struct BenchCanvasTimes
{
    std::vector<double> view;
    std::vector<double> bare;
};

// Paints of the view (the time it reports: its paint up to glFinish) alternating with bare paints,
// so that both see the same load on the machine; the first of each is discarded.
BenchCanvasTimes benchCanvasMeasure(Viewer &viewer, BenchCanvasBareQuad &bare)
{
    BenchCanvasTimes times;
    // The handler writes into the local result by reference, so the connection must not outlive
    // this function. The view reports nanoseconds, stored here as milliseconds.
    QObject::connect(&viewer, &Viewer::renderedCanvas, &viewer,
                     [&times](uint64_t ns) { times.view.push_back(double(ns) / 1e6); });
    // The bound is inclusive: 31 rounds run, and 30 remain once the first is dropped.
    // grabFramebuffer() paints before it returns, which keeps the two kinds of paint strictly in
    // turn.
    for (int i = 0; i <= benchCanvasPaints; ++i) {
        viewer.grabFramebuffer();
        times.bare.push_back(bare.paint());
    }
    // A null slot removes the connection made above, lambda included. Left in place, it would
    // write into a list that is gone when the next measurement paints.
    QObject::disconnect(&viewer, &Viewer::renderedCanvas, &viewer, nullptr);
    // Needs at least one entry, so the view must have reported a paint by now.
    times.view.erase(times.view.begin());
    times.bare.erase(times.bare.begin());
    return times;
}

// The percentage compares rates, which is the inverse ratio of the times: a view paint of 4 ms
// beside a bare one of 1 ms is 250 against 1000 paints/s, so 25 %. A median of zero prints 0
// instead of dividing by it.
void benchCanvasReport(const char *name, const BenchCanvasTimes &times)
{
    const double view = benchCanvasMedian(times.view);
    const double bare = benchCanvasMedian(times.bare);
    std::printf("%-40s %7.2f ms %6.1f paints/s | bare quad %7.2f ms %6.1f paints/s | %4.0f%% of its rate\n", name, view,
                view > 0.0 ? 1000.0 / view : 0.0, bare, bare > 0.0 ? 1000.0 / bare : 0.0,
                view > 0.0 ? 100.0 * bare / view : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    // Context sharing and the default format must be set before the application object is
    // constructed. Version 4.0 core is what the bare quad's "#version 400 core" shaders need.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);

    Project::Project project(QSize(benchCanvasWidth, benchCanvasHeight));
    Viewer viewer;
    viewer.setWindowFlags(Qt::FramelessWindowHint);
    viewer.resize(benchCanvasWidth, benchCanvasHeight);
    viewer.setProject(&project);
    viewer.show();
    // The widget gets its context only after it is shown, and the pool and uploads below depend on
    // it. Events are handled in slices of up to 50 ms until then, with no time limit.
    while (!viewer.isValid() || !viewer.context())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Shown at 100 %, the canvas covers the whole view.
    project.setZoomLevelFixed(1.0f, false);

    RenderResultTexturePool pool(viewer.context());
    // The context stays current from here through the texture upload and the table builds.
    viewer.makeCurrent();
    auto result = std::make_shared<RenderResult>();
    result->setWidth(benchCanvasWidth);
    result->setHeight(benchCanvasHeight);
    result->setTexture(pool.acquire(QSize(benchCanvasWidth, benchCanvasHeight)));
    std::vector<float> texels(size_t(benchCanvasWidth) * benchCanvasHeight * 4);
    // A repeatable scatter of values from 0 to 1. The multiplier leaves 433 modulo 1024, so the
    // texels start 0, 433/1023, 866/1023, 275/1023. Being odd, it reaches all 1024 steps once in
    // any 1024 consecutive indices.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = float((i * 2654435761u) % 1024u) / 1023.0f;
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glBindTexture(GL_TEXTURE_2D, result->textureId());
    // This fills existing storage and allocates none, so the texture from the pool must already
    // have the full canvas size.
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, benchCanvasWidth, benchCanvasHeight, GL_RGBA, GL_FLOAT, texels.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);

    // The table on its own: one build per key, never per paint.
    std::vector<double> lutBuilds;
    for (int i = 0; i < 4; ++i) {
        DisplayLutTexture table;
        QElapsedTimer timer;
        timer.start();
        // Every round uses a new table and another point, so no build can reuse the one before.
        // The table is destroyed after its time is taken, while the context is still current.
        table.update(0, 0, QPoint(i, 0));
        lutBuilds.push_back(timer.nsecsElapsed() / 1e6);
        table.destroy();
    }
    viewer.doneCurrent();
    // The view is given the result, while main keeps its own pointer so that the bare quad's
    // texture id stays valid.
    viewer.newRenderAvailable(result);

    std::printf("canvas view %d x %d, result %d x %d, %d paints each beside as many bare paints (medians)\n",
                benchCanvasWidth, benchCanvasHeight, benchCanvasWidth, benchCanvasHeight, benchCanvasPaints);
    {
        // The inner block destroys the quad while the view and its context are still there, ahead
        // of the teardown below.
        BenchCanvasBareQuad bare(viewer, result->textureId());
        benchCanvasReport("canvas view, display table", benchCanvasMeasure(viewer, bare));
        viewer.setHighlightWarningsEnabled(true);
        viewer.setShadowWarningsEnabled(true);
        benchCanvasReport("canvas view, display table and warnings", benchCanvasMeasure(viewer, bare));
        // The settings add up: both warnings are still on in this third measurement.
        viewer.setViewMode(Viewer::LuminanceChannel);
        benchCanvasReport("canvas view, luminance view and warnings", benchCanvasMeasure(viewer, bare));
    }
    std::printf("display table build (64^3, computed and uploaded): %.1f ms median of %zu\n",
                benchCanvasMedian(lutBuilds), lutBuilds.size());

    // The view is reset and main's pointer to the result dropped with the context current and the
    // pool still alive, as freeing OpenGL objects requires the context.
    viewer.makeCurrent();
    viewer.reset();
    result.reset();
    viewer.doneCurrent();
    return 0;
}
