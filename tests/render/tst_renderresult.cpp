/*
 * Checks what a render leaves for its users: pooled textures for the screen, a bitmap for export,
 * and the messages and placeholder notes that go with the picture. initTestCase builds one OpenGL
 * and OpenCL environment, and the tests that need a device work with its OpenGL context current,
 * so a test that makes another context current has to switch back. Pools and the registry are made
 * inside the test that uses them, which keeps their counts and descriptions free of other tests'
 * textures. The memory manager belongs to the shared environment, so an image taken from it is
 * released in the same test.
 */
#include "tests/render/RenderTestEnvironment.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "render/CLMemoryManager.h"
#include "render/RenderContext.h"
#include "render/RenderResult.h"
#include "render/RenderResultTexture.h"
#include "render/RenderResultTexturePool.h"
#include "render/TextureRegistry.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLProgram.h"

#include <QColor>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QtTest/QtTest>

#include <FreeImage.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Result textures are drawn by the GUI's contexts, which share with the render thread's.
static const bool renderResultTestSharesContexts = [] {
    // Qt reads this attribute when the application object is constructed. The initialiser of a
    // static at namespace scope runs before main, so it is in time; set from initTestCase it would
    // come too late and there would be no global share context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

class TestRenderResult : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void poolReusesReleasedTextures();
    void poolDropsOtherSizes();
    void poolHandsOutOnlyTheAskedSize();
    void resultTextureIsCompleteForOtherContexts();
    void exportResultsCarryTheirBitmap();
    void programFailuresAndMessages();
    void placeholdersStandApartFromFailures_data();
    void placeholdersStandApartFromFailures();
    void textureRegistryKeepsUsedTextures();

private:
    std::unique_ptr<RenderTestEnvironment> m_environment;
    // Borrowed from m_environment, which owns the context; set in initTestCase and null again
    // before the environment goes.
    RenderContext *m_render = nullptr;
};

void TestRenderResult::initTestCase()
{
    QVERIFY(renderResultTestSharesContexts);
    QVERIFY(QOpenGLContext::globalShareContext());
    m_environment = std::make_unique<RenderTestEnvironment>(true);
    QVERIFY2(m_environment->error().isEmpty(), qPrintable(m_environment->error()));
    m_render = m_environment->context.get();
    QCOMPARE(m_render->glContext(), &m_environment->gl);
    QVERIFY(m_render->memoryManager());
    QVERIFY(m_render->textureRegistry());
    // The host's own programs come with the library.
    QVERIFY(m_render->programManager()->loadProgram(QStringLiteral("kernels/CLImage"))->isValid());
}

void TestRenderResult::cleanupTestCase()
{
    m_render = nullptr;
    m_environment.reset();
}

void TestRenderResult::poolReusesReleasedTextures()
{
    RenderResultTexturePool pool(&m_environment->gl);
    QCOMPARE(pool.describe(), QString());

    auto first = std::make_shared<RenderResult>();
    first->setTexture(pool.acquire(QSize(100, 50)));
    auto second = std::make_shared<RenderResult>();
    second->setTexture(pool.acquire(QSize(100, 50)));
    QVERIFY(first->textureId() != 0);
    QVERIFY(second->textureId() != 0);
    QVERIFY(first->textureId() != second->textureId());
    QCOMPARE(pool.count(), 2);
    QCOMPARE(pool.describe(), QStringLiteral("100x50 100x50"));
    // Eight bytes a pixel, four channels of two bytes: 2 * 100 * 50 * 8 = 80000 bytes. The RGBA16F
    // format read back below is what this figure rests on.
    QCOMPARE(pool.memoryUsage(), qint64(2 * 100 * 50 * 8));

    GLint format = 0;
    m_environment->gl.functions()->glBindTexture(GL_TEXTURE_2D, first->textureId());
    m_environment->gl.extraFunctions()->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    QCOMPARE(format, GLint(GL_RGBA16F));

    // Dropping a result hands its texture back; the next render of that size takes it.
    const unsigned int firstId = first->textureId();
    // A second reference to the texture lets the test look at it after its result is gone.
    // release() then returns false, because the end of the result has already given the texture
    // back.
    std::shared_ptr<RenderResultTexture> texture = first->texture();
    first.reset();
    QVERIFY(!texture->release());
    auto third = std::make_shared<RenderResult>();
    third->setTexture(pool.acquire(QSize(100, 50)));
    QCOMPARE(third->textureId(), firstId);
    QCOMPARE(pool.count(), 2);
}

void TestRenderResult::poolDropsOtherSizes()
{
    auto pool = std::make_unique<RenderResultTexturePool>(&m_environment->gl);
    auto shown = std::make_shared<RenderResult>();
    shown->setTexture(pool->acquire(QSize(1200, 1800)));
    QVERIFY(shown->textureId() != 0);

    const unsigned int shownId = shown->textureId();

    // A texture a result still holds stays whole, so its number names no other texture meanwhile;
    // it is dropped once it is given back and a texture of another size is asked for.
    auto resized = std::make_shared<RenderResult>();
    resized->setTexture(pool->acquire(QSize(600, 900)));
    QVERIFY(resized->texture() && !resized->texture()->isNull());
    QCOMPARE(shown->textureId(), shownId);
    GLint width = 0;
    m_environment->gl.functions()->glBindTexture(GL_TEXTURE_2D, shownId);
    m_environment->gl.extraFunctions()->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    m_environment->gl.functions()->glBindTexture(GL_TEXTURE_2D, 0);
    QCOMPARE(width, 1200);
    QCOMPARE(pool->describe(), QStringLiteral("1200x1800 600x900"));
    // With the big texture given back, the next request for 600x900 drops it. That request still
    // needs a new texture, since resized holds the first one, hence two of the same size in the
    // description.
    shown.reset();
    auto next = std::make_shared<RenderResult>();
    next->setTexture(pool->acquire(QSize(600, 900)));
    QCOMPARE(pool->describe(), QStringLiteral("600x900 600x900"));
    next.reset();

    // The pool's end takes the textures with it even when a result holds one: the result can still
    // be asked, but its texture number reads 0.
    pool.reset();
    QCOMPARE(resized->textureId(), 0u);
    shown.reset();
    resized.reset();
}

// A result is dropped on whatever thread last held it, also while the render thread acquires a
// texture of another size: the texture handed out has the size asked for, never the one just given
// back.
void TestRenderResult::poolHandsOutOnlyTheAskedSize()
{
    const QSize shownSize(8, 8);
    const QSize askedSize(16, 16);
    // Many results given back before the resize make the pool delete many textures, which is when
    // the shown one is dropped.
    const int droppedCount = 2000;
    // Holding 2000 results at once forces the pool to make 2000 separate textures; were they
    // dropped one by one, a single texture would be reused. The vector's end on return gives them
    // all back, and the returned result keeps the last texture acquired.
    const auto fillPool = [&](RenderResultTexturePool &pool) {
        std::vector<RenderResultPtr> dropped;
        for (int i = 0; i < droppedCount; ++i) {
            dropped.push_back(std::make_shared<RenderResult>());
            dropped.back()->setTexture(pool.acquire(shownSize));
        }
        auto shown = std::make_shared<RenderResult>();
        shown->setTexture(pool.acquire(shownSize));
        return shown;
    };

    // How long the resize takes, so the shown result can be dropped while it runs.
    qint64 resizeNs = 0;
    {
        RenderResultTexturePool pool(&m_environment->gl);
        RenderResultPtr shown = fillPool(pool);
        QElapsedTimer timer;
        timer.start();
        // A dry run with nobody dropping the shown result: the time of this one call sets the
        // delays of the rounds below.
        const std::shared_ptr<RenderResultTexture> texture = pool.acquire(askedSize);
        resizeNs = timer.nsecsElapsed();
        QCOMPARE(texture->size(), askedSize);
    }

    for (int round = 0; round < 20; ++round) {
        RenderResultTexturePool pool(&m_environment->gl);
        RenderResultPtr shown = fillPool(pool);
        std::atomic<bool> acquiring{false};
        // The delay runs through 1/8, 2/8, 3/8 and 4/8 of the measured time as the round counts
        // up; with a resize of 8 ms the result is dropped 1, 2, 3 or 4 ms into it. The result and
        // the flag are captured by reference, so the thread must end before the round does.
        std::thread viewer([&shown, &acquiring, delay = resizeNs * (round % 4 + 1) / 8] {
            // Waiting for the flag keeps the time the thread takes to start out of the delay.
            while (!acquiring.load())
                std::this_thread::yield();
            QElapsedTimer timer;
            timer.start();
            while (timer.nsecsElapsed() < delay)
                std::this_thread::yield();
            shown.reset();
        });
        acquiring.store(true);
        const std::shared_ptr<RenderResultTexture> texture = pool.acquire(askedSize);
        // Joined before the first check: a failing QVERIFY2 returns from the function, and
        // destroying a thread that is still joinable ends the process.
        viewer.join();
        QVERIFY2(texture->size() == askedSize,
                 qPrintable(QStringLiteral("round %1: a %2x%3 texture was handed out for %4x%5")
                                .arg(round)
                                .arg(texture->size().width())
                                .arg(texture->size().height())
                                .arg(askedSize.width())
                                .arg(askedSize.height())));
        GLint width = 0;
        m_environment->gl.functions()->glBindTexture(GL_TEXTURE_2D, texture->textureId());
        m_environment->gl.extraFunctions()->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        m_environment->gl.functions()->glBindTexture(GL_TEXTURE_2D, 0);
        QCOMPARE(width, askedSize.width());
    }
}

// The device writes the result into the pooled texture; another context of the share group
// reads the finished pixels as soon as release returns.
void TestRenderResult::resultTextureIsCompleteForOtherContexts()
{
    RenderResultTexturePool pool(&m_environment->gl);
    auto result = std::make_shared<RenderResult>();
    const QSize size(33, 17);
    result->setTexture(pool.acquire(size));

    CLContext *cl = m_render->clContext();
    cl_mem shared = cl->acquireGLTexture(result->textureId(), false);
    QVERIFY(shared);
    // Half-float RGBA like the pooled texture, because clEnqueueCopyImage needs both images to
    // have the same format.
    CLImage source(cl, m_render->programManager(), size, CLChannelOrder_RGBA, CLChannelType_Half,
                   CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    const QColor color = QColor::fromRgbF(0.25, 0.5, 0.75, 1.0);
    source.fill(color);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(size.width()), size_t(size.height()), 1};
    QCOMPARE(clEnqueueCopyImage(cl->commandQueue(), source.image(), shared, origin, origin, region, 0, nullptr, nullptr),
             CL_SUCCESS);
    // The copy above is queued, not known to be finished. Nothing else in the test waits for it,
    // so the release has to make the pixels complete before it returns.
    QVERIFY(cl->releaseGLObject(shared));

    QOffscreenSurface guiSurface;
    guiSurface.create();
    QOpenGLContext gui;
    gui.setShareContext(QOpenGLContext::globalShareContext());
    QVERIFY(gui.create());
    QVERIFY(gui.makeCurrent(&guiSurface));
    using GetTexImage = void(QOPENGLF_APIENTRYP)(GLenum, GLint, GLenum, GLenum, void *);
    // glGetTexImage is missing from OpenGL ES and so from Qt's common function set; its address is
    // looked up while the gui context is current.
    const auto getTexImage = reinterpret_cast<GetTexImage>(gui.getProcAddress("glGetTexImage"));
    QVERIFY(getTexImage);
    // Filled with -1, which no expected channel equals, so a read that writes nothing fails the
    // comparison.
    QVector<float> pixels(size.width() * size.height() * 4, -1.0f);
    gui.functions()->glBindTexture(GL_TEXTURE_2D, result->textureId());
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    gui.doneCurrent();
    // The shared context has to be current again for the pool's clean-up and for the tests that
    // follow.
    QVERIFY(m_environment->gl.makeCurrent(&m_environment->surface));
    // The colour as a half-float image holds it; the fill may round either way.
    const float expected[4] = {CLTestHalf::toFloat(CLTestHalf::fromFloat(float(color.redF()))),
                               CLTestHalf::toFloat(CLTestHalf::fromFloat(float(color.greenF()))),
                               CLTestHalf::toFloat(CLTestHalf::fromFloat(float(color.blueF()))), 1.0f};
    // The allowed error is one part in 1024, since a half-float has ten fraction bits. For 0.25
    // that is about 0.00024, one step at that value.
    for (int i = 0; i < pixels.size(); ++i)
        QVERIFY2(std::abs(pixels[i] - expected[i % 4]) <= expected[i % 4] / 1024.0f,
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(i).arg(pixels[i]).arg(expected[i % 4])));
    QCOMPARE(cl->takeMessages(), QStringList());
}

// Export results carry their bitmap, the same one on every call, until released; a result without one
// has none, nor a texture.
void TestRenderResult::exportResultsCarryTheirBitmap()
{
    const QUuid imageId = QUuid::createUuid();
    CLImage *image = m_render->memoryManager()->image(imageId, QSize(5, 3));
    image->fill(QColor::fromRgbF(1.0, 0.5, 0.0, 1.0));

    RenderResult exported;
    exported.setKind(1);
    exported.setBitmap(image->readBack());
    // The device image goes before the bitmap is looked at, so the result must carry pixels of its
    // own.
    m_render->memoryManager()->release(imageId);
    FIBITMAP *carried = exported.bitmap();
    QVERIFY(carried);
    QCOMPARE(exported.bitmap(), carried);
    // Row 2, pixel 4 is a far corner of the 5x3 picture, where a wrong width or row length would
    // show. Half intensity is 0.5 * 65535 = 32767.5, rounded up to 32768.
    const auto *pixel = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(carried, 2));
    QCOMPARE(int(pixel[4].red), 65535);
    QCOMPARE(int(pixel[4].green), 32768);
    QCOMPARE(int(pixel[4].blue), 0);
    exported.releaseBitmap();
    QVERIFY(!exported.bitmap());

    RenderResult empty;
    QVERIFY(!empty.bitmap());
    QCOMPARE(empty.textureId(), 0u);
}

void TestRenderResult::programFailuresAndMessages()
{
    RenderResult result;
    QVERIFY(!result.hasFailures());
    result.addMessage(RenderMessage(RenderMessage::Warning, QStringLiteral("No OpenCL platforms are available")));
    QStringList failed{QStringLiteral("effects/Clarity"), QStringLiteral("kernels/Compositor")};
    // Takes the names out of the caller's list and appends them as Info messages in the same
    // order, after the warning already there.
    result.addProgramFailures(failed);
    QVERIFY(failed.isEmpty());
    QCOMPARE(result.messages(),
             (QList<RenderMessage>{{RenderMessage::Warning, QStringLiteral("No OpenCL platforms are available")},
                                   {RenderMessage::Info, QStringLiteral("effects/Clarity")},
                                   {RenderMessage::Info, QStringLiteral("kernels/Compositor")}}));
    QCOMPARE(result.timing().type, 4);
}

void TestRenderResult::placeholdersStandApartFromFailures_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<int>("placeholders");
    QTest::newRow("nothing said") << QList<int>{} << 0;
    QTest::newRow("placeholders") << QList<int>{} << 2;
    QTest::newRow("placeholder and error") << QList<int>{RenderMessage::Error} << 1;
    QTest::newRow("warning and placeholders") << QList<int>{RenderMessage::Warning} << 2;
    // A message at Info level counts as a failure too: hasFailures() depends on there being a
    // message, not on its level.
    QTest::newRow("program failure") << QList<int>{RenderMessage::Info} << 0;
}

// Whatever else a render says, its placeholders leave its picture whole and are no message of it; each
// note names the picture's file and its layer, in the order they were drawn.
void TestRenderResult::placeholdersStandApartFromFailures()
{
    QFETCH(QList<int>, levels);
    QFETCH(int, placeholders);
    RenderResult result;
    QStringList failures;
    for (int i = 0; i < levels.size(); ++i) {
        failures.append(QStringLiteral("failure %1").arg(i));
        result.addMessage(RenderMessage(levels.at(i), failures.last()));
    }
    // The flag picks the wording: true gives "is missing", false "could not be read". Notes show
    // the file name without its folder, so "/shoot/day 1/solo.png" appears as "solo.png".
    const QList<RenderPlaceholder> drawn = {{QStringLiteral("/shoot/day 1/solo.png"), QStringLiteral("Sky"), true},
                                            {QStringLiteral("/shoot/torn.jpg"), QStringLiteral("Ground"), false}};
    for (int i = 0; i < placeholders; ++i)
        result.addPlaceholder(drawn.at(i));
    const QStringList notes = {
        QStringLiteral("The image \"solo.png\" of layer \"Sky\" is missing; a placeholder stands in for it."),
        QStringLiteral("The image \"torn.jpg\" of layer \"Ground\" could not be read; a placeholder stands in for it.")};

    QCOMPARE(result.hasFailures(), !levels.isEmpty());
    QCOMPARE(result.failureTexts(), failures);
    QCOMPARE(result.messages().size(), levels.size());
    QCOMPARE(result.placeholders(), drawn.mid(0, placeholders));
    QCOMPARE(result.placeholderNotes(), notes.mid(0, placeholders));
}

void TestRenderResult::textureRegistryKeepsUsedTextures()
{
    std::shared_ptr<QOpenGLTexture> kept;
    std::shared_ptr<QOpenGLTexture> alsoKept;
    {
        TextureRegistry registry;
        kept = registry.createTexture(16, 8, QOpenGLTexture::RGBA32F);
        // The returned shared pointer is gone at the end of this statement, leaving the registry
        // as the holder; the raw pointer is good until releaseUnusedTextures().
        QOpenGLTexture *dropped = registry.createTexture(4, 4, QOpenGLTexture::RGBA8_UNorm).get();
        QVERIFY(dropped);
        alsoKept = registry.createTexture(2, 2, QOpenGLTexture::R16F);
        QCOMPARE(registry.count(), 3);
        QVERIFY(kept->isStorageAllocated());
        QCOMPARE(kept->width(), 16);

        // Drops textures that nobody outside the registry holds: the 4x4 one goes and the count
        // falls from 3 to 2.
        registry.releaseUnusedTextures();
        QCOMPARE(registry.count(), 2);
        QCOMPARE(registry.memoryUsage(), 0);
        QVERIFY(kept->isCreated());
    }
    // The registry's end frees the OpenGL textures of holders that outlive it.
    QVERIFY(!kept->isCreated());
    // The texture objects still exist through these pointers; what has gone is the OpenGL texture
    // inside them.
    QVERIFY(!alsoKept->isCreated());
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestRenderResult)
#include "tst_renderresult.moc"
