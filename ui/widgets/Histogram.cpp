/*
 * Draws four-channel bins through a shader on a single quad. Data comes in by setHistogramData,
 * which scales the bins on the CPU, or by setTexture; both store it and ask for a repaint. paintGL
 * prefers a live shared texture, else uploads the bins to a texture of its own, and with neither
 * just clears the widget to transparent. The shader program is made in initializeGL, the vertex
 * objects anew in each paint that has data, and both need the widget's context current to be
 * freed.
 */
#include "ui/widgets/Histogram.h"

#include "app/Log.h"
#include "ui/widgets/GraphGLSupport.h"

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QMatrix4x4>

#include <algorithm>

Histogram::Histogram(QWidget *parent)
    : QOpenGLWidget(parent)
{
    GraphGLSupport::registerShaders();
    // Layouts ask for heightForWidth only when the size policy says so.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

Histogram::~Histogram()
{
    // No program means initializeGL never ran, so there are no vertex objects either. Destroying
    // OpenGL objects needs the context current, so the program is deleted here rather than left to
    // QObject, which would delete it later as a child.
    if (m_program) {
        makeCurrent();
        dropVertexObjects();
        delete m_program;
        m_program = nullptr;
        doneCurrent();
    }
    m_bins.clear();
    GraphGLSupport::release(m_texture, this);
}

void Histogram::setHistogramData(const RenderResultPtr &result)
{
    m_bins.clear();
    if (result) {
        const std::vector<float> &data = result->histogram();
        // Four floats make a bin; a remainder is dropped.
        const size_t count = data.size() / 4;
        m_bins.resize(count);
        for (size_t i = 0; i < count; ++i)
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, m_bins[i].begin());
    }

    // The scale of each channel comes from a smoothed copy, so a lone spike may rise above the top
    // while the rest of the curve keeps its height.
    static const float weights[3] = {0.288713f, 0.233062f, 0.122581f};
    const int count = static_cast<int>(m_bins.size());
    std::array<float, 4> scale = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            float smoothed = 0.0f;
            for (int j = -2; j <= 2; ++j) {
                const int k = i + j;
                if (k >= 0 && k < count)
                    smoothed += weights[std::abs(j)] * m_bins[static_cast<size_t>(k)][static_cast<size_t>(c)];
            }
            // The five weights add up to about 1. A lone spike of 10 smooths to at most 2.887, so
            // it ends at about 3.46. Starting the scale from 1 keeps an empty channel from
            // dividing by zero and small values from being stretched.
            scale[static_cast<size_t>(c)] = std::max(scale[static_cast<size_t>(c)], smoothed);
        }
    }
    // Divided only once the scales are complete, since the smoothing reads neighbouring bins in
    // their raw form.
    for (std::array<float, 4> &bin : m_bins)
        for (size_t c = 0; c < 4; ++c)
            bin[c] /= scale[c];
    update();
}

void Histogram::setTexture(std::shared_ptr<QOpenGLTexture> texture)
{
    if (texture != m_texture) {
        // Taken aside first, so m_texture already holds the new texture when release may switch
        // contexts. Setting the same texture again only repaints, which shows new content drawn
        // into it.
        std::shared_ptr<QOpenGLTexture> previous = std::move(m_texture);
        m_texture = std::move(texture);
        GraphGLSupport::release(previous, this);
    }
    update();
}

void Histogram::setMode(int mode)
{
    m_mode = mode;
    update();
}

int Histogram::heightForWidth(int width) const
{
    return width / 3;
}

void Histogram::initializeGL()
{
    initializeOpenGLFunctions();
    m_program = new QOpenGLShaderProgram(this);
    if (!m_program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/shaders/histogram-render.vert"))
        || !m_program->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/shaders/histogram-render.frag"))
        || !m_program->link())
        LOG_WARNING("ui_histogram") << QStringLiteral("Histogram::initializeGL()") << m_program->log();
    m_program->bind();
}

void Histogram::resizeGL(int width, int height)
{
    glViewport(0, 0, width, height);
}

void Histogram::dropVertexObjects()
{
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
}

void Histogram::paintGL()
{
    // A published texture whose render context has gone (the render engine released it) is not
    // drawn: binding it would reach a destroyed OpenGL object.
    const bool liveTexture = m_texture && m_texture->isCreated();
    const bool hasData = liveTexture || !m_bins.empty();
    // 1.0 is drawn two pixels below the top edge.
    const float top = height() > 2 ? float(height()) / float(height() - 2) : 1.0f;
    if (hasData) {
        dropVertexObjects();
        m_vertexArray = new QOpenGLVertexArrayObject;
        m_vertexArray->create();
        m_vertexArray->bind();
        m_vertexBuffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        m_vertexBuffer->create();
        m_vertexBuffer->bind();
        // Corners in strip order: top left, bottom left, top right, bottom right. At a height of
        // 102, top is 102 / 100 = 1.02, so a value of 1.0 lands 100 pixels up, two below the edge.
        const float vertices[8] = {0.0f, top, 0.0f, 0.0f, 256.0f, top, 256.0f, 0.0f};
        m_vertexBuffer->allocate(vertices, sizeof(vertices));
        m_program->bind();
        m_program->enableAttributeArray("inputVertexPos");
        m_program->setAttributeBuffer("inputVertexPos", GL_FLOAT, 0, 2, 8);
        m_vertexBuffer->release();
        m_vertexArray->release();
    }

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!hasData)
        return;

    QOpenGLTexture binsTexture(QOpenGLTexture::Target2D);
    if (!liveTexture) {
        binsTexture.setFormat(QOpenGLTexture::RGBA16F);
        binsTexture.setSize(static_cast<int>(m_bins.size()), 1);
        binsTexture.allocateStorage();
        binsTexture.setData(QOpenGLTexture::RGBA, QOpenGLTexture::Float32, static_cast<const void *>(m_bins.data()));
    }
    QOpenGLTexture *drawn = liveTexture ? m_texture.get() : &binsTexture;

    m_program->bind();
    QMatrix4x4 projection;
    projection.ortho(0.0f, 256.0f, 0.0f, top, -1.0f, 1.0f);
    m_program->setUniformValue("projectionMatrix", projection);
    m_program->setUniformValue("mode", m_mode);
    m_vertexArray->bind();
    m_program->setUniformValue("histogramData", 0);
    glActiveTexture(GL_TEXTURE0);
    drawn->bind();
    drawn->setWrapMode(QOpenGLTexture::ClampToEdge);
    // The cubic filter is built from bilinear reads.
    drawn->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);

    glEnable(GL_BLEND);
    // This blend takes the shader's colours as already multiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    m_program->disableAttributeArray("inputVertexPos");
    m_vertexArray->release();
    glBindTexture(GL_TEXTURE_2D, 0);
    drawn->release();
    binsTexture.destroy();
}
