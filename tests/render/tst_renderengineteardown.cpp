#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

// The asset manager must come before the project class's name shadows the namespace's.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/effects/Effect.h"
#include "render/RenderEngine.h"
#include "render/opencl/CLProgramBuilder.h"
#include "render/plugin-host/EffectFactory.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

// An engine going away while the plug-ins' set-up is still building their programs, run from the
// plug-in host tests' folder: its test plug-ins build a program in set-up and render with it.
// The engine's plug-in set-up starts once a process, so this is a program of its own.
class TestRenderEngineTeardown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deletedWhileARenderWaitsForASetUpBuild();
    void cleanupTestCase();
};

void TestRenderEngineTeardown::initTestCase()
{
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

void TestRenderEngineTeardown::cleanupTestCase()
{
    CLProgramBuilder::setExecutable(QString());
}

// A render that needs the program a set-up task is having built waits for that build; deleting the
// engine then ends the build instead of waiting for the builder.
void TestRenderEngineTeardown::deletedWhileARenderWaitsForASetUpBuild()
{
    const QString builder = CLTestEnvironment::slowBuilder();
    CLProgramBuilder::setExecutable(builder);

    const QString picture = TestSupport::testRoot() + QStringLiteral("/picture.png");
    QImage pixels(32, 24, QImage::Format_RGB32);
    pixels.fill(QColor(200, 120, 40));
    QVERIFY(pixels.save(picture));
    Project::Project project(QSize(64, 48));
    project.setZoomToFit(false);
    project.setZoomLevelFixed(1.0f, false);
    auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture));
    project.addLayer(layer, 0);
    Project::Effects::Effect *effect =
        EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.TestValid"));
    QVERIFY(effect);
    layer->addEffect(effect, 0);

    auto engine = std::make_unique<RenderEngine>(&project);
    QVERIFY(TestLimits::waitFor([&builder] { return QFile::exists(builder + QStringLiteral(".started")); }));
    QSignalSpy started(engine.get(), &RenderEngine::screenRenderStarted);
    QSignalSpy finished(engine.get(), &RenderEngine::finishedRenderingForScreen);
    engine->requestRenderForScreen();
    QVERIFY(started.wait(TestLimits::waitMs()));
    // A render that waits for the build ends only after the builder's half minute, so no length of this
    // wait fails it; the wait gives a render that went on without the build the time to show.
    QVERIFY2(finished.isEmpty() && !finished.wait(5000), "the render did not wait for the set-up's build");

    engine.reset();
    QVERIFY2(!QFile::exists(builder + QStringLiteral(".finished")), "deleting the engine waited for the builder");
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestRenderEngineTeardown)
#include "tst_renderengineteardown.moc"
