#include "automation/OutputHolds.h"
#include "automation/RenderHold.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/export/BatchException.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/DestinationPrint.h"
#include "project/export/Exporter.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "render/OutputRenderObserver.h"
#include "render/RenderEngine.h"
#include "render/export/Batcher.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"
#include "tests/support/TestLimits.h"
#include "tests/support/ClaimedResolutions.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QMetaMethod>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

using namespace Project::Export;

namespace {

BatchOutput *makeOutput(Format *format, const QString &folder, const QString &pattern)
{
    auto *output = new BatchOutput(64, 48);
    output->setFormat(format);
    auto *local = new DestinationLocal;
    local->setDirectory(folder);
    output->setDestination(local);
    output->setFilenamePattern(pattern);
    return output;
}

// An output that letterboxes the canvas into 32 x 24: its render is not a full-size output's.
BatchOutput *makeSmallOutput(Format *format, const QString &folder, const QString &pattern)
{
    BatchOutput *output = makeOutput(format, folder, pattern);
    output->setSizeMode(BatchOutput::FitLetterbox);
    output->setWidth(32);
    output->setHeight(24);
    return output;
}

// Every signal the watched objects emit, as "Class::signal".
class EmissionRecorder : public QObject
{
    Q_OBJECT

public:
    void watch(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name() != "destroyed")
                connect(object, method, this, record);
        }
    }
    QStringList emitted() const { return m_emitted; }

private slots:
    void record()
    {
        m_emitted << QString::fromLatin1(sender()->metaObject()->className()) + QStringLiteral("::")
                         + QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QStringList m_emitted;
};

// The global pool's threads, and with them the jobs a run has in flight, limited to count until the
// guard goes.
auto limitJobsInFlight(int count)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(count);
    return qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
}

FormatTIFF *uncompressedTiff()
{
    auto *tiff = new FormatTIFF;
    tiff->setCompressionFormat(FormatTIFF::None);
    return tiff;
}

// A 64 x 48 picture, its left half one colour, its right half another; with a transparent half it is
// saved with alpha, else without.
QString writePicture(const QString &path, const QColor &left, const QColor &right)
{
    const bool alpha = left.alpha() < 255 || right.alpha() < 255;
    QImage picture(64, 48, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture.fill(left);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = picture.width() / 2; x < picture.width(); ++x)
            picture.setPixelColor(x, y, right);
    }
    return picture.save(path) ? path : QString();
}

// Where the file's pixels do not show the colours expected at their points, within two levels a
// channel; empty when they all do.
QString pixelMismatches(const QString &file, const QList<QPair<QPoint, QColor>> &expected)
{
    const QImage image(file);
    QStringList mismatches;
    for (const auto &point : expected) {
        const QColor shown = image.pixelColor(point.first);
        if (std::abs(shown.red() - point.second.red()) > 2 || std::abs(shown.green() - point.second.green()) > 2
            || std::abs(shown.blue() - point.second.blue()) > 2)
            mismatches << QStringLiteral("%1 shows %2 at %3,%4, not %5")
                              .arg(QFileInfo(file).fileName(), shown.name())
                              .arg(point.first.x())
                              .arg(point.first.y())
                              .arg(point.second.name());
    }
    return mismatches.join(QStringLiteral("; "));
}

// The luminance the luminance mask weighs (Rec. 709 weights on the working space's linear values) of an
// sRGB colour, in linear sRGB or, through Little CMS, in linear ProPhoto.
double workingLuminance(const QColor &colour, bool proPhoto)
{
    double rgb[3] = {colour.redF(), colour.greenF(), colour.blueF()};
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE working = proPhoto ? ReferenceProfiles::linearRomm() : ReferenceProfiles::linearSrgb();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_DBL, working, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    cmsDoTransform(transform, rgb, rgb, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(working);
    cmsCloseProfile(srgb);
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

// A picture of the size whose left quarter has full red and whose top quarter full green, blue everywhere:
// where its corners land, and whether it was squeezed, shows in four colours.
QString writeQuarteredPicture(const QString &path, const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(4 * x < size.width() ? 255 : 0, 4 * y < size.height() ? 255 : 0, 255));
    }
    return picture.save(path) ? path : QString();
}

// Holds the first export render inside its render and, while the window's thread asks for the second,
// lets the first end and give back what it gives back before the second is queued: the window's thread
// waits in the second request until a render it asks for there, queued behind the first, has started.
// Whatever the machine's speed, the first render's end falls between the engine hearing of the second
// job and queueing its render.
class SecondRequestProbe : public OutputRenderObserver
{
public:
    SecondRequestProbe(RenderEngine *engine, const RenderTree &between)
        : m_engine(engine),
          m_between(between)
    {
        m_firstRender.arm(RenderHold::longestHoldMs);
    }

    void outputRequested(const QUuid &requestId) override
    {
        if (requestId == m_betweenId || ++m_requests != 2)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RenderHold::longestHoldMs);
        while (!m_firstRender.holding() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_betweenId = QUuid::createUuid();
        m_engine->requestRenderForExport(m_betweenId, m_between, m_between.canvasSize, 0);
        m_firstRender.release();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_started.wait_until(lock, deadline, [this] { return m_betweenStarted; });
    }
    void outputRenderStarted(const QUuid &requestId) override
    {
        if (requestId == m_betweenId) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_betweenStarted = true;
            }
            m_started.notify_all();
            return;
        }
        m_firstRender.wait();
    }
    bool keepsResult(const RenderResultPtr &) override { return false; }
    void letGoOfAll() override { m_firstRender.release(); }
    // Whether the render between the two was asked for, and started before the second was queued.
    bool cameBetween()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_betweenStarted;
    }

private:
    RenderEngine *m_engine;
    const RenderTree m_between;
    QUuid m_betweenId;
    int m_requests = 0;
    RenderHold m_firstRender;
    std::mutex m_mutex;
    std::condition_variable m_started;
    bool m_betweenStarted = false;
};

} // namespace

class BatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void sixFilesInOrder();
    void outputsEditedDuringARunLeaveItsFilesAsStarted();
    void documentEditedDuringARunReachesNoFile();
    void runDecodesEachPictureOnceWhereItFits_data();
    void runDecodesEachPictureOnceWhereItFits();
    void keptPicturesStayWithinTheirBudget();
    void pictureStaysForTheJobThatShowsItLast();
    void runsGiveBackTheLayerPixelsTheScreenDoesNotShow();
    void failedJobsCountedRight();
    void missingPictureIsWrittenAsItsPlaceholder();
    void cancelLeavesCompleteFilesAndTheDocument();
    void cancelGivesBackThePicturesKeptForLaterJobs();
    void jobsRenderOnTheDocumentsBackgroundInItsWorkingSpace();
    void outputsThatRenderAlikeShareOneRender();
    void transparentCanvasIsFlattenedOverWhite_data();
    void transparentCanvasIsFlattenedOverWhite();
    void filesClaimTheResolutionOfTheirSizeRule();
    void resolutionBelowOneDotPerInchIsClaimedAsNearlyAsEachFormatHoldsIt();
    void relaidPicturesKeepTheirProportions_data();
    void relaidPicturesKeepTheirProportions();
    void refusedRuns_data();
    void refusedRuns();
    void hugeOutputStillRunsOneJob();

private:
    void clearOutputs();
    bool waitForEnd(QSignalSpy &spy);
    // The device memory a screen render of the project reports, -1 when none came; the project must
    // have changed since the last.
    qint64 screenMemory();

    QString m_assets;
    QString m_out;
    QString m_mountPoint;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<RenderEngine> m_engine;
    std::unique_ptr<Exporter> m_exporter;
    std::unique_ptr<Batcher> m_batcher;
    Project::ImageLayer *m_photo = nullptr;
    Project::SolidLayer *m_backdrop = nullptr;
};

void BatcherTest::initTestCase()
{
    RenderEngine::registerMetaTypes();
    m_assets = TestSupport::testRoot() + QStringLiteral("/assets");
    QVERIFY(QDir().mkpath(m_assets));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QVERIFY(picture.save(m_assets + QStringLiteral("/red.png")));
    picture.fill(QColor(0, 0, 255));
    QVERIFY(picture.save(m_assets + QStringLiteral("/blue.png")));
}

void BatcherTest::init()
{
    m_out = TestSupport::testRoot() + QStringLiteral("/out");
    QDir(m_out).removeRecursively();
    m_project.reset(new Project::Project);
    m_project->setCanvasSize(QSize(64, 48), false);
    auto assets = m_project->assetManager().lock();
    m_backdrop = new Project::SolidLayer;
    m_backdrop->setName(QStringLiteral("Backdrop"));
    m_backdrop->setColor(Qt::green);
    m_photo = new Project::ImageLayer(assets->assetForFile(m_assets + QStringLiteral("/red.png")));
    m_photo->addItem(assets->assetForFile(m_assets + QStringLiteral("/blue.png")));
    m_photo->setName(QStringLiteral("Photo"));
    m_project->addLayer(m_backdrop, 0);
    m_project->addLayer(m_photo, 0);
    clearOutputs();
    // The export list: the photo's two items over the backdrop.
    for (int item = 0; item < 2; ++item) {
        m_project->addBatchItem(new BatchItem(QList<BatchItemEntry>{{m_backdrop, QUuid()}, {m_photo, m_photo->item(item)->id()}},
                                              QStringLiteral("item"), m_project.get()));
    }
    // What the user left showing, which a run must give back.
    m_photo->setCurrentIndex(1);
    m_photo->setVisible(false);

    m_engine.reset(new RenderEngine(m_project.get()));
    m_exporter.reset(new Exporter);
    m_batcher.reset(new Batcher(m_project.get(), m_engine.get(), m_exporter.get()));
}

void BatcherTest::cleanup()
{
    m_batcher.reset();
    m_exporter.reset();
    m_engine.reset();
    m_project.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BatcherTest::cleanupTestCase()
{
    if (!m_mountPoint.isEmpty())
        QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
}

void BatcherTest::clearOutputs()
{
    while (!m_project->batchOutputs().isEmpty())
        m_project->removeBatchOutput(m_project->batchOutputs().first());
}

bool BatcherTest::waitForEnd(QSignalSpy &spy)
{
    return TestLimits::waitFor([&spy]() { return spy.count() > 0; });
}

qint64 BatcherTest::screenMemory()
{
    // The spy goes with the call: only the engine holds on to the result, as it does in the program.
    QSignalSpy screens(m_engine.get(), &RenderEngine::finishedRenderingForScreen);
    m_engine->requestRenderForScreen();
    if (!TestLimits::waitFor([&screens]() { return !screens.isEmpty(); }))
        return -1;
    return screens.last().first().value<RenderResultPtr>()->gpuMemoryUsage();
}

void BatcherTest::sixFilesInOrder()
{
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-{content.name}")));
    m_project->addBatchOutput(makeOutput(new FormatJPEG, m_out, QStringLiteral("{layer.name+content.number}")));
    m_project->addBatchOutput(makeOutput(new FormatTIFF, m_out, QStringLiteral("{sequence}")));
    QSignalSpy started(m_batcher.get(), &Batcher::processingStarted);
    QSignalSpy processed(m_batcher.get(), &Batcher::jobProcessed);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    // The document hears nothing of the run: no layer is switched to a job's item, not even for a moment.
    EmissionRecorder document;
    document.watch(m_project.get());
    for (Project::Layer *layer : m_project->layers())
        document.watch(layer);
    for (BatchOutput *output : m_project->batchOutputs())
        document.watch(output);
    bool modifiedAtEnd = true;
    connect(m_batcher.get(), &Batcher::processingCompleted, this, [this, &modifiedAtEnd]() { modifiedAtEnd = m_project->modified(); });
    m_project->setModified(false);
    m_batcher->process(false);
    QCOMPARE(started.value(0).value(0).toInt(), 6);
    QVERIFY(waitForEnd(completed));
    QCOMPARE(document.emitted(), QStringList());
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(m_batcher->exportedCount(), 6);
    QCOMPARE(m_batcher->totalJobs(), 6);
    QCOMPARE(processed.last(), (QList<QVariant>{6, 6}));
    QCOMPARE(completed.count(), 1);
    // Item-major order shows in the sequence numbers: item 1 through outputs 1 to 3, then item 2.
    QStringList expected{QStringLiteral("01-red.png"), QStringLiteral("Photo00.jpg"), QStringLiteral("03.tiff"),
                         QStringLiteral("04-blue.png"), QStringLiteral("Photo01.jpg"), QStringLiteral("06.tiff")};
    expected.sort();
    QCOMPARE(QDir(m_out).entryList(QDir::Files), expected);

    // Each job showed its own item.
    const QRgb red = QImage(m_out + QStringLiteral("/01-red.png")).pixel(32, 24);
    const QRgb blue = QImage(m_out + QStringLiteral("/04-blue.png")).pixel(32, 24);
    QVERIFY2(qRed(red) > 250 && qGreen(red) < 5 && qBlue(red) < 5, qPrintable(QString::number(red, 16)));
    QVERIFY2(qBlue(blue) > 250 && qGreen(blue) < 5 && qRed(blue) < 5, qPrintable(QString::number(blue, 16)));

    // The document as it was.
    QCOMPARE(m_photo->currentIndex(), 1);
    QCOMPARE(m_photo->visible(), false);
    QCOMPARE(modifiedAtEnd, false);
}

// A run takes its outputs as they were at its start: their format, size and pattern changed while
// jobs wait apply to the next run.
void BatcherTest::outputsEditedDuringARunLeaveItsFilesAsStarted()
{
    // One job in flight, so the others are still to start when the output changes.
    const auto restoreThreads = limitJobsInFlight(1);
    BatchOutput *output = makeSmallOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-{content.name}"));
    m_project->addBatchOutput(output);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QCOMPARE(m_batcher->maxJobsInFlight(), 1);
    output->setFormat(new FormatJPEG);
    output->setSizeMode(BatchOutput::MatchCanvas);
    output->setFilenamePattern(QStringLiteral("changed"));
    output->destination()->setProperty("directory", TestSupport::testRoot() + QStringLiteral("/elsewhere"));
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(QDir(m_out).entryList(QDir::Files), (QStringList{QStringLiteral("01-red.png"), QStringLiteral("02-blue.png")}));
    // Where the files went, for the summary.
    QCOMPARE(m_batcher->outputFolders(), QStringList{m_out});
    for (const QString &name : QDir(m_out).entryList(QDir::Files)) {
        QFile file(m_out + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.read(4) == QByteArray("\x89PNG"), qPrintable(name));
        QCOMPARE(QImage(file.fileName()).size(), QSize(32, 24));
    }
}

// A run renders and names the document as its start found it: the photo moved and faded, its second
// item taken out, the backdrop deleted and the canvas resized and filled white while jobs wait reach
// none of its files.
void BatcherTest::documentEditedDuringARunReachesNoFile()
{
    // One job in flight, the first result kept back: the edits land between jobs whatever the machine's speed.
    const auto restoreThreads = limitJobsInFlight(1);
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-{content.name}")));
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-{content.number}")));
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(m_engine.get());
    holds->holdResults(1);
    m_batcher->process(false);
    QVERIFY(TestLimits::waitFor([&holds] { return holds->heldResults() == 1; }));

    m_photo->setTranslate(QVector2D(1.0f, 0.0f));
    m_photo->setOpacity(0.5f);
    std::unique_ptr<Project::LayerItem> blue(m_photo->item(1));
    m_photo->removeItem(blue.get());
    m_project->removeLayer(m_backdrop);
    delete m_backdrop;
    m_backdrop = nullptr;
    m_project->setCanvasSize(QSize(32, 24), true);
    m_project->setBackground(Qt::white);
    holds->releaseResults(-1);
    QVERIFY(waitForEnd(completed));

    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(QDir(m_out).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("01-red.png"), QStringLiteral("02-00.png"), QStringLiteral("03-blue.png"),
                          QStringLiteral("04-01.png")}));
    const QList<QPair<QString, QColor>> expected{{QStringLiteral("01-red.png"), Qt::red},
                                                 {QStringLiteral("02-00.png"), Qt::red},
                                                 {QStringLiteral("03-blue.png"), Qt::blue},
                                                 {QStringLiteral("04-01.png"), Qt::blue}};
    for (const auto &file : expected) {
        const QImage image(m_out + QLatin1Char('/') + file.first);
        QCOMPARE(image.size(), QSize(64, 48));
        // The photo covers the canvas, whole and opaque, from edge to edge.
        for (const QPoint &point : {QPoint(1, 24), QPoint(32, 24), QPoint(62, 24)}) {
            const QColor shown = image.pixelColor(point);
            QVERIFY2(std::abs(shown.red() - file.second.red()) <= 2 && std::abs(shown.green() - file.second.green()) <= 2
                         && std::abs(shown.blue() - file.second.blue()) <= 2,
                     qPrintable(QStringLiteral("%1 shows %2 at %3,%4").arg(file.first, shown.name()).arg(point.x()).arg(point.y())));
        }
    }
}

void BatcherTest::runDecodesEachPictureOnceWhereItFits_data()
{
    QTest::addColumn<int>("jobsInFlight");
    // Bytes the kept pictures may take; -1 for the engine's own budget, far more than two pictures.
    QTest::addColumn<qint64>("keptBudget");
    QTest::addColumn<int>("decodes");
    const int machine = QThreadPool::globalInstance()->maxThreadCount();
    QTest::newRow("one job in flight") << 1 << qint64(-1) << 2;
    QTest::newRow("the machine's jobs in flight") << machine << qint64(-1) << 2;
    QTest::newRow("nothing kept: a picture for each job") << machine << qint64(0) << 4;
    // A decoded picture takes 64 x 48 x 3 bytes.
    QTest::newRow("room for one: the first item's picture makes room") << 1 << qint64(64 * 48 * 3 * 3 / 2) << 2;
}

// A picture is decoded once per run however many jobs show it while all of them fit into the budget,
// also when the outputs do not share a render: with one job in flight later jobs find it still on the
// device, with several the renders waiting for it keep it there. With a budget that keeps nothing, each
// job decodes its own. With room for one picture, the first item's picture is given back once no later
// job shows it, and the second item's then stays for its second job.
void BatcherTest::runDecodesEachPictureOnceWhereItFits()
{
    QFETCH(int, jobsInFlight);
    QFETCH(qint64, keptBudget);
    QFETCH(int, decodes);
    const auto restoreThreads = limitJobsInFlight(jobsInFlight);
    if (keptBudget >= 0)
        m_engine->setKeptTexturesBudget(quint64(keptBudget));
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    m_project->addBatchOutput(makeSmallOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-small")));
    std::atomic<int> decoded{0};
    // Decodes run on the render thread.
    const QMetaObject::Connection counting = connect(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted,
                                                     this, [&decoded] { ++decoded; }, Qt::DirectConnection);
    const auto stopCounting = qScopeGuard([&counting] { disconnect(counting); });
    QSignalSpy renders(m_engine.get(), &RenderEngine::finishedRenderingForExport);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(renders.count(), 4);
    QCOMPARE(decoded.load(), decodes);
}

// The pictures kept for later jobs stay within their budget with as many jobs in flight as the machine
// runs: six pictures under a two-item layer, each picture shown again six jobs later, room for the
// pictures of two jobs. The renders still waiting count against the budget like the jobs still to start:
// those past it are given back and decoded again for their job, so the device holds no more after any
// job than after the first and the budget, and every file shows its job's pictures.
void BatcherTest::keptPicturesStayWithinTheirBudget()
{
    const QList<QColor> below{Qt::red, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, QColor(255, 128, 0)};
    const QList<QColor> above{Qt::white, Qt::black};
    auto assets = m_project->assetManager().lock();
    for (int i = 2; i < below.size(); ++i) {
        const QString path = writePicture(m_assets + QStringLiteral("/below%1.png").arg(i), below.at(i), below.at(i));
        QVERIFY(!path.isEmpty());
        m_photo->addItem(assets->assetForFile(path));
    }
    // Over the left half of the photo only.
    const auto overlayPath = [this](int i) { return m_assets + QStringLiteral("/above%1.png").arg(i); };
    for (int i = 0; i < above.size(); ++i)
        QVERIFY(!writePicture(overlayPath(i), above.at(i), Qt::transparent).isEmpty());
    auto *overlay = new Project::ImageLayer(assets->assetForFile(overlayPath(0)));
    overlay->addItem(assets->assetForFile(overlayPath(1)));
    m_project->addLayer(overlay, 0);
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    // Decoded, a picture takes 64 x 48 x 3 bytes, an overlay item 64 x 48 x 4: room for two jobs' pictures,
    // not for all eight.
    const qint64 picture = 64 * 48 * 3;
    const qint64 budget = 2 * (64 * 48 * 4 + picture) + picture / 4;
    m_engine->setKeptTexturesBudget(quint64(budget));
    QList<qint64> memory;
    connect(m_engine.get(), &RenderEngine::finishedRenderingForExport, this,
            [&memory](RenderResultPtr result) { memory << result->gpuMemoryUsage(); });
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(true);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(m_batcher->exportedCount(), 12);
    QCOMPARE(memory.size(), 12);
    for (int job = 1; job < memory.size(); ++job) {
        QVERIFY2(memory.at(job) - memory.first() <= budget,
                 qPrintable(QStringLiteral("job %1 held %2 bytes of device memory, the first %3, the budget %4")
                                .arg(job + 1).arg(memory.at(job)).arg(memory.first()).arg(budget)));
    }
    // The lowest layer's items change fastest: the six pictures under the first overlay item, then under the second.
    const QStringList files = QDir(m_out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 12);
    for (int job = 0; job < files.size(); ++job) {
        const QString file = m_out + QLatin1Char('/') + files.at(job);
        const QString mismatches = pixelMismatches(file, {{QPoint(16, 24), above.at(job / 6)}, {QPoint(48, 24), below.at(job % 6)}});
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    }
}

// A picture a job shows for the last time stays on the device until that job's render has been asked for:
// the engine hears that no later job shows it together with the render that does. Two outputs that do not
// share a render show the red photo; the first job's render ends while the second job's is being asked for.
// The picture is decoded once.
void BatcherTest::pictureStaysForTheJobThatShowsItLast()
{
    const auto restoreThreads = limitJobsInFlight(2);
    while (!m_project->batchItems().isEmpty())
        m_project->removeBatchItem(m_project->batchItems().first());
    m_project->addBatchItem(
        new BatchItem(QList<BatchItemEntry>{{m_backdrop, QUuid()}, {m_photo, m_photo->item(0)->id()}},
                      QStringLiteral("item"), m_project.get()));
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    m_project->addBatchOutput(makeSmallOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-small")));
    const auto probe = std::make_shared<SecondRequestProbe>(m_engine.get(),
                                                            RenderTree(m_project.get(), {m_backdrop}, QSize(8, 8), {}));
    m_engine->setOutputRenderObserver(probe);
    std::atomic<int> decoded{0};
    // Decodes run on the render thread.
    const QMetaObject::Connection counting = connect(
        Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted, this,
        [&decoded] { ++decoded; }, Qt::DirectConnection);
    const auto stopCounting = qScopeGuard([&counting] { disconnect(counting); });
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(m_batcher->exportedCount(), 2);
    QVERIFY(probe->cameBetween());
    QCOMPARE(decoded.load(), 1);
}

// The pixels a run uploads for items the screen does not show are given back once no later job shows
// them: after each of several runs over texts and a picture that no earlier run showed, the screen's
// render holds as much device memory as after the first.
void BatcherTest::runsGiveBackTheLayerPixelsTheScreenDoesNotShow()
{
    m_project->setCanvasSize(QSize(800, 600), true);
    auto *captions = new Project::TextLayer(QStringLiteral("First"), m_project.get());
    captions->setFontSize(200.0);
    for (int item = 1; item < 3; ++item)
        captions->appendItem(new Project::TextLayerItem(QString(), captions));
    captions->setCurrentIndex(0);
    // Shown by every job but not on the screen, as the photo: the screen's own pixels stay the same.
    captions->setVisible(false);
    m_project->addLayer(captions, 0);
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    // The screen's picture as the user sees it before the first run: each later render finds the result
    // texture of the one before still held, as a render after a run does.
    QVERIFY(screenMemory() > 0);
    const auto assets = m_project->assetManager().lock();
    // The picture of the run before: taken out of the layer when the next run's goes in.
    std::unique_ptr<Project::LayerItem> previousPicture;
    const auto takeOutPicture = qScopeGuard([this, &previousPicture] {
        if (previousPicture && m_photo)
            m_photo->removeItem(previousPicture.get());
    });
    QList<qint64> afterRuns;
    for (int run = 1; run <= 5; ++run) {
        // Texts and a picture of this run only, the picture larger than the last: pixels a run kept would add up.
        static_cast<Project::TextLayerItem *>(captions->item(1))->setText(QStringLiteral("Second %1").arg(run));
        static_cast<Project::TextLayerItem *>(captions->item(2))->setText(QStringLiteral("Third %1").arg(run));
        QImage picture(64 * run, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(run * 60, 200, 200));
        const QString path = m_assets + QStringLiteral("/run%1.png").arg(run);
        QVERIFY(picture.save(path));
        m_photo->addItem(assets->assetForFile(path));
        if (previousPicture)
            m_photo->removeItem(previousPicture.get());
        previousPicture.reset(m_photo->item(m_photo->itemCount() - 1));
        m_photo->setCurrentIndex(1);

        QDir(m_out).removeRecursively();
        QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
        m_batcher->process(true);
        QVERIFY(waitForEnd(completed));
        QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
        QCOMPARE(m_batcher->exportedCount(), 9);
        afterRuns << screenMemory();
        QVERIFY(afterRuns.last() > 0);
    }
    // A text's coverage is tens of kilobytes, a picture 9 KB more than the one before: what a run left
    // behind would show.
    const qint64 bound = 4096;
    for (int run = 1; run < afterRuns.size(); ++run) {
        QVERIFY2(std::abs(afterRuns.at(run) - afterRuns.first()) <= bound,
                 qPrintable(QStringLiteral("after run %1 the screen's render holds %2 bytes of device memory, after the first %3")
                                .arg(run + 1).arg(afterRuns.at(run)).arg(afterRuns.first())));
    }
}

void BatcherTest::failedJobsCountedRight()
{
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{content.name}")));
    // Every job after the first targets the same file.
    m_project->addBatchOutput(makeOutput(new FormatJPEG, m_out, QStringLiteral("fixed")));
    auto *print = new BatchOutput(64, 48);
    print->setDestination(new DestinationPrint);
    m_project->addBatchOutput(print);
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("../{content.name}")));
    int expectedErrors = 2 + 2 + 1;
    int jobs = 8;
    // A disk that fills: a tiny filesystem when this machine lets the test mount one.
    const QString full = TestSupport::testRoot() + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(full));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=4k"), QStringLiteral("tmpfs"), full})
        == 0) {
        m_mountPoint = full;
        m_project->addBatchOutput(makeOutput(uncompressedTiff(), full, QStringLiteral("{content.name}")));
        expectedErrors += 2;
        jobs += 2;
    } else {
        qWarning("mounting a small tmpfs is not permitted here; the full-disk jobs are left out");
    }

    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    QSignalSpy processed(m_batcher.get(), &Batcher::jobProcessed);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    const QStringList errors = m_batcher->errors();
    QCOMPARE(m_batcher->totalJobs(), jobs);
    QCOMPARE(processed.count(), jobs);
    QCOMPARE(m_batcher->exportedCount(), 3);
    QCOMPARE(errors.size(), expectedErrors);
    QCOMPARE(errors.count(QStringLiteral("Batch exporting to a printer is not currently supported")), 2);
    QCOMPARE(errors.count(QStringLiteral("Could not export \"fixed.jpg\", file already exists.")), 1);
    QCOMPARE(errors.filter(QStringLiteral("leads outside the folder")).size(), 2);
    QCOMPARE(QDir(m_out).entryList(QDir::Files), (QStringList{QStringLiteral("blue.png"), QStringLiteral("fixed.jpg"), QStringLiteral("red.png")}));
    QVERIFY(!QFileInfo::exists(TestSupport::testRoot() + QStringLiteral("/red.png")));
    // In the order of the jobs, item by item through the outputs, however the jobs ended: the
    // full disk's errors come from the exporter's threads after the others were known.
    const QString printer = QStringLiteral("Batch exporting to a printer is not currently supported");
    auto outside = [this](const QString &name) {
        return QStringLiteral("Could not export \"../%1.png\", the name leads outside the folder \"%2\".").arg(name, QDir::cleanPath(m_out));
    };
    auto diskFull = [&full](const QString &name) {
        return QStringLiteral("Could not export \"%1/%2.tiff\", file error: No space left on device.").arg(QDir::cleanPath(full), name);
    };
    QStringList inOrder{printer, outside(QStringLiteral("red"))};
    if (!m_mountPoint.isEmpty())
        inOrder << diskFull(QStringLiteral("red"));
    inOrder << QStringLiteral("Could not export \"fixed.jpg\", file already exists.") << printer << outside(QStringLiteral("blue"));
    if (!m_mountPoint.isEmpty())
        inOrder << diskFull(QStringLiteral("blue"));
    QCOMPARE(errors, inOrder);
    if (!m_mountPoint.isEmpty()) {
        QCOMPARE(QDir(full).entryList(QDir::Files), QStringList());
        QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
        m_mountPoint.clear();
    }
}

// An item whose file is missing is written with the placeholder standing in for it: its file counts as
// exported, and the run's list names the file and the picture missing in it.
void BatcherTest::missingPictureIsWrittenAsItsPlaceholder()
{
    auto assets = m_project->assetManager().lock();
    m_photo->addItem(assets->assetForFile(m_assets + QStringLiteral("/nowhere.png")));
    m_project->addBatchItem(new BatchItem(QList<BatchItemEntry>{{m_backdrop, QUuid()}, {m_photo, m_photo->item(2)->id()}},
                                          QStringLiteral("item"), m_project.get()));
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QCOMPARE(m_batcher->exportedCount(), 3);
    QCOMPARE(m_batcher->errors(), QStringList{QStringLiteral("\"03.png\": The image \"nowhere.png\" of layer \"Photo\" is "
                                                             "missing; a placeholder stands in for it.")});
    QCOMPARE(QDir(m_out).entryList(QDir::Files),
             (QStringList{QStringLiteral("01.png"), QStringLiteral("02.png"), QStringLiteral("03.png")}));
}

void BatcherTest::cancelLeavesCompleteFilesAndTheDocument()
{
    // With as many jobs in flight as the machine has cores, all six could finish before the cancel lands.
    const auto restoreThreads = limitJobsInFlight(2);
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    m_project->addBatchOutput(makeOutput(uncompressedTiff(), m_out, QStringLiteral("{sequence}")));
    m_project->addBatchOutput(makeOutput(new FormatJPEG, m_out, QStringLiteral("{sequence}")));
    QSignalSpy cancelled(m_batcher.get(), &Batcher::processingCancelled);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    bool modifiedAtCancel = true;
    connect(m_batcher.get(), &Batcher::processingCancelled, this, [this, &modifiedAtCancel]() { modifiedAtCancel = m_project->modified(); });
    m_project->setModified(false);
    connect(m_batcher.get(), &Batcher::jobProcessed, m_batcher.get(), &Batcher::cancel);
    m_batcher->process(false);
    QVERIFY(waitForEnd(cancelled));
    // The run says it stopped once no job is in flight; none of them may leave a partial file. A file still
    // written, or a completion told after the stop, shows once the pool is idle and its news handled.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(TestLimits::waitMs()));
    QVERIFY(TestLimits::handleQueuedEvents());
    QCOMPARE(completed.count(), 0);
    const QStringList files = QDir(m_out).entryList(QDir::Files);
    QVERIFY(files.size() < 6);
    for (const QString &name : files) {
        QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
        if (!name.endsWith(QLatin1String(".tiff")))
            QVERIFY2(!QImage(m_out + QLatin1Char('/') + name).isNull(), qPrintable(name));
    }
    QCOMPARE(m_photo->currentIndex(), 1);
    QCOMPARE(m_photo->visible(), false);
    QCOMPARE(modifiedAtCancel, false);
}

// A run stopped while its first job renders, as a user's Stop lands, starts none of the others: the
// picture the first job shows, which the next would have shown again, is given back once that render
// ends, and the device holds what it held before the run.
void BatcherTest::cancelGivesBackThePicturesKeptForLaterJobs()
{
    // One job in flight, and outputs that do not share a render: the second job shows the first's picture.
    const auto restoreThreads = limitJobsInFlight(1);
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
    m_project->addBatchOutput(makeSmallOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-small")));
    // The screen shows the photo's second item; the first is the batch's alone.
    m_photo->setVisible(true);
    QVERIFY(screenMemory() > 0);
    // An export first: what every export leaves, such as its compositor's tables, is there before as after.
    QSignalSpy exports(m_engine.get(), &RenderEngine::finishedRenderingForExport);
    m_engine->requestRenderForExport(QUuid::createUuid(), m_project.get());
    QVERIFY(waitForEnd(exports));
    m_backdrop->setColor(Qt::darkGreen);
    const qint64 before = screenMemory();
    QVERIFY(before > 0);

    // The render thread stays inside the first job's render until the stop has landed.
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(m_engine.get());
    holds->holdNextRender(RenderHold::longestHoldMs);
    QSignalSpy cancelled(m_batcher.get(), &Batcher::processingCancelled);
    m_batcher->process(false);
    QVERIFY(TestLimits::waitFor([&holds] { return holds->renderHeld(); }));
    m_batcher->cancel();
    holds->releaseRender();
    QVERIFY(waitForEnd(cancelled));
    QCOMPARE(m_batcher->exportedCount(), 0);
    m_backdrop->setColor(Qt::green);
    const qint64 after = screenMemory();
    // A picture is 9 KB on the device.
    QVERIFY2(std::abs(after - before) <= 4096,
             qPrintable(QStringLiteral("after the stopped run the screen's render holds %1 bytes of device memory, before it %2")
                            .arg(after).arg(before)));
}

// Each job renders on the document's background and in its working space: a picture over half the canvas
// under a luminance mask that lets it through where the working space is linear ProPhoto, not where it is
// linear sRGB, since the mask weighs the working space's values. The bare half shows the background as picked.
void BatcherTest::jobsRenderOnTheDocumentsBackgroundInItsWorkingSpace()
{
    const QColor background(255, 200, 0);
    m_project->setBackground(background);
    m_project->setWorkspaceProfile(ColorManagement::PROPHOTO);
    const QList<QColor> colours{Qt::red, Qt::blue};
    const double redInSrgb = workingLuminance(colours.at(0), false);
    const double redInProPhoto = workingLuminance(colours.at(0), true);
    const double blueInSrgb = workingLuminance(colours.at(1), false);
    const double blueInProPhoto = workingLuminance(colours.at(1), true);
    QVERIFY2(blueInSrgb < blueInProPhoto && blueInProPhoto < redInProPhoto && redInProPhoto < redInSrgb,
             qPrintable(QStringLiteral("luminances %1 %2 %3 %4").arg(blueInSrgb).arg(blueInProPhoto).arg(redInProPhoto).arg(redInSrgb)));
    // The band from halfway between the two blues to halfway between the two reds, its edges hard.
    const double low = (blueInSrgb + blueInProPhoto) / 2.0;
    const double high = (redInProPhoto + redInSrgb) / 2.0;
    auto *mask = new Project::Masks::LuminanceMask;
    mask->setTone((low + high) / 2.0);
    mask->setRange((high - low) / 2.0 * 100.0);
    mask->setSoftness(0.0);

    auto assets = m_project->assetManager().lock();
    const auto path = [this](int i) { return m_assets + QStringLiteral("/right%1.png").arg(i); };
    for (int i = 0; i < colours.size(); ++i)
        QVERIFY(!writePicture(path(i), Qt::transparent, colours.at(i)).isEmpty());
    auto *half = new Project::ImageLayer(assets->assetForFile(path(0)));
    half->addItem(assets->assetForFile(path(1)));
    half->addMask(mask, 0);
    m_project->addLayer(half, 0);
    // The export list: the half picture's two items, alone on the canvas.
    while (!m_project->batchItems().isEmpty())
        m_project->removeBatchItem(m_project->batchItems().first());
    for (int item = 0; item < colours.size(); ++item)
        m_project->addBatchItem(new BatchItem(QList<BatchItemEntry>{{half, half->item(item)->id()}}, QStringLiteral("item"), m_project.get()));
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));

    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    const QStringList files = QDir(m_out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), colours.size());
    for (int item = 0; item < colours.size(); ++item) {
        const QString file = m_out + QLatin1Char('/') + files.at(item);
        const QString mismatches =
            pixelMismatches(file, {{QPoint(16, 24), background}, {QPoint(48, 24), colours.at(item)}});
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    }
}

// Each job writes its own copy of a shared render: the absolute intent's conversion works on the
// bitmap in place, so two jobs writing one bitmap would convert it twice.
void BatcherTest::outputsThatRenderAlikeShareOneRender()
{
    m_project->setRenderingIntent(ColorManagement::ABSOLUTE);
    const auto adobePng = [] {
        auto *png = new FormatPNG;
        png->setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
        return png;
    };
    m_project->addBatchOutput(makeOutput(adobePng(), m_out, QStringLiteral("{sequence}-first")));
    m_project->addBatchOutput(makeOutput(adobePng(), m_out, QStringLiteral("{sequence}-second")));
    m_project->addBatchOutput(makeSmallOutput(adobePng(), m_out, QStringLiteral("{sequence}-small")));
    QSignalSpy renders(m_engine.get(), &RenderEngine::finishedRenderingForExport);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(m_batcher->exportedCount(), 6);
    // Per item one render for the two canvas-sized outputs and one for the letterboxed output.
    QCOMPARE(renders.count(), 4);
    const auto bytes = [this](const QString &name) {
        QFile file(m_out + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const auto &pair : {qMakePair(QStringLiteral("01-first.png"), QStringLiteral("02-second.png")),
                             qMakePair(QStringLiteral("04-first.png"), QStringLiteral("05-second.png"))}) {
        const QByteArray first = bytes(pair.first);
        QVERIFY(!first.isEmpty());
        QCOMPARE(bytes(pair.second), first);
    }
    // The red of the first item, converted once into the wider space: less than full red there.
    const QRgb red = QImage(m_out + QStringLiteral("/01-first.png")).pixel(32, 24);
    QVERIFY2(qRed(red) > 200 && qRed(red) < 250 && qGreen(red) < 5 && qBlue(red) < 5, qPrintable(QString::number(red, 16)));
    QCOMPARE(QImage(m_out + QStringLiteral("/03-small.png")).size(), QSize(32, 24));
}

void BatcherTest::transparentCanvasIsFlattenedOverWhite_data()
{
    QTest::addColumn<int>("working");
    QTest::addColumn<int>("blendMode");
    QTest::newRow("sRGB") << int(ColorManagement::SRGB) << int(Project::Layer::BlendMode_Normal);
    QTest::newRow("ProPhoto") << int(ColorManagement::PROPHOTO) << int(Project::Layer::BlendMode_Normal);
    // Alone over an empty canvas a layer shows as it is whatever its mode: flattened over white, not
    // screened over a white background, which would be white throughout.
    QTest::newRow("screen") << int(ColorManagement::SRGB) << int(Project::Layer::BlendMode_Screen);
}

// A file without alpha holds the composite of a canvas left transparent flattened over white, the common
// convention: the file with alpha of the same run laid over white, mixed on encoded values as the
// compositor lays a Normal layer over an opaque background. The two outputs share one render. Here the red
// photo fades out towards the top under a gradient mask.
void BatcherTest::transparentCanvasIsFlattenedOverWhite()
{
    QFETCH(int, working);
    QFETCH(int, blendMode);
    m_project->setWorkspaceProfile(ColorManagement::ColorProfile(working));
    m_project->setBackground(Qt::transparent);
    m_photo->addMask(new Project::Masks::GradientMask, 0);
    m_photo->setBlendMode(Project::Layer::BlendMode(blendMode));
    while (!m_project->batchItems().isEmpty())
        m_project->removeBatchItem(m_project->batchItems().first());
    m_project->addBatchItem(new BatchItem(QList<BatchItemEntry>{{m_photo, m_photo->item(0)->id()}},
                                          QStringLiteral("item"), m_project.get()));
    m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-alpha")));
    auto *png = new FormatPNG;
    png->setIncludeTransparency(false);
    m_project->addBatchOutput(makeOutput(png, m_out, QStringLiteral("{sequence}-flat")));

    QSignalSpy renders(m_engine.get(), &RenderEngine::finishedRenderingForExport);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    QCOMPARE(renders.count(), 1);
    const QStringList files = QDir(m_out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    const QImage withAlpha = QImage(m_out + QLatin1Char('/') + files.first()).convertToFormat(QImage::Format_ARGB32);
    const QImage flat(m_out + QLatin1Char('/') + files.last());
    QCOMPARE(withAlpha.size(), QSize(64, 48));
    QCOMPARE(flat.size(), QSize(64, 48));
    QVERIFY(!flat.hasAlphaChannel());
    // Faded out at the top, nearly the photo's red at the bottom.
    const QRgb top = flat.pixel(32, 0);
    QVERIFY2(qRed(top) >= 253 && qGreen(top) >= 253 && qBlue(top) >= 253, qPrintable(QString::number(top, 16)));
    const QRgb bottom = flat.pixel(32, 47);
    QVERIFY2(qRed(bottom) == 255 && qGreen(bottom) < 40 && qBlue(bottom) < 40, qPrintable(QString::number(bottom, 16)));
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Both files are sRGB, the space the mix is made in: white's encoded value is 255.
            const QRgb pixel = withAlpha.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            const auto over = [alpha](int level) { return level * alpha + 255.0 * (1.0 - alpha); };
            const QRgb found = flat.pixel(x, y);
            // The file with alpha rounds its colour and its alpha to whole levels.
            QVERIFY2(std::abs(qRed(found) - over(qRed(pixel))) <= 1.5 &&
                         std::abs(qGreen(found) - over(qGreen(pixel))) <= 1.5 &&
                         std::abs(qBlue(found) - over(qBlue(pixel))) <= 1.5,
                     qPrintable(QStringLiteral("at %1,%2 the file without alpha holds %3, the file with alpha %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QString::number(found, 16), QString::number(pixel, 16))));
        }
    }
}

// The canvas keeps the size on paper it describes: an output that scales the canvas's picture claims
// the canvas's resolution scaled with it, one that lays out a canvas of its own size the canvas's own.
void BatcherTest::filesClaimTheResolutionOfTheirSizeRule()
{
    m_project->setDpi(150);
    const struct
    {
        BatchOutput::SizeMode mode;
        QSize size;
        QString name;
        int dotsPerInch;
    } rules[] = {{BatchOutput::MatchCanvas, QSize(64, 48), QStringLiteral("canvas"), 150},
                 {BatchOutput::FitLetterbox, QSize(32, 24), QStringLiteral("halved"), 75},
                 // The 64 x 48 canvas fits 128 x 128 at twice its size, and fills it at 8/3.
                 {BatchOutput::FitLetterbox, QSize(128, 128), QStringLiteral("fitted"), 300},
                 {BatchOutput::FilledCrop, QSize(128, 128), QStringLiteral("filled"), 400},
                 {BatchOutput::CustomRelayout, QSize(100, 100), QStringLiteral("relaid"), 150}};
    for (const auto &rule : rules) {
        BatchOutput *output = makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}-") + rule.name);
        output->setSizeMode(rule.mode);
        output->setWidth(rule.size.width());
        output->setHeight(rule.size.height());
        m_project->addBatchOutput(output);
    }
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    const QStringList files = QDir(m_out).entryList(QDir::Files);
    QCOMPARE(files.size(), 2 * int(std::size(rules)));
    for (const QString &file : files) {
        const QImage image(m_out + QLatin1Char('/') + file);
        for (const auto &rule : rules) {
            if (!file.endsWith(QLatin1Char('-') + rule.name + QStringLiteral(".png")))
                continue;
            QCOMPARE(image.size(), rule.size);
            // PNG counts dots per metre.
            QVERIFY2(std::lround(image.dotsPerMeterX() * 0.0254) == rule.dotsPerInch &&
                         std::lround(image.dotsPerMeterY() * 0.0254) == rule.dotsPerInch,
                     qPrintable(QStringLiteral("%1 claims %2 dots per metre").arg(file).arg(image.dotsPerMeterX())));
        }
    }
}

// A 10-dpi canvas of 64 x 48 letterboxed into 2 x 2 describes 0.3125 dots per inch: every file claims
// the nearest its tags hold (JFIF 1 dpi, PNG 12 dots per metre, fractions 5/16), never an encoder's default.
void BatcherTest::resolutionBelowOneDotPerInchIsClaimedAsNearlyAsEachFormatHoldsIt()
{
    m_project->setDpi(10);
    Format *formats[] = {new FormatJPEG, new FormatPNG, new FormatTIFF};
    for (Format *format : formats) {
        BatchOutput *output = makeOutput(format, m_out, QStringLiteral("{sequence}"));
        output->setSizeMode(BatchOutput::FitLetterbox);
        output->setWidth(2);
        output->setHeight(2);
        m_project->addBatchOutput(output);
    }
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    const QStringList files = QDir(m_out).entryList(QDir::Files);
    QCOMPARE(files.size(), 6);
    QStringList mismatches;
    for (const QString &file : files)
        mismatches << resolutionMismatch(m_out + QLatin1Char('/') + file, 10.0 * 2.0 / 64.0);
    mismatches.removeAll(QString());
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QStringLiteral("; "))));
}

void BatcherTest::relaidPicturesKeepTheirProportions_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("fillMode");
    QTest::addColumn<QSize>("output");
    using Project::ImageLayer;
    // Pictures wider than the output on one axis, and one that fits it.
    QTest::newRow("manual, wider than a square output") << QSize(900, 600) << QSize(600, 400) << int(ImageLayer::Manual) << QSize(500, 500);
    QTest::newRow("manual, wider than a tall output") << QSize(400, 400) << QSize(320, 240) << int(ImageLayer::Manual) << QSize(200, 400);
    QTest::newRow("manual, within a wide output") << QSize(400, 400) << QSize(320, 240) << int(ImageLayer::Manual) << QSize(800, 300);
    QTest::newRow("fit, square output") << QSize(900, 600) << QSize(600, 400) << int(ImageLayer::Fit) << QSize(500, 500);
    QTest::newRow("fit, tall output") << QSize(400, 400) << QSize(320, 240) << int(ImageLayer::Fit) << QSize(200, 400);
    QTest::newRow("fit, wide output") << QSize(400, 400) << QSize(320, 240) << int(ImageLayer::Fit) << QSize(800, 300);
    QTest::newRow("fill, square output") << QSize(900, 600) << QSize(600, 400) << int(ImageLayer::Fill) << QSize(500, 500);
    QTest::newRow("fill, tall output") << QSize(400, 400) << QSize(320, 240) << int(ImageLayer::Fill) << QSize(200, 400);
    QTest::newRow("fill, wide output") << QSize(400, 400) << QSize(320, 240) << int(ImageLayer::Fill) << QSize(800, 300);
}

// A relaid output lays the picture out on a canvas of the output's size by its fill rule, and never
// stretches it: fitted inside that canvas or filling it at one scale on both axes, or at its own size
// (manual), centred and cut at the output's edges as a canvas of that size cuts it. Every pixel of the
// file is checked against that geometry, worked out here from the sizes alone, where it lies clear of
// an edge or a quarter line of the picture.
void BatcherTest::relaidPicturesKeepTheirProportions()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, picture);
    QFETCH(int, fillMode);
    QFETCH(QSize, output);
    m_project->setCanvasSize(canvas, false);
    m_project->setBackground(Qt::transparent);
    const QString path = writeQuarteredPicture(
        m_assets + QStringLiteral("/quartered%1x%2.png").arg(picture.width()).arg(picture.height()), picture);
    QVERIFY(!path.isEmpty());
    auto *layer = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path));
    layer->setFillMode(Project::ImageLayer::FillMode(fillMode));
    m_project->addLayer(layer, 0);
    while (!m_project->batchItems().isEmpty())
        m_project->removeBatchItem(m_project->batchItems().first());
    m_project->addBatchItem(new BatchItem(QList<BatchItemEntry>{{layer, layer->item(0)->id()}}, QStringLiteral("item"), m_project.get()));
    BatchOutput *relaid = makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}"));
    relaid->setSizeMode(BatchOutput::CustomRelayout);
    relaid->setWidth(output.width());
    relaid->setHeight(output.height());
    m_project->addBatchOutput(relaid);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QVERIFY(waitForEnd(completed));
    QVERIFY2(m_batcher->errors().isEmpty(), qPrintable(m_batcher->errors().join(QLatin1Char('\n'))));
    const QStringList files = QDir(m_out).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QImage file = QImage(m_out + QLatin1Char('/') + files.first()).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(file.size(), output);

    const double across = double(output.width()) / picture.width();
    const double down = double(output.height()) / picture.height();
    const double scale = fillMode == Project::ImageLayer::Fit ? qMin(across, down)
                         : fillMode == Project::ImageLayer::Fill ? qMax(across, down)
                                                                 : 1.0;
    const QRectF placed(QPointF(0.0, 0.0), QSizeF(picture) * scale);
    const QRectF shown(QPointF((output.width() - placed.width()) / 2.0, (output.height() - placed.height()) / 2.0), placed.size());
    const double redEnd = shown.left() + shown.width() / 4.0;
    const double greenEnd = shown.top() + shown.height() / 4.0;
    const double clear = 1.5;
    QStringList mismatches;
    for (int y = 0; y < file.height(); ++y) {
        for (int x = 0; x < file.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const bool inside = shown.adjusted(clear, clear, -clear, -clear).contains(centre);
            const bool outside = !shown.adjusted(-clear, -clear, clear, clear).contains(centre);
            if ((!inside && !outside) || std::abs(centre.x() - redEnd) < clear || std::abs(centre.y() - greenEnd) < clear)
                continue;
            const QRgb expected = outside ? qRgba(0, 0, 0, 0)
                                          : qRgb(centre.x() < redEnd ? 255 : 0, centre.y() < greenEnd ? 255 : 0, 255);
            const QRgb found = file.pixel(x, y);
            const bool alike = outside ? qAlpha(found) == 0
                                       : qAlpha(found) == 255 && std::abs(qRed(found) - qRed(expected)) <= 2
                                             && std::abs(qGreen(found) - qGreen(expected)) <= 2 && std::abs(qBlue(found) - 255) <= 2;
            if (!alike && mismatches.size() < 5)
                mismatches << QStringLiteral("%1,%2 holds %3, not %4").arg(x).arg(y).arg(QString::number(found, 16), QString::number(expected, 16));
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(QStringLiteral("the picture is not %1 x %2 at %3,%4: %5")
                                                  .arg(shown.width()).arg(shown.height()).arg(shown.left()).arg(shown.top())
                                                  .arg(mismatches.join(QStringLiteral("; ")))));
}

void BatcherTest::refusedRuns_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("no project") << "no project" << 1 << "There is no project to batch from.";
    QTest::newRow("no layers") << "no layers" << 2 << "Cannot batch process an empty project.";
    QTest::newRow("no outputs") << "no outputs" << 3 << "Before batch processing, please define some outputs.";
    QTest::newRow("empty export list") << "no items" << 4
                                        << "Nothing to batch process. Add items to the export list, or select content variations.";
    QTest::newRow("folder text empty after a valid output") << "empty folder" << 5 << "You must specify a folder to output the images.";
    QTest::newRow("folder whose parent is missing") << "deep folder" << 5 << "Could not create folder %1.";
}

void BatcherTest::refusedRuns()
{
    QFETCH(QString, setup);
    QFETCH(int, code);
    QFETCH(QString, message);

    std::unique_ptr<Batcher> batcher;
    const QString deep = TestSupport::testRoot() + QStringLiteral("/missing/deeper");
    if (setup == QLatin1String("no project")) {
        batcher.reset(new Batcher(nullptr, m_engine.get(), m_exporter.get()));
    } else {
        if (setup == QLatin1String("no layers")) {
            // Taken out of the list, the layers are the caller's to free.
            const QList<Project::Layer *> layers = m_project->layers();
            m_project->clearLayers();
            qDeleteAll(layers);
        }
        if (setup != QLatin1String("no outputs"))
            m_project->addBatchOutput(makeOutput(new FormatPNG, m_out, QStringLiteral("{sequence}")));
        if (setup == QLatin1String("no items")) {
            while (!m_project->batchItems().isEmpty())
                m_project->removeBatchItem(m_project->batchItems().first());
        }
        if (setup == QLatin1String("empty folder"))
            m_project->addBatchOutput(makeOutput(new FormatPNG, QString(), QStringLiteral("{sequence}")));
        if (setup == QLatin1String("deep folder"))
            m_project->addBatchOutput(makeOutput(new FormatPNG, deep, QStringLiteral("{sequence}")));
    }
    Batcher *subject = batcher ? batcher.get() : m_batcher.get();
    QSignalSpy started(subject, &Batcher::processingStarted);
    try {
        subject->process(false);
        QFAIL("the run started");
    } catch (const BatchException &exception) {
        QCOMPARE(exception.code(), code);
        QCOMPARE(QString::fromUtf8(exception.what()), message.contains(QLatin1String("%1")) ? message.arg(deep) : message);
    }
    QCOMPARE(started.count(), 0);
}

void BatcherTest::hugeOutputStillRunsOneJob()
{
    // 80 GB a bitmap, more than a quarter of the memory of any machine this runs on: the run still goes, one job at a time,
    // and the printer jobs it cannot do end it instead of holding it open.
    auto *print = new BatchOutput(99999, 99999);
    print->setSizeMode(BatchOutput::FitLetterbox);
    print->setDestination(new DestinationPrint);
    m_project->addBatchOutput(print);
    QSignalSpy completed(m_batcher.get(), &Batcher::processingCompleted);
    m_batcher->process(false);
    QCOMPARE(m_batcher->maxJobsInFlight(), 1);
    QVERIFY(waitForEnd(completed));
    QCOMPARE(m_batcher->exportedCount(), 0);
    const QString printer = QStringLiteral("Batch exporting to a printer is not currently supported");
    QCOMPARE(m_batcher->errors(), (QStringList{printer, printer}));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, BatcherTest)
#include "tst_batcher.moc"
