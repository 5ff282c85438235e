// Outputs that overlap as a user makes them overlap: an export still being written while layers are
// added and Ctrl+E is pressed again, a batch started beside an export, and saves made while a batch
// runs. Every file must come out whole and show the project's own picture.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// How long a journey waits to be sure that Ctrl+E brought up no file dialog.
constexpr int refusalWaitMs = 5000;
const QString tabToggle = QStringLiteral("MainWindow::pages::edit::ribbon::outputActions::tabToggleButton");
const QString activityIndicator = QStringLiteral("MainWindow::pages::edit::ribbon::activityIndicator");
const QString tabs = QStringLiteral("MainWindow::pages::edit::canvasSplitter::tabContainer::tabWidget::");
const QString exportControls = tabs + QStringLiteral("exportTab::exportControls");
const QString exportProgress = tabs + QStringLiteral("exportTab::exportProgress");
const QString outputPanel = tabs + QStringLiteral("exportTab::exportScroller::qt_scrollarea_viewport::exportScrollArea::outputWidget");

QString firstOutputField(const QString &field)
{
    return outputPanel + QStringLiteral("::contents::contentsInner::OutputItem::outputContent::") + field;
}

// The mean colour of the middle tenth of the picture.
QColor middleColour(const QImage &image)
{
    const QRect middle(image.width() * 9 / 20, image.height() * 9 / 20, qMax(1, image.width() / 10), qMax(1, image.height() / 10));
    qint64 sums[3] = {0, 0, 0};
    qint64 count = 0;
    for (int y = middle.top(); y <= middle.bottom(); y += 4) {
        for (int x = middle.left(); x <= middle.right(); x += 4) {
            const QRgb pixel = image.pixel(x, y);
            sums[0] += qRed(pixel);
            sums[1] += qGreen(pixel);
            sums[2] += qBlue(pixel);
            ++count;
        }
    }
    return QColor(int(sums[0] / count), int(sums[1] / count), int(sums[2] / count));
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The project file's document, as the archive holds it.
QJsonObject savedDocument(const QString &projectPath)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), projectPath, QStringLiteral("data.json")});
    unzip.waitForFinished(30000);
    return QJsonDocument::fromJson(unzip.readAllStandardOutput()).object();
}

// Each layer of the document, bottom up, as "visible item" ("shown 0", "hidden 0").
QStringList layerStates(const QJsonObject &document)
{
    QStringList states;
    for (const QJsonValue &value : document.value(QStringLiteral("layers")).toArray()) {
        const QJsonObject layer = value.toObject();
        states << QStringLiteral("%1 %2")
                      .arg(layer.value(QStringLiteral("visible")).toBool() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                      .arg(layer.value(QStringLiteral("currentIndex")).toInt());
    }
    return states;
}

} // namespace

class OverlapJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportBeingWrittenKeepsExportOffThroughLayersBatchesAndRequests();
    void batchBesideAnExportAndSavesDuringItKeepTheUsersDocument();

private:
    // Ctrl+E in the window, as a user presses it; true when it brought up the file dialog within the
    // time given. A busy window takes a while to show a dialog, so a refusal is waited for long.
    bool exportKeyOpensFileDialog(int waitMs = journeyStepTimeoutMs);
    // Whether the Export button stays off for the whole time given.
    bool exportStaysOffFor(int ms);
    // The busy spinner shows its spokes: a stopped one paints nothing.
    bool activityIndicatorTurns()
    {
        const QImage shown = m_program->grab(activityIndicator);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != shown.pixel(0, 0))
                    return true;
        return false;
    }
    // Export stays off until the export's file is written, at the canvas's size and with the photo's
    // colour in the middle.
    void checkExportOffUntilWritten(const QString &path, const QColor &photo);
    // Clicks into the number field, types the value over the one there and moves on with Tab.
    bool typeIntoNumberField(const QString &qaid, const QString &value)
    {
        const QString spinner = m_program->findIn(m_program->find(qaid), QStringLiteral("spinner"));
        return m_program->activateObject(spinner) && m_program->clickObject(m_program->findIn(spinner, QStringLiteral("lineedit")))
               && m_program->pressKeysInFocus(QStringLiteral("Ctrl+A")) && m_program->typeText(m_program->focusedWidget(), value)
               && m_program->pressKeysInFocus(QStringLiteral("Tab"));
    }
    bool exportEnabled() { return m_program->property(QStringLiteral("edit-page__export"), QStringLiteral("enabled")).toBool(); }
    bool chooseOutputOption(const QString &field, const QString &option)
    {
        return m_program->chooseDropdownOption(m_program->findPath(firstOutputField(field)), option);
    }
    // The first output of the export tab sends PNGs laid out anew at the size to the folder: a small
    // size renders in a moment, however large the canvas.
    bool setFirstOutput(const QString &folder, int width, int height);
    bool startBatch();
    // The export tab shows the batch's progress while it runs.
    bool batchRunning()
    {
        return m_program->objectProperties(m_program->findPath(exportProgress)).value(QStringLiteral("visible")).toBool();
    }
    // Waits for the summary of the batch that ran and closes it.
    bool closeBatchSummary();

    QString m_home;
    std::unique_ptr<ProgramSession> m_program;
};

void OverlapJourney::initTestCase()
{
    m_home = TestSupport::testRoot() + QStringLiteral("/overlap");
    QDir(m_home).removeRecursively();
    QVERIFY(QDir().mkpath(m_home));
}

bool OverlapJourney::exportKeyOpensFileDialog(int waitMs)
{
    if (!m_program->activateWindow() || !m_program->pressKeys(QStringLiteral("Ctrl+E")))
        return false;
    return m_program->modalClassName(waitMs) == QLatin1String("QFileDialog");
}

bool OverlapJourney::exportStaysOffFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (exportEnabled())
            return false;
        QTest::qWait(100);
    }
    return true;
}

void OverlapJourney::checkExportOffUntilWritten(const QString &path, const QColor &photo)
{
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path) || exportEnabled(), 4 * journeyStepTimeoutMs);
    QVERIFY2(QFile::exists(path), "Export was enabled again before the export's file was written");
    QTRY_VERIFY_WITH_TIMEOUT(exportEnabled(), journeyStepTimeoutMs);
    const QImage image(path);
    QCOMPARE(image.size(), QSize(4667, 7000));
    QVERIFY2(near(middleColour(image), photo, 12), qPrintable(middleColour(image).name()));
}

bool OverlapJourney::setFirstOutput(const QString &folder, int width, int height)
{
    ProgramSession &program = *m_program;
    return chooseOutputOption(QStringLiteral("inputFormat"), QStringLiteral("PNG"))
           && program.typeText(program.findPath(firstOutputField(QStringLiteral("inputDirectory::QLineEdit"))), folder, true)
           && chooseOutputOption(QStringLiteral("QWidget::inputSize"), QStringLiteral("Custom size with relayout"))
           && program.setObjectProperties(program.findPath(firstOutputField(QStringLiteral("QWidget::inputSizeWidth::ScrollBlockedQSpinBox"))),
                                          {{QStringLiteral("value"), width}})
           && program.setObjectProperties(program.findPath(firstOutputField(QStringLiteral("QWidget::inputSizeHeight::ScrollBlockedQSpinBox"))),
                                          {{QStringLiteral("value"), height}});
}

bool OverlapJourney::startBatch()
{
    return m_program->clickObject(m_program->findPath(exportControls + QStringLiteral("::exportStartButton")));
}

bool OverlapJourney::closeBatchSummary()
{
    return QTest::qWaitFor([this] { return m_program->modalClassName(100) == QLatin1String("BatchCompletedDialog"); },
                           4 * journeyStepTimeoutMs)
           && m_program->answerMessageBox(QStringLiteral("OK"));
}

void OverlapJourney::exportBeingWrittenKeepsExportOffThroughLayersBatchesAndRequests()
{
    const QColor orange(230, 140, 40);
    const QString photo = m_home + QStringLiteral("/photo.jpg");
    QVERIFY(journeyGrainyPicture(QSize(900, 600), orange, 11).save(photo, "JPEG", 95));
    const QString first = m_home + QStringLiteral("/first.png");
    const QString second = m_home + QStringLiteral("/second.png");
    const QString batchFolder = m_home + QStringLiteral("/batch");

    m_program.reset(new ProgramSession(m_home));
    ProgramSession &program = *m_program;
    QVERIFY2(program.start(), "the program did not start with its automation server");
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.importImageKeepingCanvas(photo));
    QVERIFY(program.waitForRenderIdle());

    // A canvas of 4667 x 7000, the photo scaled to 500 % over it, written as PNG at the strongest
    // compression: writing the file takes seconds.
    QVERIFY(program.click(QStringLiteral("edit-page__canvas-settings__open")));
    QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("canvas-settings__template")), QStringLiteral("Custom")));
    QVERIFY(typeIntoNumberField(QStringLiteral("canvas-settings__width"), QStringLiteral("7000")));
    QVERIFY(typeIntoNumberField(QStringLiteral("canvas-settings__height"), QStringLiteral("7000")));
    QVERIFY(program.click(QStringLiteral("canvas-settings__apply")));
    QTRY_VERIFY_WITH_TIMEOUT(program.modalClassName(50).isEmpty(), journeyStepTimeoutMs);
    const QJsonObject canvas = program.documentJson().value(QStringLiteral("canvas")).toObject();
    QCOMPARE(QSize(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt()), QSize(4667, 7000));
    QVERIFY(typeIntoNumberField(QStringLiteral("transform-controls__x-scale"), QStringLiteral("500")));
    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                    QStringLiteral("Export settings")));
    QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("export-settings__format")), QStringLiteral("PNG")));
    QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("export-settings__compression")), QStringLiteral("Small / Slow")));
    QVERIFY(program.click(QStringLiteral("export-settings__apply")));
    QTRY_VERIFY_WITH_TIMEOUT(program.modalClassName(50).isEmpty(), journeyStepTimeoutMs);
    QVERIFY(program.waitForRenderIdle());

    // Ctrl+E, then a solid layer added while the export renders and writes: Export stays off, and
    // Ctrl+E does nothing, until the file is complete.
    QVERIFY(exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(first));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    QVERIFY(exportStaysOffFor(1000));
    // The spinner turns until the file is written, also once the new layer's screen render has ended.
    for (int look = 0; look < 4 && !QFile::exists(first); ++look)
        QVERIFY2(activityIndicatorTurns() || QFile::exists(first), "the busy spinner stopped while the export was written");
    QVERIFY2(!exportKeyOpensFileDialog(refusalWaitMs), "a second export started while the first was still under way");
    // The file shows the photo alone, as the project was when the export was asked for.
    checkExportOffUntilWritten(first, orange);
    if (QTest::currentTestFailed())
        return;

    // The solid layer undone, a batch started while a second export is written ends before it:
    // Export stays off until the file is complete.
    QVERIFY(program.activateWindow());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    QTRY_COMPARE_WITH_TIMEOUT(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1, journeyStepTimeoutMs);
    QVERIFY(program.clickObject(program.findPath(tabToggle)));
    QVERIFY(setFirstOutput(batchFolder, 120, 180));
    QVERIFY(program.clickObject(program.findPath(tabToggle)));
    QVERIFY(exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(second));
    QVERIFY(program.clickObject(program.findPath(tabToggle)));
    QVERIFY(startBatch());
    QVERIFY(closeBatchSummary());
    QVERIFY2(!QFile::exists(second), "the export was written before the batch ended: this machine cannot show the overlap");
    QVERIFY(exportStaysOffFor(1000));
    checkExportOffUntilWritten(second, orange);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QDir(batchFolder).entryList(QDir::Files).size(), 1);

    // Two export requests in a row: the second is refused with a notice, the first writes its file.
    const QString third = m_home + QStringLiteral("/third.png");
    const QString fourth = m_home + QStringLiteral("/fourth.png");
    QVERIFY(program.clickObject(program.findPath(tabToggle)));
    program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), third}});
    program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), fourth}});
    QTRY_VERIFY_WITH_TIMEOUT(program.modalTexts().contains(QStringLiteral("Please wait")), journeyStepTimeoutMs);
    QVERIFY(program.modalTexts().join(QLatin1Char(' ')).contains(QStringLiteral("An export is still in progress")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(third), 4 * journeyStepTimeoutMs);
    QVERIFY(program.waitForRenderIdle(4 * journeyStepTimeoutMs));
    QVERIFY(!QFile::exists(fourth));
    QCOMPARE(QImage(third).size(), QSize(4667, 7000));

    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

void OverlapJourney::batchBesideAnExportAndSavesDuringItKeepTheUsersDocument()
{
    // A saved project: a layer of three pictures showing the first, and a hidden photo above it.
    const QList<QColor> items{QColor(200, 40, 40), QColor(40, 180, 60), QColor(30, 60, 210)};
    const QString folder = m_home + QStringLiteral("/saves");
    QVERIFY(QDir().mkpath(folder));
    const QString saved = folder + QStringLiteral("/variations.brelvo");
    const QString savedAs = folder + QStringLiteral("/variations-copy.brelvo");
    const QString batchFolder = folder + QStringLiteral("/batch");
    {
        Project::Project project(QSize(400, 600));
        const auto assets = project.assetManager().lock();
        QStringList pictures;
        for (int item = 0; item < items.size(); ++item) {
            pictures << folder + QStringLiteral("/item%1.png").arg(item);
            QVERIFY(journeyGrainyPicture(QSize(400, 600), items.at(item), 20 + item).save(pictures.last()));
        }
        const QString photoPath = folder + QStringLiteral("/photo.png");
        QVERIFY(journeyGrainyPicture(QSize(400, 600), QColor(240, 240, 240), 30).save(photoPath));
        auto *variations = new Project::ImageLayer(assets->assetForFile(pictures.at(0)), &project);
        variations->addItem(assets->assetForFile(pictures.at(1)));
        variations->addItem(assets->assetForFile(pictures.at(2)));
        variations->setCurrentIndex(0);
        auto *photo = new Project::ImageLayer(assets->assetForFile(photoPath), &project);
        photo->setVisible(false);
        project.addLayer(variations, 0);
        project.addLayer(photo, 0);
        // Enough large outputs, each rendered on its own, that the run lasts a while.
        for (int width = 3000; width < 3400; width += 100) {
            auto *output = new Project::Export::BatchOutput(width, width * 3 / 2);
            output->setSizeMode(Project::Export::BatchOutput::FitLetterbox);
            auto *png = new Project::Export::FormatPNG;
            png->setCompressionFormat(Project::Export::FormatPNG::Default);
            output->setFormat(png);
            auto *local = new Project::Export::DestinationLocal;
            local->setDirectory(batchFolder);
            output->setDestination(local);
            output->setFilenamePattern(QStringLiteral("{sequence}-%1").arg(width));
            project.addBatchOutput(output);
        }
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }
    const QStringList userStates{QStringLiteral("shown 0"), QStringLiteral("hidden 0")};
    QCOMPARE(layerStates(savedDocument(saved)), userStates);

    m_program.reset(new ProgramSession(m_home));
    ProgramSession &program = *m_program;
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    QTRY_COMPARE_WITH_TIMEOUT(program.currentPage(), 1, journeyStepTimeoutMs);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.chooseMenuEntry(QStringLiteral("edit-page__project-menu"), QStringLiteral("edit-page__project-menu__menu"),
                                    QStringLiteral("Export settings")));
    QVERIFY(program.chooseDropdownOption(program.find(QStringLiteral("export-settings__format")), QStringLiteral("PNG")));
    QVERIFY(program.click(QStringLiteral("export-settings__apply")));
    QTRY_VERIFY_WITH_TIMEOUT(program.modalClassName(50).isEmpty(), journeyStepTimeoutMs);

    // Ctrl+E, and the batch started at once: the export ends while the batch runs, and Export stays
    // off (Ctrl+E does nothing) until the batch has ended.
    const QString single = folder + QStringLiteral("/single.png");
    QVERIFY(exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(single));
    QVERIFY(program.clickObject(program.findPath(tabToggle)));
    QVERIFY(startBatch());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(single), 2 * journeyStepTimeoutMs);
    const char *tooQuick = "the batch ended too soon: this machine cannot show the overlap";
    QVERIFY2(batchRunning(), tooQuick);
    QVERIFY(exportStaysOffFor(1000));
    QVERIFY2(batchRunning(), tooQuick);
    QVERIFY2(!exportKeyOpensFileDialog(refusalWaitMs), "an export could start while the batch ran");

    // Save, then Save as, with their keys while the batch still runs (the project menu's button asks
    // to stop the batch first).
    QVERIFY2(batchRunning(), tooQuick);
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
    QVERIFY2(batchRunning(), tooQuick);
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(program.answerFileDialog(savedAs));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(savedAs), journeyStepTimeoutMs);
    QVERIFY(closeBatchSummary());
    QCOMPARE(QDir(batchFolder).entryList(QDir::Files).size(), 12);
    QCOMPARE(layerStates(savedDocument(saved)), userStates);
    QCOMPARE(layerStates(savedDocument(savedAs)), userStates);

    // The project's own picture, in the export made before the batch and in one made after it.
    const QString after = folder + QStringLiteral("/after.png");
    QVERIFY(program.clickObject(program.findPath(tabToggle)));
    QTRY_VERIFY_WITH_TIMEOUT(exportEnabled(), journeyStepTimeoutMs);
    QVERIFY(exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(after));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(after), journeyStepTimeoutMs);
    for (const QString &path : {single, after}) {
        const QColor colour = middleColour(QImage(path));
        QVERIFY2(near(colour, items.at(0), 12), qPrintable(path + QLatin1Char(' ') + colour.name()));
    }

    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, OverlapJourney)
#include "tst_overlapjourney.moc"
