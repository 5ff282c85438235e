// Outputs that overlap as a user makes them overlap: an export still being written while layers are
// added and Ctrl+E is pressed again, a batch started beside an export, and saves made while a batch
// runs. Every file must come out whole and show the project's own picture. The program keeps an
// export's or a batch's results back until the journey lets them go, so each overlap happens however
// fast or slow the machine is.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>

namespace {

const QString activityIndicator = QStringLiteral("MainWindow::pages::edit::ribbon::activityIndicator");

} // namespace

class OverlapJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void exportBeingWrittenKeepsExportOffThroughLayersBatchesAndRequests();
    void batchBesideAnExportAndSavesDuringItKeepTheUsersDocument();

private:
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
    // While the export's result is kept back: Export is off, the spinner turns and Ctrl+E brings no
    // dialog. Once let go, Export comes back only with the export's file, at the canvas's size and
    // with the photo's colour in the middle.
    void checkExportOffUntilWritten(const QString &path, const QColor &photo, const QSize &size);
    bool exportEnabled() { return m_program->property(QStringLiteral("edit-page__export"), QStringLiteral("enabled")).toBool(); }
    // The first output of the export tab sends PNGs laid out anew at the size to the folder.
    bool setFirstOutput(const QString &folder, int width, int height);
    // The export tab shows the batch's progress while it runs.
    bool batchRunning()
    {
        return m_program->objectProperties(m_program->findPath(ProgramSession::exportTabPath + QStringLiteral("::exportProgress")))
            .value(QStringLiteral("visible")).toBool();
    }

    QString m_home;
    std::unique_ptr<ProgramSession> m_program;
};

void OverlapJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(QStringLiteral("overlap"));
    QVERIFY(!m_home.isEmpty());
}

void OverlapJourney::cleanup()
{
    // A case that failed with results kept back lets them go, so the program can end.
    if (m_program && m_program->process().state() == QProcess::Running)
        m_program->releaseAllAndQuit();
    m_program.reset();
}

void OverlapJourney::checkExportOffUntilWritten(const QString &path, const QColor &photo, const QSize &size)
{
    QVERIFY2(!exportEnabled(), "Export was on while the export was under way");
    QVERIFY2(activityIndicatorTurns(), "the busy spinner stopped while the export was under way");
    QVERIFY2(m_program->exportKeyBringsNoDialog(), "Ctrl+E brought a dialog while the export was under way");
    QVERIFY(!QFile::exists(path));
    m_program->releaseOutputs();
    BRELVO_TRY_VERIFY(QFile::exists(path) || exportEnabled());
    QVERIFY2(QFile::exists(path), "Export was enabled again before the export's file was written");
    BRELVO_TRY_VERIFY(exportEnabled());
    const QImage image(path);
    QCOMPARE(image.size(), size);
    QVERIFY2(journeyColoursNear(journeyMiddleColour(image), photo, 12), qPrintable(journeyMiddleColour(image).name()));
}

bool OverlapJourney::setFirstOutput(const QString &folder, int width, int height)
{
    ProgramSession &program = *m_program;
    return program.chooseOutputOption(0, QStringLiteral("inputFormat"), QStringLiteral("PNG")) && program.setOutputFolder(0, folder)
           && program.chooseOutputOption(0, QStringLiteral("QWidget::inputSize"), QStringLiteral("Custom size with relayout"))
           && program.setOutputNumber(0, QStringLiteral("inputSizeWidth"), width)
           && program.setOutputNumber(0, QStringLiteral("inputSizeHeight"), height);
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
    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG")));
    QVERIFY(program.waitForRenderIdle());
    const QJsonObject canvasSize = program.documentJson().value(QStringLiteral("canvas")).toObject();
    const QSize size(canvasSize.value(QStringLiteral("width")).toInt(), canvasSize.value(QStringLiteral("height")).toInt());

    // Ctrl+E, then a solid layer added while the export is under way: once the new layer's screen
    // render has ended, Export is still off, the spinner turns and Ctrl+E does nothing, until the file
    // is complete. The file shows the photo alone, as the project was when the export was asked for.
    const QImage photoShown = program.grab(ProgramSession::canvasPath);
    program.holdOutputs(1);
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(first));
    QVERIFY(program.waitForHeldOutputs(1));
    QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_VERIFY(program.grab(ProgramSession::canvasPath) != photoShown);
    checkExportOffUntilWritten(first, orange, size);
    if (QTest::currentTestFailed())
        return;

    // The solid layer undone, a batch started while a second export is under way ends before it:
    // Export stays off until the file is complete.
    QVERIFY(program.click(QStringLiteral("edit-page__undo")));
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
    QVERIFY(program.clickTabToggle());
    QVERIFY(setFirstOutput(batchFolder, 120, 180));
    QVERIFY(program.clickTabToggle());
    program.holdOutputs(1);
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(second));
    QVERIFY(program.waitForHeldOutputs(1));
    QVERIFY(program.clickTabToggle());
    QVERIFY(program.startBatch());
    QVERIFY(program.closeBatchSummary());
    QCOMPARE(QDir(batchFolder).entryList(QDir::Files).size(), 1);
    checkExportOffUntilWritten(second, orange, size);
    if (QTest::currentTestFailed())
        return;

    // Two export requests in a row: the second is refused with a notice, the first writes its file.
    const QString third = m_home + QStringLiteral("/third.png");
    const QString fourth = m_home + QStringLiteral("/fourth.png");
    QVERIFY(program.clickTabToggle());
    program.holdOutputs(1);
    program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), third}});
    QVERIFY(program.waitForHeldOutputs(1));
    program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), fourth}});
    BRELVO_TRY_VERIFY(program.modalTexts().contains(QStringLiteral("Please wait")));
    QVERIFY(program.modalTexts().join(QLatin1Char(' ')).contains(QStringLiteral("An export is still in progress")));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    program.releaseOutputs();
    BRELVO_TRY_VERIFY(QFile::exists(third));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(!QFile::exists(fourth));
    QCOMPARE(QImage(third).size(), size);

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
        for (int width = 300; width < 340; width += 10) {
            auto *output = new Project::Export::BatchOutput(width, width * 3 / 2);
            output->setSizeMode(Project::Export::BatchOutput::FitLetterbox);
            output->setFormat(new Project::Export::FormatPNG);
            auto *local = new Project::Export::DestinationLocal;
            local->setDirectory(batchFolder);
            output->setDestination(local);
            output->setFilenamePattern(QStringLiteral("{sequence}-%1").arg(width));
            project.addBatchOutput(output);
        }
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }
    const QStringList userStates{QStringLiteral("shown 0"), QStringLiteral("hidden 0")};
    QCOMPARE(journeyLayerStates(journeySavedDocument(saved)), userStates);

    m_program.reset(new ProgramSession(m_home));
    ProgramSession &program = *m_program;
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG")));

    // Ctrl+E, and the batch started at once; the export's result goes on alone and its file is
    // written while the batch's are still kept back: Export stays off (Ctrl+E does nothing) until the
    // batch has ended.
    const QString single = folder + QStringLiteral("/single.png");
    program.holdOutputs(100);
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(single));
    QVERIFY(program.clickTabToggle());
    QVERIFY(program.startBatch());
    QVERIFY(program.waitForHeldOutputs(2));
    program.releaseOutputs(1);
    BRELVO_TRY_VERIFY(QFile::exists(single));
    QVERIFY(batchRunning());
    QVERIFY2(!exportEnabled(), "Export came back at the export's end while the batch ran");
    QVERIFY2(m_program->exportKeyBringsNoDialog(), "Ctrl+E brought a dialog while the batch ran");

    // Save, then Save as, with their keys while the batch still runs (the project menu's button asks
    // to stop the batch first).
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(program.answerFileDialog(savedAs));
    BRELVO_TRY_VERIFY(QFile::exists(savedAs));
    QVERIFY(batchRunning());
    program.releaseOutputs();
    QVERIFY(program.closeBatchSummary());
    QCOMPARE(QDir(batchFolder).entryList(QDir::Files).size(), 12);
    QCOMPARE(journeyLayerStates(journeySavedDocument(saved)), userStates);
    QCOMPARE(journeyLayerStates(journeySavedDocument(savedAs)), userStates);

    // The project's own picture, in the export made before the batch and in one made after it.
    const QString after = folder + QStringLiteral("/after.png");
    QVERIFY(program.clickTabToggle());
    BRELVO_TRY_VERIFY(exportEnabled());
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(after));
    BRELVO_TRY_VERIFY(QFile::exists(after));
    for (const QString &path : {single, after}) {
        const QColor colour = journeyMiddleColour(QImage(path));
        QVERIFY2(journeyColoursNear(colour, items.at(0), 12), qPrintable(path + QLatin1Char(' ') + colour.name()));
    }

    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, OverlapJourney)
#include "tst_overlapjourney.moc"
