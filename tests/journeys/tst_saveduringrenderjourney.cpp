// A save never waits for a render: Ctrl+S during an export and Save as during a batch are answered
// while the render thread is still inside the output's render, and the file's thumbnail shows the
// canvas. The program keeps that render running until the journey lets it go, whatever the
// machine's speed.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>

namespace {

const QSize canvasSize(600, 900);

// Long enough for the steps taken while the render is kept running, a file dialog on a loaded machine
// among them, and no longer than the minute a client may keep a render: the render goes on by itself
// only when a journey failed to let it go.
constexpr int heldRenderLimitMs = 60000;

// Saves a project into the folder whose canvas is the quartered picture, without a thumbnail, with a
// PNG as its export format and as its one batch output (into the folder "batch"). Empty when it could
// not be written.
QString saveQuarteredProject(const QString &folder)
{
    const QString picture = folder + QStringLiteral("/quarters.png");
    if (!QDir().mkpath(folder) || !journeyQuarteredPicture(canvasSize).save(picture))
        return QString();
    Project::Project project(canvasSize);
    const auto assets = project.assetManager().lock();
    project.addLayer(new Project::ImageLayer(assets->assetForFile(picture), &project), 0);
    project.setExportFormat(new Project::Export::FormatPNG);
    journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, folder, QStringLiteral("{sequence}"));
    const QString path = folder + QStringLiteral("/quarters.brelvo");
    return Project::ProjectFile::save(project, path, {}) ? path : QString();
}

} // namespace

class SaveDuringRenderJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    SaveDuringRenderJourney()
        : SharedProgramJourney(QStringLiteral("save-during-render"))
    {
    }

private slots:
    void saveIsAnsweredWhileTheOutputRenders_data();
    void saveIsAnsweredWhileTheOutputRenders();
};

void SaveDuringRenderJourney::saveIsAnsweredWhileTheOutputRenders_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("keys");
    QTest::newRow("Ctrl+S during an export") << false << QStringLiteral("Ctrl+S");
    QTest::newRow("Save as during a batch") << true << QStringLiteral("Ctrl+Alt+S");
}

// A saved project is opened; its export (Ctrl+E) or its batch starts and its render is kept running.
// The save's keys, and for Save as the file dialog, are answered and the file is written while that
// render still runs; its thumbnail is the canvas, the four quarters in their places. Then the render
// goes on and writes its file.
void SaveDuringRenderJourney::saveIsAnsweredWhileTheOutputRenders()
{
    QFETCH(bool, batch);
    QFETCH(QString, keys);
    const QString folder = m_home + (batch ? QStringLiteral("/batch-run") : QStringLiteral("/export-run"));
    const QString opened = saveQuarteredProject(folder);
    QVERIFY(!opened.isEmpty());
    QVERIFY(journeyArchiveEntry(opened, QStringLiteral("thumb.png")).isEmpty());
    const QString saved = batch ? folder + QStringLiteral("/saved-as.brelvo") : opened;
    const QString exported = folder + QStringLiteral("/exported.png");

    ProgramSession &program = *m_program;
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), opened}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    // Ctrl+S saves a project that was changed: the export's format chosen once more is the change.
    if (!batch)
        QVERIFY(program.chooseExportSettings(QStringLiteral("PNG")));

    program.holdOutputRender(heldRenderLimitMs);
    if (batch) {
        QVERIFY(program.clickTabToggle());
        QVERIFY(program.startBatch());
    } else {
        QVERIFY(program.exportKeyOpensFileDialog());
        QVERIFY(program.answerFileDialog(exported));
    }
    QVERIFY(program.waitForHeldOutputRender());

    QVERIFY2(program.pressKeys(keys), "the window did not answer the save's keys while the output rendered");
    if (batch)
        QVERIFY2(program.answerFileDialog(saved),
                 "the window did not answer the save's file dialog while the output rendered");
    // Each look into the archive runs a process: the wait is measured by the clock.
    QVERIFY2(TestLimits::waitFor([&saved] { return !journeyArchiveEntry(saved, QStringLiteral("thumb.png")).isEmpty(); }),
             "the project was not saved with a thumbnail");
    const QString lost = program.renderHoldLost(QStringLiteral("the save was answered only once the output's render had ended"));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));

    program.releaseOutputRender();
    if (batch) {
        QVERIFY(program.closeBatchSummary());
        QVERIFY(program.clickTabToggle());
        QCOMPARE(QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files).size(), 1);
    } else {
        BRELVO_TRY_VERIFY(QFile::exists(exported));
    }
    QVERIFY(program.waitForRenderIdle());

    // The canvas fitted into 400 x 400. The picture's colours come back through the 8-bit thumbnail of the
    // linear working picture, whose coarse dark levels move a dark channel by up to a few levels.
    const QImage thumbnail = QImage::fromData(journeyArchiveEntry(saved, QStringLiteral("thumb.png")));
    QCOMPARE(thumbnail.height(), 400);
    QVERIFY2(std::abs(thumbnail.width() - 400 * canvasSize.width() / canvasSize.height()) <= 1,
             qPrintable(QStringLiteral("the thumbnail is %1 wide").arg(thumbnail.width())));
    const QImage quarters = journeyQuarteredPicture(canvasSize);
    for (const QPointF &centre : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QColor shown =
            thumbnail.pixelColor(int(centre.x() * thumbnail.width()), int(centre.y() * thumbnail.height()));
        const QColor drawn =
            quarters.pixelColor(int(centre.x() * canvasSize.width()), int(centre.y() * canvasSize.height()));
        QVERIFY2(journeyColoursNear(shown, drawn, 4),
                 qPrintable(QStringLiteral("the thumbnail shows %1 at %2,%3 where the canvas has %4")
                                .arg(shown.name())
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(drawn.name())));
    }
}

BRELVO_TEST_MAIN_WITH(QApplication, SaveDuringRenderJourney)
#include "tst_saveduringrenderjourney.moc"
