// The preview's copy of a result's picture, for a context that cannot share the canvas's textures:
// the result's texture is read only at the size the picture has, and the copy is deleted only in
// the context it was made in.
#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "render/RenderResultTexturePool.h"
#include "render/SharedTextureReader.h"
#include "ui/canvas/ResultTextureCopy.h"

#include <QApplication>
#include <QFloat16>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

#include <vector>

using namespace ViewerTestSupport;

namespace {

const QSize copyPictureSize(8, 4);

// Texel i holds (i / 32, 0.5, 0.25, 1).
std::vector<float> copyPictureTexels()
{
    std::vector<float> texels;
    for (int i = 0; i < copyPictureSize.width() * copyPictureSize.height(); ++i)
        texels.insert(texels.end(), {float(i) / 32.0f, 0.5f, 0.25f, 1.0f});
    return texels;
}

// A context on the surface's screen that shares with nothing.
bool createContext(QOpenGLContext &context)
{
    context.setShareContext(nullptr);
    return context.create();
}

} // namespace

class TestResultTextureCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTheTextureOnlyAtThePicturesSize();
    void deletesItsCopyOnlyInItsOwnContext();
    void cleanupTestCase();

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_canvas;
    std::unique_ptr<RenderResultTexturePool> m_pool;
    RenderResultPtr m_result;
};

void TestResultTextureCopy::initTestCase()
{
    m_surface.create();
    m_canvas.setShareContext(QOpenGLContext::globalShareContext());
    QVERIFY(m_canvas.create());
    QVERIFY(m_canvas.makeCurrent(&m_surface));
    m_pool = std::make_unique<RenderResultTexturePool>(&m_canvas);
    m_result = makeResultInCurrentContext(*m_pool, copyPictureSize.width(), copyPictureSize.height(), copyPictureTexels());
    QVERIFY(m_result->textureId() != 0);
    m_canvas.doneCurrent();
}

void TestResultTextureCopy::cleanupTestCase()
{
    m_result.reset();
    m_canvas.makeCurrent(&m_surface);
    m_pool.reset();
    m_canvas.doneCurrent();
}

// The reader fills a buffer of the size it is given: a texture of another size is refused, not read.
void TestResultTextureCopy::readsTheTextureOnlyAtThePicturesSize()
{
    SharedTextureReader reader;
    QString failure;
    const QByteArray texels = reader.read(&m_canvas, m_result->textureId(), copyPictureSize, &failure);
    QVERIFY2(!texels.isEmpty(), qPrintable(failure));
    QCOMPARE(texels.size(), copyPictureSize.width() * copyPictureSize.height() * 4 * 2);
    const auto *halves = reinterpret_cast<const qfloat16 *>(texels.constData());
    const std::vector<float> expected = copyPictureTexels();
    for (size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(float(halves[i]), expected[i]);

    const QByteArray larger = reader.read(&m_canvas, m_result->textureId(), copyPictureSize * 2, &failure);
    QVERIFY(larger.isEmpty());
    QVERIFY2(failure.contains(QStringLiteral("8x4")), qPrintable(failure));
}

void TestResultTextureCopy::deletesItsCopyOnlyInItsOwnContext()
{
    ResultTextureCopy copy;
    QString failure;
    // Without a current context there is nothing to copy into.
    QCOMPARE(copy.texture(m_result, &failure), 0u);
    QVERIFY(!failure.isEmpty());

    QOpenGLContext preview;
    QVERIFY(createContext(preview));
    QVERIFY(preview.makeCurrent(&m_surface));
    failure.clear();
    GLuint copied = copy.texture(m_result, &failure);
    QVERIFY2(copied != 0, qPrintable(failure));
    preview.doneCurrent();

    // Another context, whose own texture has the copy's number, is current when the copy goes.
    QOpenGLContext other;
    QVERIFY(createContext(other));
    QVERIFY(other.makeCurrent(&m_surface));
    QOpenGLFunctions *gl = other.functions();
    GLuint name = 0;
    for (int tries = 0; tries < 64 && name < copied; ++tries)
        gl->glGenTextures(1, &name);
    QCOMPARE(name, copied);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    QVERIFY(gl->glIsTexture(name));
    copy.destroy();
    QVERIFY2(gl->glIsTexture(name), "the copy was deleted in a context it was not made in");
    other.doneCurrent();

    // Made again in the preview's context, the copy is deleted there.
    QVERIFY(preview.makeCurrent(&m_surface));
    copied = copy.texture(m_result, &failure);
    QVERIFY2(copied != 0, qPrintable(failure));
    QVERIFY(preview.functions()->glIsTexture(copied));
    copy.destroy();
    QVERIFY(!preview.functions()->glIsTexture(copied));
    preview.doneCurrent();
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    prepareOpenGL();
    QApplication app(argc, argv);
    TestResultTextureCopy test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_resulttexturecopy.moc"
