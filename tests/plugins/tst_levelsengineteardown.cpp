// The asset manager must come before the project class's name shadows the namespace's.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/effects/Effect.h"
#include "render/RenderEngine.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/PluginTextureCache.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLTexture>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest/QtTest>

#include <memory>

// The levels effect rendered by the program's render engine, the engine then going away while the
// plug-ins' set-up tasks still hold its render context (their program builds are slow on a cold
// cache). The histogram the plug-in keeps is let go of only at process exit, when no OpenGL context
// is left to delete a texture with: it must no longer own one once the engine is gone.
class TestLevelsEngineTeardown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptHistogramOwnsNoTextureAfterTheEngine();
};

namespace {

const QString levelsEngineTeardownId = QStringLiteral("com.tallux.brelvo.effects.Levels");

// Keeps every thread of Qt's global pool busy until released, so that tasks started meanwhile wait
// in its queue, holding what they captured.
class GlobalPoolBlock
{
public:
    GlobalPoolBlock()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([this] { m_release.acquire(); });
    }
    ~GlobalPoolBlock() { release(); }
    GlobalPoolBlock(const GlobalPoolBlock &) = delete;
    GlobalPoolBlock &operator=(const GlobalPoolBlock &) = delete;

    // Lets the blocking tasks end and waits for every queued task to have run.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release.release(QThreadPool::globalInstance()->maxThreadCount());
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore m_release;
    bool m_released = false;
};

} // namespace

void TestLevelsEngineTeardown::initTestCase()
{
    RenderEngine::registerMetaTypes();
    PluginTestEnvironment::useSharedProgramCache();
}

void TestLevelsEngineTeardown::keptHistogramOwnsNoTextureAfterTheEngine()
{
    const QString picture = TestSupport::testRoot() + QStringLiteral("/picture.png");
    QImage pixels(32, 24, QImage::Format_RGB32);
    pixels.fill(QColor(200, 120, 40));
    QVERIFY(pixels.save(picture));
    Project::Project project(QSize(64, 48));
    project.setZoomToFit(false);
    project.setZoomLevelFixed(1.0f, false);
    auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture));
    project.addLayer(layer, 0);
    Project::Effects::Effect *effect = EffectFactory::instance().create(levelsEngineTeardownId);
    QVERIFY(effect);
    layer->addEffect(effect, 0);

    GlobalPoolBlock pool;
    QVERIFY2(!QThreadPool::globalInstance()->tryStart([] {}), "the global pool still has a free thread");
    auto engine = std::make_unique<RenderEngine>(&project);
    QSignalSpy finished(engine.get(), &RenderEngine::finishedRenderingForScreen);
    engine->requestRenderForScreen();
    QVERIFY(finished.wait(TestLimits::waitMs()));
    BRELVO_TRY_VERIFY(PluginTextureCache::instance()->hasTexture(effect->id(), QStringLiteral("levels")));
    const std::shared_ptr<QOpenGLTexture> histogram =
        PluginTextureCache::instance()->texture(effect->id(), QStringLiteral("levels"));
    QVERIFY(histogram && histogram->isCreated());
    // The engine starts the plug-ins' set-up a second after its first render; those tasks now wait
    // for a pool thread with their share of the render context. Nothing outside the render thread shows
    // when they are queued, so the test gives them this time: queued later on a busy machine, they find
    // the engine gone and hold no share, and the check below still holds (the pause decides how much the
    // test covers, never whether a sound engine passes).
    QTest::qWait(3000);

    engine.reset();
    pool.release();
    QVERIFY2(!histogram->isCreated(), "the histogram still owns an OpenGL texture after its context went away");
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestLevelsEngineTeardown)
#include "tst_levelsengineteardown.moc"
