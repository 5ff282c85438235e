#include "automation/OutputHolds.h"
#include "automation/RenderHold.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

class TestOutputHolds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldRenderGoesOn_data();
    void heldRenderGoesOn();
    void resultsKeptBackGoOn();
    void resultKeptBackGoesOnAtItsLimit();
    void thumbnailRenderIsNoOutput();

private:
    static std::unique_ptr<Project::Project> makeProject();
    static RenderResultPtr waitForResult(QSignalSpy &spy);
};

void TestOutputHolds::initTestCase()
{
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

std::unique_ptr<Project::Project> TestOutputHolds::makeProject()
{
    auto project = std::make_unique<Project::Project>(QSize(64, 48));
    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(40, 90, 210));
    project->addLayer(solid, 0);
    return project;
}

RenderResultPtr TestOutputHolds::waitForResult(QSignalSpy &spy)
{
    if (spy.isEmpty() && !spy.wait(TestLimits::waitMs()))
        return nullptr;
    return spy.takeFirst().at(0).value<RenderResultPtr>();
}

// A hold keeps the render thread inside the next export's render: no answer comes until it is let go,
// until its limit has passed, or at once when the engine sets another project, frees its memory as a
// project closes, or ends. Whatever limit is asked, it is a minute at most. The export after it is not
// held.
void TestOutputHolds::heldRenderGoesOn_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("limitMs");
    QTest::newRow("let go") << QStringLiteral("let go") << 600000;
    QTest::newRow("limit passed") << QStringLiteral("limit passed") << 5000;
    QTest::newRow("another project set") << QStringLiteral("another project set") << 600000;
    QTest::newRow("memory freed for a close") << QStringLiteral("memory freed for a close") << 600000;
    QTest::newRow("engine ended") << QStringLiteral("engine ended") << 600000;
}

void TestOutputHolds::heldRenderGoesOn()
{
    QFETCH(QString, ending);
    QFETCH(int, limitMs);
    std::unique_ptr<Project::Project> project = makeProject();
    std::unique_ptr<Project::Project> other = makeProject();
    auto engine = std::make_unique<RenderEngine>(project.get());
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(engine.get());
    QSignalSpy exports(engine.get(), &RenderEngine::finishedRenderingForExport);
    const int appliedMs = holds->holdNextRender(limitMs);
    QCOMPARE(appliedMs, qMin(limitMs, RenderHold::longestHoldMs));
    QElapsedTimer clock;
    clock.start();
    engine->requestRenderForExport(QUuid::createUuid(), project.get());
    if (ending == QLatin1String("limit passed")) {
        QVERIFY(waitForResult(exports));
        QVERIFY2(clock.elapsed() >= limitMs, qPrintable(QStringLiteral("answered after %1 ms").arg(clock.elapsed())));
    } else {
        BRELVO_TRY_VERIFY(holds->renderHeld());
        // The render is held: no result has landed once the events queued meanwhile are handled, and the
        // render is still held then.
        QVERIFY(TestLimits::handleQueuedEvents());
        QVERIFY(exports.isEmpty());
        QVERIFY(holds->renderHeld());
        // Measured from the request: a hold that ran to its limit would end after it.
        if (ending == QLatin1String("engine ended")) {
            engine.reset();
            QVERIFY2(clock.elapsed() < appliedMs, qPrintable(QStringLiteral("the engine ended after %1 ms").arg(clock.elapsed())));
            QVERIFY(!holds->renderHeld());
            return;
        }
        if (ending == QLatin1String("let go"))
            holds->releaseRender();
        else if (ending == QLatin1String("another project set"))
            engine->setProject(other.get());
        else
            engine->freeGpuMemory(true);
        QVERIFY2(clock.elapsed() < appliedMs, qPrintable(QStringLiteral("%1 returned after %2 ms").arg(ending).arg(clock.elapsed())));
        // A render stopped for a close answers too, with the reason.
        QVERIFY(waitForResult(exports));
    }
    QVERIFY(!holds->renderHeld());
    engine->setProject(project.get());
    clock.restart();
    engine->requestRenderForExport(QUuid::createUuid(), project.get());
    QVERIFY(waitForResult(exports));
    QVERIFY2(clock.elapsed() < appliedMs, qPrintable(QStringLiteral("the next export took %1 ms").arg(clock.elapsed())));
}

// Results kept back arrive when let go, in the order they came; when the engine sets another project
// the rest arrive too, from the event loop rather than from inside the engine's call, and the next
// export is not kept.
void TestOutputHolds::resultsKeptBackGoOn()
{
    std::unique_ptr<Project::Project> project = makeProject();
    std::unique_ptr<Project::Project> other = makeProject();
    RenderEngine engine(project.get());
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(&engine);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    holds->holdResults(3);
    const QList<QUuid> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    for (const QUuid &id : ids)
        engine.requestRenderForExport(id, project.get());
    BRELVO_TRY_COMPARE(holds->heldResults(), 3);
    QVERIFY(exports.isEmpty());

    holds->releaseResults(1);
    QCOMPARE(exports.size(), 1);
    QCOMPARE(waitForResult(exports)->requestId(), ids.at(0));

    engine.setProject(other.get());
    QCOMPARE(holds->heldResults(), 0);
    QVERIFY(exports.isEmpty());
    const RenderResultPtr second = waitForResult(exports);
    QVERIFY(second);
    QCOMPARE(second->requestId(), ids.at(1));
    QCOMPARE(waitForResult(exports)->requestId(), ids.at(2));

    const QUuid after = QUuid::createUuid();
    engine.requestRenderForExport(after, other.get());
    const RenderResultPtr next = waitForResult(exports);
    QVERIFY(next);
    QCOMPARE(next->requestId(), after);
    QCOMPARE(holds->heldResults(), 0);
}

// A result kept back goes on once its limit has passed, whatever limit was asked, a minute at most, as
// long as a render is kept.
void TestOutputHolds::resultKeptBackGoesOnAtItsLimit()
{
    std::unique_ptr<Project::Project> project = makeProject();
    RenderEngine engine(project.get());
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(&engine);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    QCOMPARE(holds->holdResults(1, 600000), RenderHold::longestHoldMs);
    const int limitMs = holds->holdResults(2, 3000);
    QCOMPARE(limitMs, 3000);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    engine.requestRenderForExport(first, project.get());
    BRELVO_TRY_COMPARE(holds->heldResults(), 1);
    QElapsedTimer kept;
    kept.start();
    engine.requestRenderForExport(second, project.get());
    BRELVO_TRY_COMPARE(holds->heldResults(), 2);
    QVERIFY(exports.isEmpty());

    const RenderResultPtr released = waitForResult(exports);
    QVERIFY(released);
    QCOMPARE(released->requestId(), first);
    QVERIFY2(kept.elapsed() >= limitMs - 1000, qPrintable(QStringLiteral("let go after %1 ms").arg(kept.elapsed())));
    QCOMPARE(waitForResult(exports)->requestId(), second);
    QCOMPARE(holds->heldResults(), 0);
}

// The program's own render of a saved state for its thumbnail is no export: neither a render hold nor a
// result hold takes it, and the export after it is the one held.
void TestOutputHolds::thumbnailRenderIsNoOutput()
{
    std::unique_ptr<Project::Project> project = makeProject();
    RenderEngine engine(project.get());
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(&engine);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    holds->holdResults(1);
    holds->holdNextRender(RenderHold::longestHoldMs);
    const QUuid thumbnail = QUuid::createUuid();
    engine.requestRenderForThumbnail(thumbnail, RenderTree(project.get()), QSize(16, 12), 0);
    const RenderResultPtr drawn = waitForResult(exports);
    QVERIFY(drawn);
    QCOMPARE(drawn->requestId(), thumbnail);
    QVERIFY(!holds->renderHeld());

    const QUuid exported = QUuid::createUuid();
    engine.requestRenderForExport(exported, project.get());
    BRELVO_TRY_VERIFY(holds->renderHeld());
    holds->releaseRender();
    BRELVO_TRY_COMPARE(holds->heldResults(), 1);
    QVERIFY(exports.isEmpty());
    holds->releaseResults(-1);
    QCOMPARE(waitForResult(exports)->requestId(), exported);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestOutputHolds)
#include "tst_outputholds.moc"
