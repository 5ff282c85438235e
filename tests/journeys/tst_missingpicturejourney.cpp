// A project whose picture has gone missing, opened as a user opens it, who lets the relinking go with
// Escape: the canvas, its later edits, the exported file, a batch's file and the saved thumbnail all show
// the missing-media placeholder in the picture's place, and the message bar says once which picture is
// missing.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

namespace {

// As large as the placeholder, which a picture of that size is drawn at, so that a file of the canvas
// holds it pixel for pixel.
const QSize pictureSize(400, 400);
const QString layerName = QStringLiteral("Solo");
const QString messageTextPath =
    QStringLiteral("MainWindow::MessageBar::scrollArea::qt_scrollarea_viewport::scrollAreaWidgetContents::messageText");

QString missingNotice()
{
    return QStringLiteral("The image \"solo.png\" of layer \"%1\" is missing; a placeholder stands in for it.").arg(layerName);
}

QImage flatPicture(const QColor &colour)
{
    QImage picture(pictureSize, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Saves into the folder a project of one image layer showing the picture "solo.png", with a PNG export
// format and one PNG batch output into the folder's "batch" folder; with other pictures around it when
// given, as the layer's items before and after it. The picture is then removed. Empty when it could not
// be written.
QString saveProjectWithMissingPicture(const QString &folder, const QList<QColor> &otherItems = {})
{
    if (!QDir().mkpath(folder))
        return QString();
    const QString solo = folder + QStringLiteral("/solo.png");
    if (!flatPicture(QColor(30, 140, 200)).save(solo))
        return QString();
    Project::Project project(pictureSize);
    const auto assets = project.assetManager().lock();
    auto *layer = new Project::ImageLayer(&project);
    layer->setName(layerName);
    for (int item = 0; item < otherItems.size(); ++item) {
        const QString path = folder + QStringLiteral("/item%1.png").arg(item);
        if (!flatPicture(otherItems.at(item)).save(path))
            return QString();
        layer->addItem(assets->assetForFile(path));
        if (item == 0)
            layer->addItem(assets->assetForFile(solo));
    }
    if (otherItems.isEmpty())
        layer->addItem(assets->assetForFile(solo));
    layer->setCurrentIndex(otherItems.isEmpty() ? 0 : 1);
    project.addLayer(layer, 0);
    project.setExportFormat(new Project::Export::FormatPNG);
    journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, folder, QStringLiteral("{sequence}"));
    const QString path = folder + QStringLiteral("/solo.brelvo");
    if (!Project::ProjectFile::save(project, path, {}) || !QFile::remove(solo))
        return QString();
    return path;
}

} // namespace

class MissingPictureJourney : public QObject
{
    Q_OBJECT

private slots:
    void openedWithoutItsPictureShowsThePlaceholder_data();
    void openedWithoutItsPictureShowsThePlaceholder();
    void everyOutputHoldsThePlaceholder();
    void itemOfAThreeItemLayerShowsItsPlaceholder();

private:
    // Waits for "Relink files" and lets it go with Escape, then for the canvas's render.
    bool escapeRelink(ProgramSession &program);
    // Opens the project through open_project and lets the relinking go.
    bool openWithoutRelinking(ProgramSession &program, const QString &path);
    // Waits until the canvas shows the placeholder; fails the test with what it shows otherwise.
    void checkCanvasShowsPlaceholder(ProgramSession &program, const QString &home);
    QString messageShown(ProgramSession &program);
    bool messageBarShown(ProgramSession &program);
};

bool MissingPictureJourney::escapeRelink(ProgramSession &program)
{
    if (program.modalClassName() != QLatin1String("RelinkImageDialog"))
        return false;
    const QString relink = program.findPath(QStringLiteral("MainWindow::RelinkImageDialog"));
    return !relink.isEmpty()
           && !program.client()
                   .request(QStringLiteral("shortcut"), {{QStringLiteral("oid"), relink}, {QStringLiteral("keysequence"), QStringLiteral("Escape")}})
                   .contains(QStringLiteral("errName"))
           && TestLimits::waitFor([&] { return program.modalClassName(50).isEmpty(); }) && program.currentPage() == 1
           && program.waitForRenderIdle();
}

bool MissingPictureJourney::openWithoutRelinking(ProgramSession &program, const QString &path)
{
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    return escapeRelink(program);
}

void MissingPictureJourney::checkCanvasShowsPlaceholder(ProgramSession &program, const QString &home)
{
    QImage shown;
    QString mismatch;
    if (!TestLimits::waitFor([&] { return (mismatch = journeyPlaceholderMismatch(shown = program.grab(ProgramSession::canvasPath))).isEmpty(); })) {
        shown.save(home + QStringLiteral("/canvas.png"));
        QFAIL(qPrintable(QStringLiteral("the canvas shows ") + mismatch + QStringLiteral(" (the grab is canvas.png in the test folder)")));
    }
}

QString MissingPictureJourney::messageShown(ProgramSession &program)
{
    return program.objectProperties(program.findPath(messageTextPath)).value(QStringLiteral("text")).toString();
}

bool MissingPictureJourney::messageBarShown(ProgramSession &program)
{
    return program.objectProperties(program.findPath(QStringLiteral("MainWindow::MessageBar"))).value(QStringLiteral("visible")).toBool();
}

void MissingPictureJourney::openedWithoutItsPictureShowsThePlaceholder_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("first open") << QStringLiteral("first");
    QTest::newRow("from the card after Home") << QStringLiteral("card");
    QTest::newRow("Ctrl+O from another project") << QStringLiteral("ctrl-o");
}

// The project is opened and "Relink files" let go with Escape: the canvas shows the placeholder where the
// picture was, also after the layer is hidden and shown again, and the message bar names the missing
// picture once: dismissed, it does not come back with the edits.
void MissingPictureJourney::openedWithoutItsPictureShowsThePlaceholder()
{
    QFETCH(QString, way);
    const QString home = ProgramSession::freshHome(QStringLiteral("missing-picture/") + way);
    QVERIFY(!home.isEmpty());
    const QString path = saveProjectWithMissingPicture(home + QStringLiteral("/project"));
    QVERIFY(!path.isEmpty());

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    if (way == QLatin1String("first")) {
        QVERIFY(openWithoutRelinking(program, path));
    } else if (way == QLatin1String("card")) {
        QVERIFY(openWithoutRelinking(program, path));
        const QStringList asked = program.goHome();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QStringLiteral(" / "))));
        QVERIFY(program.openProjectCard(0));
        QVERIFY(escapeRelink(program));
    } else {
        QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
        QVERIFY(program.waitForRenderIdle());
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+O")));
        QVERIFY(program.answerFileDialog(path));
        QVERIFY(escapeRelink(program));
    }
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("lastSavePath")).toString(), path);

    checkCanvasShowsPlaceholder(program, home);
    if (QTest::currentTestFailed())
        return;
    BRELVO_TRY_COMPARE(messageShown(program), missingNotice());
    QVERIFY2(!program.objectProperties(program.findPath(QStringLiteral("MainWindow::MessageBar::dismissAllButton")))
                  .value(QStringLiteral("visible")).toBool(),
             "more notices wait behind the first");
    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::MessageBar::dismissButton"))));
    BRELVO_TRY_VERIFY(!messageBarShown(program));

    // Hidden and shown again, the layer is drawn once more.
    for (const QString &state : {QStringLiteral("hidden 0"), QStringLiteral("shown 0")}) {
        QVERIFY(program.clickLayerVisibility(0));
        BRELVO_TRY_COMPARE(journeyLayerStates(program.documentJson()).value(0), state);
        QVERIFY(program.waitForRenderIdle());
    }
    checkCanvasShowsPlaceholder(program, home);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.handleQueuedEvents());
    QVERIFY2(!messageBarShown(program), qPrintable(QStringLiteral("the bar says again: ") + messageShown(program)));
    QVERIFY(program.quit());
}

// Opened without its picture: Ctrl+E writes the canvas with the placeholder and says so, a batch writes
// its one file with it, and the project saved as another file keeps a thumbnail of it.
void MissingPictureJourney::everyOutputHoldsThePlaceholder()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("missing-picture/outputs"));
    QVERIFY(!home.isEmpty());
    const QString folder = home + QStringLiteral("/project");
    const QString path = saveProjectWithMissingPicture(folder);
    QVERIFY(!path.isEmpty());

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(openWithoutRelinking(program, path));
    BRELVO_TRY_COMPARE(messageShown(program), missingNotice());
    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::MessageBar::dismissButton"))));
    BRELVO_TRY_VERIFY(!messageBarShown(program));

    const QString exported = home + QStringLiteral("/solo-export.png");
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(exported));
    BRELVO_TRY_VERIFY(QFile::exists(exported) && program.waitForRenderIdle());
    QString failure;
    QVERIFY2(TestSupport::compareImages(QImage(exported), journeyMissingPlaceholder(), 3, &failure),
             qPrintable(QStringLiteral("the exported file: ") + failure));
    BRELVO_TRY_COMPARE(messageShown(program), QStringLiteral("Exported \"solo-export.png\". ") + missingNotice());

    QVERIFY(program.clickTabToggle());
    QVERIFY(program.startBatch());
    BRELVO_TRY_COMPARE(program.modalClassName(100), QStringLiteral("BatchCompletedDialog"));
    const QStringList summary = program.modalTexts();
    QVERIFY2(summary.contains(QStringLiteral("1 of 1 item successfully exported to")), qPrintable(summary.join(QStringLiteral(" / "))));
    QVERIFY(program.closeBatchSummary());
    const QStringList batchFiles = QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files);
    QCOMPARE(batchFiles.size(), 1);
    QVERIFY2(TestSupport::compareImages(QImage(folder + QStringLiteral("/batch/") + batchFiles.first()),
                                        journeyMissingPlaceholder(), 3, &failure),
             qPrintable(QStringLiteral("the batch's file: ") + failure));
    QVERIFY(program.clickTabToggle());

    const QString saved = folder + QStringLiteral("/solo-saved.brelvo");
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(program.answerFileDialog(saved));
    // Each look into the archive runs a process: the wait is measured by the clock.
    BRELVO_TRY_VERIFY(!journeyArchiveEntry(saved, QStringLiteral("thumb.png")).isEmpty());
    const QString thumbnailMismatch = journeyPlaceholderMismatch(QImage::fromData(journeyArchiveEntry(saved, QStringLiteral("thumb.png"))));
    QVERIFY2(thumbnailMismatch.isEmpty(), qPrintable(QStringLiteral("the saved thumbnail holds ") + thumbnailMismatch));
    QVERIFY(program.quit());
}

// A layer of three items shows the middle one, whose picture is missing. Opened without relinking, the
// canvas shows the placeholder; the first item picked shows its own picture, and the middle one picked
// again its placeholder, not the picture drawn before it.
void MissingPictureJourney::itemOfAThreeItemLayerShowsItsPlaceholder()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("missing-picture/items"));
    QVERIFY(!home.isEmpty());
    const QColor first(200, 40, 40);
    const QString path = saveProjectWithMissingPicture(home + QStringLiteral("/project"), {first, QColor(40, 180, 60)});
    QVERIFY(!path.isEmpty());

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(openWithoutRelinking(program, path));
    checkCanvasShowsPlaceholder(program, home);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    const auto pickItem = [&program](int item) {
        const QString row = program.findPath(ProgramSession::contentPanelPath
                                             + QStringLiteral("::contents::ContentImageList::ContentImageItem")
                                             + (item ? QStringLiteral("-%1").arg(item) : QString()));
        const QString shown = QStringLiteral("shown %1").arg(item);
        return !row.isEmpty() && program.clickObject(row)
               && TestLimits::waitFor([&] { return journeyLayerStates(program.documentJson()).value(0) == shown; })
               && program.waitForRenderIdle();
    };
    QVERIFY(pickItem(0));
    const auto middleOfCanvas = [&program] {
        const QImage shown = program.grab(ProgramSession::canvasPath);
        return shown.isNull() ? QColor() : shown.pixelColor(shown.rect().center());
    };
    BRELVO_TRY_VERIFY(journeyColoursNear(middleOfCanvas(), first, 4));
    QVERIFY(pickItem(1));
    checkCanvasShowsPlaceholder(program, home);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, MissingPictureJourney)
#include "tst_missingpicturejourney.moc"
