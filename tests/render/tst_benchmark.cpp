#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

// The asset notifications (through the text layer) must come before the project class's name
// shadows the namespace's.
#include "project/TextLayer.h"
#include "project/AssetManager.h"
#include "project/Project.h"
#include "app/LoggerThread.h"
#include "render/Benchmark.h"
#include "render/BenchmarkTestImages.h"
#include "render/RenderEngine.h"
#include "render/plugin-host/EffectFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <QUndoStack>
#include <QtTest/QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<BenchmarkTestResult>)

namespace {

const QStringList benchmarkTestStepNames{
    QStringLiteral("Add Image"),
    QStringLiteral("Translate Image"),
    QStringLiteral("Add Text"),
    QStringLiteral("Translate Text"),
    QStringLiteral("Remove Text"),
    QStringLiteral("Add Area Mask"),
    QStringLiteral("Change Area Mask Size"),
    QStringLiteral("Remove Area Mask"),
    QStringLiteral("Add Black and White effect"),
    QStringLiteral("Remove Black and White effect"),
    QStringLiteral("Add Clarity effect"),
    QStringLiteral("Adjust Clarity effect"),
    QStringLiteral("Remove Clarity effect"),
};

// The small stand-in for the 8MP photograph that the runs below edit.
const QSize benchmarkTestImageSize(96, 64);

// The lines logged since the watch was made. The log file keeps the lines of every earlier row,
// failed ones included, which are not this row's to answer for.
class BenchmarkTestLog
{
public:
    BenchmarkTestLog()
        : m_mark(all().size())
    {
    }
    QString text() const { return all().mid(m_mark); }

private:
    static QString all()
    {
        App::LoggerThread::instance().flush();
        return App::LoggerThread::instance().readAll();
    }

    int m_mark;
};

bool benchmarkTestEffectInstalled(const QString &effectId)
{
    for (const QJsonObject &metadata : EffectFactory::instance().pluginMetadata()) {
        if (metadata.value(QStringLiteral("IID")).toString() == effectId)
            return true;
    }
    return false;
}

RenderResultPtr benchmarkTestResult(qint64 nanoseconds, qint64 bytes)
{
    auto result = std::make_shared<RenderResult>();
    RenderTiming timing;
    timing.nanoseconds = nanoseconds;
    result->setTiming(timing);
    result->setGpuMemoryUsage(bytes);
    return result;
}

} // namespace

class TestBenchmark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void testImages();
    void samplesRecordedUnderTheirStep();
    void resultsText_data();
    void resultsText();
    void runThroughTheRenderEngine_data();
    void runThroughTheRenderEngine();
    void lostRendersTimeOut();
    void unknownCaseEndsAtOnce();

private:
    std::unique_ptr<Project::Project> makeProject(QSize canvas);
};

void TestBenchmark::initTestCase()
{
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
    App::LoggerThread::instance().setEnabled(true);
    // The documents folder of the test's own home, through the user-dirs file every lookup reads.
    const QString documents = TestSupport::testRoot() + QStringLiteral("/documents");
    QVERIFY(QDir().mkpath(documents));
    const QString configHome = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(QDir().mkpath(configHome));
    QFile dirs(configHome + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    dirs.close();
    QCOMPARE(BenchmarkTestImages::folder(), documents + QStringLiteral("/Test Images/"));
    QVERIFY(QDir().mkpath(BenchmarkTestImages::folder()));
    QString error;
    QVERIFY2(BenchmarkTestImages::writeImage(BenchmarkTestImages::imagePath(QStringLiteral("8MP")),
                                             benchmarkTestImageSize, &error),
             qPrintable(error));
}

std::unique_ptr<Project::Project> TestBenchmark::makeProject(QSize canvas)
{
    auto project = std::make_unique<Project::Project>(canvas);
    project->setZoomToFit(false);
    project->setZoomLevelFixed(1.0f, false);
    return project;
}

void TestBenchmark::testImages()
{
    QCOMPARE(BenchmarkTestImages::caseNames(),
             QStringList({"8MP", "12MP", "16MP", "24MP", "36MP", "48MP"}));
    QCOMPARE(BenchmarkTestImages::imagePaths().size(), 6);
    QCOMPARE(BenchmarkTestImages::imagePaths().last(), BenchmarkTestImages::folder() + QStringLiteral("48MP.jpg"));
    for (const QString &name : BenchmarkTestImages::caseNames()) {
        // As many megapixels as the name says (up to a few per cent more), in 3:2.
        const QSize size = BenchmarkTestImages::imageSize(name);
        const double megapixels = double(size.width()) * size.height() / 1e6;
        const double named = QStringRef(&name).chopped(2).toDouble();
        QVERIFY2(megapixels >= named * 0.99 && megapixels <= named * 1.03, qPrintable(name));
        QVERIFY(qAbs(double(size.width()) / size.height() - 1.5) < 0.01);
    }
    QVERIFY(BenchmarkTestImages::imageSize(QStringLiteral("9MP")).isEmpty());

    // In a fresh folder where all but the smallest image exist, only that one is written, at its
    // real size, and the others are left alone.
    const QString folder = BenchmarkTestImages::folder();
    const QString keep = TestSupport::testRoot() + QStringLiteral("/kept-8MP.jpg");
    QVERIFY(QFile::rename(BenchmarkTestImages::imagePath(QStringLiteral("8MP")), keep));
    for (const QString &name : BenchmarkTestImages::caseNames().mid(1)) {
        QFile placeholder(BenchmarkTestImages::imagePath(name));
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
        placeholder.write("kept");
    }
    QString error;
    QVERIFY2(BenchmarkTestImages::createMissing(&error), qPrintable(error));
    QImageReader reader(BenchmarkTestImages::imagePath(QStringLiteral("8MP")));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), BenchmarkTestImages::imageSize(QStringLiteral("8MP")));
    QVERIFY(!reader.read().isNull());
    for (const QString &name : BenchmarkTestImages::caseNames().mid(1))
        QCOMPARE(QFileInfo(BenchmarkTestImages::imagePath(name)).size(), qint64(4));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);

    // A folder in place of the file: an error, and the folder stays as it was.
    const QString blocked = TestSupport::testRoot() + QStringLiteral("/blocked.jpg");
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(!BenchmarkTestImages::writeImage(blocked, QSize(30, 20), &error));
    QVERIFY2(error.contains(QStringLiteral("blocked.jpg")), qPrintable(error));
    QVERIFY(QFileInfo(blocked).isDir());

    for (const QString &name : BenchmarkTestImages::caseNames())
        QVERIFY(QFile::remove(BenchmarkTestImages::imagePath(name)));
    QVERIFY(QFile::rename(keep, BenchmarkTestImages::imagePath(QStringLiteral("8MP"))));
}

void TestBenchmark::samplesRecordedUnderTheirStep()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(40, 30));
    const BenchmarkTestResult earlier{QStringLiteral("12MP"), {{QStringLiteral("Add Image"), {{4.0, 2.0}}, 0}}};
    Benchmark benchmark({earlier});
    benchmark.start(project.get(), QStringLiteral("8MP"));

    // The render the new project caused comes before any step: it records nothing.
    benchmark.renderFinished(benchmarkTestResult(7000000, 3 * 1048576));
    QCOMPARE(benchmark.results().size(), 1);
    QCOMPARE(project->width(), benchmarkTestImageSize.width());
    QCOMPARE(project->undoStack()->count(), 1);

    benchmark.renderFinished(benchmarkTestResult(2500000, 1048576));
    benchmark.renderFinished(benchmarkTestResult(1000000, 524288));
    const QList<BenchmarkTestResult> results = benchmark.results();
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.first().name, QStringLiteral("12MP"));
    QCOMPARE(results.last().name, QStringLiteral("8MP"));
    const QList<BenchmarkStepResult> steps = results.last().steps;
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0).name, QStringLiteral("Resize Canvas 96x64"));
    QCOMPARE(steps.at(0).samples.size(), 1);
    QCOMPARE(steps.at(0).samples.first().milliseconds, 2.5);
    QCOMPARE(steps.at(0).samples.first().megabytes, 1.0);
    QCOMPARE(steps.at(1).name, QStringLiteral("Add Image"));
    QCOMPARE(steps.at(1).samples.first().milliseconds, 1.0);
    QCOMPARE(steps.at(1).samples.first().megabytes, 0.5);
    QVERIFY(!benchmark.isFinished());
}

void TestBenchmark::resultsText_data()
{
    QTest::addColumn<QList<BenchmarkTestResult>>("results");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QList<BenchmarkTestResult>() << QString();
    QTest::newRow("means of three samples")
        << QList<BenchmarkTestResult>{{QStringLiteral("8MP"),
                                       {{QStringLiteral("Add Image"), {{1.0, 2.0}, {2.0, 2.0}, {4.0, 2.5}}, 0},
                                        {QStringLiteral("Add Text"), {{100.0, 1.0 / 3.0}}, 0}}}}
        << QStringLiteral("8MP\nAdd Image,2.33333,2.16667\nAdd Text,100,0.333333\n\n");
    QTest::newRow("skipped steps, two tests")
        << QList<BenchmarkTestResult>{{QStringLiteral("8MP"), {{QStringLiteral("Add Black and White effect"), {}, 3}}},
                                      {QStringLiteral("12MP"), {{QStringLiteral("Add Image"), {{0.5, 1.0}}, 2}}}}
        << QStringLiteral("8MP\nAdd Black and White effect,skipped\n\n12MP\nAdd Image,0.5,1\n\n");
}

void TestBenchmark::resultsText()
{
    QFETCH(QList<BenchmarkTestResult>, results);
    QFETCH(QString, expected);
    QCOMPARE(Benchmark::resultsText(results), expected);
}

void TestBenchmark::runThroughTheRenderEngine_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bool>("resizeRenders");
    QTest::newRow("canvas resized to the image") << QSize(64, 48) << true;
    // The resize changes nothing, so no render answers it.
    QTest::newRow("canvas already of the image's size") << benchmarkTestImageSize << false;
}

void TestBenchmark::runThroughTheRenderEngine()
{
    QFETCH(QSize, canvas);
    QFETCH(bool, resizeRenders);
    const BenchmarkTestLog rowLog;
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    RenderEngine engine(project.get());
    // Wired as the main window wires them.
    connect(project.get(), &Project::Project::renderChanged, &engine, &RenderEngine::requestRenderForScreen);
    Benchmark benchmark({});
    // What is checked is that every step renders, not how fast. A first run compiles the render thread's
    // programs while the plug-ins' programs are built beside it: under the sanitizers, on a machine whose
    // cores were all busy with other work, the step that first draws a mask took five minutes and a run
    // nine. A step waits as long as the test may, so only a render that never comes ends a run.
    benchmark.setStepTimeout(TestLimits::waitMs());
    connect(&engine, &RenderEngine::finishedRenderingForScreen, &benchmark, &Benchmark::renderFinished);
    benchmark.start(project.get(), QStringLiteral("8MP"));
    engine.requestRenderForScreen();

    QFuture<void> waiting = QtConcurrent::run([&benchmark] { benchmark.waitForFinished(); });
    // The waiting task reads the benchmark: it ends first, also when the row fails.
    const auto endWaiting = qScopeGuard([&benchmark, &waiting] {
        benchmark.stop();
        waiting.waitForFinished();
    });
    QVERIFY(TestLimits::waitFor([&waiting] { return waiting.isFinished(); }));

    const QList<BenchmarkTestResult> results = benchmark.results();
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().name, QStringLiteral("8MP"));
    const QList<BenchmarkStepResult> steps = results.first().steps;
    QStringList names;
    for (const BenchmarkStepResult &step : steps)
        names.append(step.name);
    QCOMPARE(names, QStringList(QStringLiteral("Resize Canvas 96x64")) + benchmarkTestStepNames);

    const bool clarity = benchmarkTestEffectInstalled(Benchmark::clarityEffectId);
    const QString log = rowLog.text();
    for (int i = 0; i < steps.size(); ++i) {
        const BenchmarkStepResult &step = steps.at(i);
        const bool blackAndWhite = i == 9 || i == 10;
        const bool renders = (i > 0 || resizeRenders) && !blackAndWhite && (i < 11 || clarity);
        if (renders) {
            QCOMPARE(step.skipped, 0);
            QVERIFY2(step.samples.size() == 1, qPrintable(step.name));
            QVERIFY2(step.samples.first().milliseconds > 0.0, qPrintable(step.name));
            QVERIFY2(step.samples.first().megabytes > 0.0, qPrintable(step.name));
        } else {
            QVERIFY2(step.samples.isEmpty(), qPrintable(step.name));
            QCOMPARE(step.skipped, 1);
            QVERIFY2(log.contains(QStringLiteral("\"Benchmark step skipped:\" \"%1\"").arg(step.name)), qPrintable(log));
        }
    }
    QVERIFY(log.contains(QStringLiteral("\"Add Black and White effect\" \"(effect not installed)\"")));
    QCOMPARE(log.contains(QStringLiteral("\"Resize Canvas 96x64\" \"(nothing to render)\"")), !resizeRenders);
    QVERIFY(!log.contains(QStringLiteral("produced no render")));
    QCOMPARE(project->width(), benchmarkTestImageSize.width());
}

void TestBenchmark::lostRendersTimeOut()
{
    // Nothing asks for renders after the first: each step gives up after its time-out.
    std::unique_ptr<Project::Project> project = makeProject(QSize(40, 30));
    Benchmark benchmark({});
    benchmark.setStepTimeout(50);
    benchmark.start(project.get(), QStringLiteral("8MP"));
    const BenchmarkTestLog log;
    benchmark.renderFinished(benchmarkTestResult(1000000, 1048576));
    QVERIFY(TestLimits::waitFor([&benchmark] { return benchmark.isFinished(); }));
    const QList<BenchmarkStepResult> steps = benchmark.results().value(0).steps;
    QCOMPARE(steps.size(), 14);
    for (const BenchmarkStepResult &step : steps) {
        QVERIFY(step.samples.isEmpty());
        QCOMPARE(step.skipped, 1);
    }
    QVERIFY(log.text().contains(
        QStringLiteral("\"Benchmark step produced no render within\" 50 \"ms, recorded as skipped:\" \"Add Image\"")));
    // A render arriving after the end changes nothing.
    benchmark.renderFinished(benchmarkTestResult(1000000, 1048576));
    QCOMPARE(benchmark.results().value(0).steps.value(1).samples.size(), 0);
}

void TestBenchmark::unknownCaseEndsAtOnce()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(40, 30));
    Benchmark benchmark({});
    benchmark.start(project.get(), QStringLiteral("small"));
    benchmark.renderFinished(benchmarkTestResult(1000000, 1048576));
    QVERIFY(benchmark.isFinished());
    QVERIFY(benchmark.results().isEmpty());
    QCOMPARE(project->undoStack()->count(), 0);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestBenchmark)
#include "tst_benchmark.moc"
