// A project whose picture has gone missing, or whose picture's file can no longer be read, opened as a
// user opens it (letting the relinking of a missing one go with Escape): the canvas, its later edits, the
// exported file, a batch's file and the saved thumbnail all show the placeholder in the picture's place,
// the message bar names each picture once, and the outputs say what stands in.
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
#include <QBuffer>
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

QString missingNotice(const QString &picture = QStringLiteral("solo.png"))
{
    return QStringLiteral("The image \"%1\" of layer \"%2\" is missing; a placeholder stands in for it.").arg(picture, layerName);
}

QString unreadableNotice()
{
    return QStringLiteral("The image \"solo.png\" of layer \"%1\" could not be read; a placeholder stands in for it.").arg(layerName);
}

// What the canvas says of a picture whose file cannot be read, naming the file as the project found it.
QString unreadableMessage(const QString &path)
{
    return QStringLiteral("\"%1\" could not be rendered, due to an unsupported type or image corruption.").arg(path);
}

QColor itemColour(int item)
{
    static const QList<QColor> colours = {QColor(200, 40, 40), QColor(40, 180, 60), QColor(30, 140, 200),
                                          QColor(220, 200, 40), QColor(150, 60, 170)};
    return colours.at(item % colours.size());
}

QImage flatPicture(const QColor &colour)
{
    QImage picture(pictureSize, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, format) ? bytes : QByteArray();
}

// Saves into the folder a project of one image layer whose items show the pictures named, flat pictures
// of itemColour by their place, the item at current shown; with a PNG export format and one PNG batch
// output into the folder's "batch" folder. Empty when it could not be written.
QString saveProject(const QString &folder, const QStringList &pictures, int current)
{
    if (!QDir().mkpath(folder))
        return QString();
    Project::Project project(pictureSize);
    const auto assets = project.assetManager().lock();
    auto *layer = new Project::ImageLayer(&project);
    layer->setName(layerName);
    for (int item = 0; item < pictures.size(); ++item) {
        const QString path = folder + QLatin1Char('/') + pictures.at(item);
        if (!flatPicture(itemColour(item)).save(path))
            return QString();
        layer->addItem(assets->assetForFile(path));
    }
    layer->setCurrentIndex(current);
    project.addLayer(layer, 0);
    project.setExportFormat(new Project::Export::FormatPNG);
    journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, folder, QStringLiteral("{sequence}"));
    const QString path = folder + QStringLiteral("/solo.brelvo");
    return Project::ProjectFile::save(project, path, {}) ? path : QString();
}

// A project of one layer showing "solo.png", whose file is then removed.
QString saveProjectWithMissingPicture(const QString &folder)
{
    const QString path = saveProject(folder, {QStringLiteral("solo.png")}, 0);
    return !path.isEmpty() && QFile::remove(folder + QStringLiteral("/solo.png")) ? path : QString();
}

// Writes over the picture what a damaged or mistaken file of that kind holds, under the picture's name.
bool damagePicture(const QString &path, const QString &damage)
{
    const QByteArray png = encoded(flatPicture(Qt::darkCyan), "PNG");
    QByteArray bytes;
    if (damage == QLatin1String("signature"))
        bytes = png.left(8);
    else if (damage == QLatin1String("cut-header"))
        bytes = png.left(20);
    else if (damage == QLatin1String("text"))
        bytes = "Shot list for Tuesday: the harbour at dawn, the market, the ferry.\n";
    else if (damage == QLatin1String("jpeg-200"))
        bytes = encoded(journeyGrainyPicture(pictureSize, Qt::darkCyan, 7), "JPEG").left(200);
    else if (damage != QLatin1String("empty"))
        return false;
    if (png.isEmpty() || (damage == QLatin1String("jpeg-200") && bytes.size() != 200))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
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
    void eachMissingItemIsNamedWhenShown();
    void unreadablePictureShowsItsPlaceholderEverywhere_data();
    void unreadablePictureShowsItsPlaceholderEverywhere();

private:
    // Waits for "Relink files" and lets it go with Escape, then for the canvas's render.
    bool escapeRelink(ProgramSession &program);
    // Opens the project through open_project and lets the relinking go.
    bool openWithoutRelinking(ProgramSession &program, const QString &path);
    // Waits until the canvas shows the placeholder; fails the test with what it shows otherwise.
    void checkCanvasShowsPlaceholder(ProgramSession &program, const QString &home,
                                     const QImage &placeholder = journeyMissingPlaceholder());
    // Ctrl+E writes the canvas with the placeholder and the bar says so with the notice; a batch of the
    // layer's items writes the shown one's file with it, counts it written and lists the notice among its
    // errors. Leaves the bar empty.
    void checkOutputsHoldPlaceholder(ProgramSession &program, const QString &home, const QString &folder,
                                     const QImage &placeholder, const QString &notice, int items = 1, int shownItem = 0);
    // Shows the item of the first layer through the contents panel and waits for its render.
    bool pickItem(ProgramSession &program, int item);
    QColor middleOfCanvas(ProgramSession &program);
    QString messageShown(ProgramSession &program);
    bool messageBarShown(ProgramSession &program);
    bool moreMessagesWait(ProgramSession &program);
    bool dismissMessage(ProgramSession &program);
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

void MissingPictureJourney::checkCanvasShowsPlaceholder(ProgramSession &program, const QString &home, const QImage &placeholder)
{
    QImage shown;
    QString mismatch;
    if (!TestLimits::waitFor([&] {
            return (mismatch = journeyPlaceholderMismatch(shown = program.grab(ProgramSession::canvasPath), placeholder)).isEmpty();
        })) {
        shown.save(home + QStringLiteral("/canvas.png"));
        QFAIL(qPrintable(QStringLiteral("the canvas shows ") + mismatch + QStringLiteral(" (the grab is canvas.png in the test folder)")));
    }
}

void MissingPictureJourney::checkOutputsHoldPlaceholder(ProgramSession &program, const QString &home, const QString &folder,
                                                        const QImage &placeholder, const QString &notice, int items,
                                                        int shownItem)
{
    const QString exported = home + QStringLiteral("/solo-export.png");
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(exported));
    BRELVO_TRY_VERIFY(QFile::exists(exported) && program.waitForRenderIdle());
    QString failure;
    QVERIFY2(TestSupport::compareImages(QImage(exported), placeholder, 3, &failure),
             qPrintable(QStringLiteral("the exported file: ") + failure));
    BRELVO_TRY_COMPARE(messageShown(program), QStringLiteral("Exported \"solo-export.png\". ") + notice);
    QVERIFY(dismissMessage(program));

    QVERIFY(program.clickTabToggle());
    QVERIFY(program.startBatch());
    BRELVO_TRY_COMPARE(program.modalClassName(100), QStringLiteral("BatchCompletedDialog"));
    const QStringList summary = program.modalTexts();
    const QString counted = items == 1 ? QStringLiteral("1 of 1 item successfully exported to")
                                       : QStringLiteral("%1 of %1 items successfully exported to").arg(items);
    QVERIFY2(summary.contains(counted), qPrintable(summary.join(QStringLiteral(" / "))));
    const QString errors = program.findChildPath(program.findPath(QStringLiteral("MainWindow::BatchCompletedDialog")),
                                                 [](const QString &path, const QJsonObject &) {
                                                     return path.endsWith(QLatin1String("::textarea_errors"));
                                                 });
    const QString listed = program.objectProperties(errors).value(QStringLiteral("plainText")).toString();
    QVERIFY(program.closeBatchSummary());
    // Each item of the layer is a file of its own, numbered from 01.
    const QStringList batchFiles = QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(batchFiles.size(), items);
    const QString withPlaceholder = batchFiles.at(shownItem);
    QCOMPARE(listed, QStringLiteral("\"%1\": %2").arg(withPlaceholder, notice));
    QVERIFY2(TestSupport::compareImages(QImage(folder + QStringLiteral("/batch/") + withPlaceholder), placeholder, 3, &failure),
             qPrintable(QStringLiteral("the batch's file: ") + failure));
    QVERIFY(program.clickTabToggle());
}

bool MissingPictureJourney::pickItem(ProgramSession &program, int item)
{
    const QString row = program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList::ContentImageItem")
                                         + (item ? QStringLiteral("-%1").arg(item) : QString()));
    const QString shown = QStringLiteral("shown %1").arg(item);
    return !row.isEmpty() && program.clickObject(row)
           && TestLimits::waitFor([&] { return journeyLayerStates(program.documentJson()).value(0) == shown; })
           && program.waitForRenderIdle();
}

QColor MissingPictureJourney::middleOfCanvas(ProgramSession &program)
{
    const QImage shown = program.grab(ProgramSession::canvasPath);
    return shown.isNull() ? QColor() : shown.pixelColor(shown.rect().center());
}

QString MissingPictureJourney::messageShown(ProgramSession &program)
{
    return program.objectProperties(program.findPath(messageTextPath)).value(QStringLiteral("text")).toString();
}

bool MissingPictureJourney::messageBarShown(ProgramSession &program)
{
    return program.objectProperties(program.findPath(QStringLiteral("MainWindow::MessageBar"))).value(QStringLiteral("visible")).toBool();
}

bool MissingPictureJourney::moreMessagesWait(ProgramSession &program)
{
    return program.objectProperties(program.findPath(QStringLiteral("MainWindow::MessageBar::dismissAllButton")))
        .value(QStringLiteral("visible"))
        .toBool();
}

bool MissingPictureJourney::dismissMessage(ProgramSession &program)
{
    return program.clickObject(program.findPath(QStringLiteral("MainWindow::MessageBar::dismissButton")))
           && TestLimits::waitFor([&] { return !messageBarShown(program); });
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
    QVERIFY2(!moreMessagesWait(program), "more notices wait behind the first");
    QVERIFY(dismissMessage(program));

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
    QVERIFY(dismissMessage(program));

    checkOutputsHoldPlaceholder(program, home, folder, journeyMissingPlaceholder(), missingNotice());
    if (QTest::currentTestFailed())
        return;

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
    const QString folder = home + QStringLiteral("/project");
    const QString path = saveProject(folder, {QStringLiteral("item0.png"), QStringLiteral("solo.png"), QStringLiteral("item2.png")}, 1);
    QVERIFY(!path.isEmpty());
    QVERIFY(QFile::remove(folder + QStringLiteral("/solo.png")));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(openWithoutRelinking(program, path));
    checkCanvasShowsPlaceholder(program, home);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    QVERIFY(pickItem(program, 0));
    BRELVO_TRY_VERIFY(journeyColoursNear(middleOfCanvas(program), itemColour(0), 4));
    QVERIFY(pickItem(program, 1));
    checkCanvasShowsPlaceholder(program, home);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.quit());
}

// A layer of three items whose first two pictures were moved, opened showing the third, the relinking let
// go: the first item shown is named, the second shown right after it is named too, and neither again when
// shown once more.
void MissingPictureJourney::eachMissingItemIsNamedWhenShown()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("missing-picture/two-missing"));
    QVERIFY(!home.isEmpty());
    const QString folder = home + QStringLiteral("/project");
    const QString path = saveProject(folder, {QStringLiteral("item0.png"), QStringLiteral("item1.png"), QStringLiteral("item2.png")}, 2);
    QVERIFY(!path.isEmpty());
    QVERIFY(QFile::remove(folder + QStringLiteral("/item0.png")) && QFile::remove(folder + QStringLiteral("/item1.png")));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(openWithoutRelinking(program, path));
    BRELVO_TRY_VERIFY(journeyColoursNear(middleOfCanvas(program), itemColour(2), 4));
    QVERIFY(program.handleQueuedEvents());
    QVERIFY2(!messageBarShown(program), qPrintable(QStringLiteral("the bar says: ") + messageShown(program)));

    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    for (int item : {0, 1}) {
        QVERIFY(pickItem(program, item));
        checkCanvasShowsPlaceholder(program, home);
        if (QTest::currentTestFailed())
            return;
        const QString named = missingNotice(QStringLiteral("item%1.png").arg(item));
        QVERIFY2(TestLimits::waitFor([&] { return messageShown(program) == named; }),
                 qPrintable(QStringLiteral("item %1 shown, the bar says \"%2\"").arg(item).arg(messageShown(program))));
        QVERIFY2(!moreMessagesWait(program), "more notices wait behind the first");
        QVERIFY(dismissMessage(program));
    }
    QVERIFY(pickItem(program, 0));
    QVERIFY(program.handleQueuedEvents());
    QVERIFY2(!messageBarShown(program), qPrintable(QStringLiteral("the bar says again: ") + messageShown(program)));
    QVERIFY(program.quit());
}

void MissingPictureJourney::unreadablePictureShowsItsPlaceholderEverywhere_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("items");
    QTest::newRow("zero-byte file") << QStringLiteral("empty") << 1;
    QTest::newRow("PNG signature alone") << QStringLiteral("signature") << 1;
    QTest::newRow("PNG cut inside its header") << QStringLiteral("cut-header") << 1;
    QTest::newRow("text file named .png") << QStringLiteral("text") << 1;
    QTest::newRow("JPEG cut to 200 bytes named .png") << QStringLiteral("jpeg-200") << 1;
    QTest::newRow("emptied item of a five-item layer") << QStringLiteral("empty") << 5;
}

// A project whose picture's file was replaced by one whose header cannot be read opens at once: the
// canvas shows the unsupported-media placeholder in the picture's box, the message bar names the file
// once, and Ctrl+E and a batch write the placeholder and say so.
void MissingPictureJourney::unreadablePictureShowsItsPlaceholderEverywhere()
{
    QFETCH(QString, damage);
    QFETCH(int, items);
    const QString home = ProgramSession::freshHome(QStringLiteral("missing-picture/unreadable-%1-of-%2").arg(damage).arg(items));
    QVERIFY(!home.isEmpty());
    const QString folder = home + QStringLiteral("/project");
    QStringList pictures;
    for (int item = 0; item < items - 1; ++item)
        pictures.append(QStringLiteral("item%1.png").arg(item));
    const int shown = pictures.size() / 2;
    pictures.insert(shown, QStringLiteral("solo.png"));
    const QString path = saveProject(folder, pictures, shown);
    QVERIFY(!path.isEmpty());
    QVERIFY(damagePicture(folder + QStringLiteral("/solo.png"), damage));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    checkCanvasShowsPlaceholder(program, home, journeyUnsupportedPlaceholder());
    if (QTest::currentTestFailed())
        return;
    BRELVO_TRY_COMPARE(messageShown(program), unreadableMessage(folder + QStringLiteral("/solo.png")));
    QVERIFY2(!moreMessagesWait(program), "more notices wait behind the first");
    QVERIFY(dismissMessage(program));

    checkOutputsHoldPlaceholder(program, home, folder, journeyUnsupportedPlaceholder(), unreadableNotice(), items, shown);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.handleQueuedEvents());
    QVERIFY2(!messageBarShown(program), qPrintable(QStringLiteral("the bar says again: ") + messageShown(program)));
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, MissingPictureJourney)
#include "tst_missingpicturejourney.moc"
