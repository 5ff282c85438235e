// A saved project's thumbnail shows what was saved. A save while the canvas still owes the redraw of the
// saved state (queued behind an export, a batch job or an earlier redraw) is answered at once; the file's
// thumbnail follows once that picture is drawn, and is never a picture of another state. The program keeps
// the export's or the batch's render running until the journey lets it go, whatever the machine's speed.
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
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

const QSize canvasSize(240, 160);
constexpr int itemCount = 12;

// The longest a client may keep a render, for the steps taken while it is kept running, file dialogs on
// a loaded machine among them: the render goes on by itself only when a journey failed to let it go, or
// its steps outlasted the limit the program applies, which the checks then report as such.
constexpr int heldRenderLimitMs = 60000;

QColor itemColour(int item)
{
    return QColor::fromHsv(item * 360 / itemCount, 220, 230);
}

// Saves into the folder a project whose one image layer holds flat pictures in the items' colours and
// shows the item given, with a PNG as its export format and as its one batch output (into the folder
// "batch"). Empty when it could not be written.
QString saveItemsProject(const QString &folder, int shownItem)
{
    if (!QDir().mkpath(folder))
        return QString();
    Project::Project project(canvasSize);
    const auto assets = project.assetManager().lock();
    auto *layer = new Project::ImageLayer(&project);
    for (int item = 0; item < itemCount; ++item) {
        QImage picture(canvasSize, QImage::Format_RGB32);
        picture.fill(itemColour(item));
        const QString path = folder + QStringLiteral("/item%1.png").arg(item);
        if (!picture.save(path))
            return QString();
        layer->addItem(assets->assetForFile(path));
    }
    layer->setCurrentIndex(shownItem);
    project.addLayer(layer, 0);
    project.setExportFormat(new Project::Export::FormatPNG);
    journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, folder, QStringLiteral("{sequence}"));
    const QString path = folder + QStringLiteral("/items.brelvo");
    return Project::ProjectFile::save(project, path, {}) ? path : QString();
}

// The layer's state as the file holds it: "shown 5", "hidden 0".
QString savedLayerState(const QString &path)
{
    return journeyLayerStates(journeySavedDocument(path)).value(0);
}

QImage savedThumbnail(const QString &path)
{
    return QImage::fromData(journeyArchiveEntry(path, QStringLiteral("thumb.png")));
}

// Empty when the thumbnail shows the colour all over its middle; else what it shows.
QString thumbnailMismatch(const QImage &thumbnail, const QColor &expected)
{
    if (thumbnail.isNull())
        return QStringLiteral("no thumbnail");
    const QColor shown = journeyMiddleColour(thumbnail);
    if (journeyColoursNear(shown, expected, 10))
        return QString();
    return QStringLiteral("a thumbnail of %1 where the saved state shows %2").arg(shown.name(), expected.name());
}

// When the program's index of projects says the file was last opened; invalid while it lists no such file.
QDateTime indexedOpening(const QString &home, const QString &path)
{
    QDirIterator indexes(home + QStringLiteral("/cache"), {QStringLiteral("projects.json")}, QDir::Files, QDirIterator::Subdirectories);
    if (!indexes.hasNext())
        return QDateTime();
    QFile index(indexes.next());
    if (!index.open(QIODevice::ReadOnly))
        return QDateTime();
    const QJsonArray entries = QJsonDocument::fromJson(index.readAll()).object().value(QStringLiteral("entries")).toArray();
    for (const QJsonValue &entry : entries) {
        if (entry.toObject().value(QStringLiteral("path")).toString() == path)
            return QDateTime::fromString(entry.toObject().value(QStringLiteral("opened")).toString(), Qt::TextDate);
    }
    return QDateTime();
}

// Now, to the second the program's index keeps.
QDateTime indexSecondNow()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
}

} // namespace

class ThumbnailJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    ThumbnailJourney()
        : SharedProgramJourney(QStringLiteral("thumbnails"))
    {
    }

private slots:
    void cleanup();
    void itemPickedWhileAnExportRenders_data();
    void itemPickedWhileAnExportRenders();
    void eyeClickedWhileAnExportRenders_data();
    void eyeClickedWhileAnExportRenders();
    void undoAndRedoSavedDuringABatchWithThePreviewOpen();
    void thumbnailWrittenLateKeepsTheRecentOrder();

private:
    // Opens the project file in the program and waits for its canvas; the layer is selected, so that the
    // contents panel lists its items.
    bool openProject(const QString &path);
    // Clicks the contents panel's row of the item and waits until the document shows that item.
    bool pickItem(int item);
    // Ctrl+S, or Save as answered with the path; waits until the file holds the layer's state.
    bool save(const QString &path, bool saveAs, const QString &layerState);
    // Ctrl+E answered with the path; the render thread is then kept inside the export's render.
    bool askForExport(const QString &path);
};

void ThumbnailJourney::cleanup()
{
    // A render a failed case left held would keep the next project's opening waiting.
    m_program->releaseOutputRender();
}

bool ThumbnailJourney::openProject(const QString &path)
{
    m_program->callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    // The project of the case before may still be the one shown.
    return TestLimits::waitFor([&] {
               return m_program->currentPage() == 1
                      && m_program->documentJson().value(QStringLiteral("lastSavePath")).toString() == path;
           })
           && m_program->waitForRenderIdle() && m_program->clickViewItem(QStringLiteral("edit-page__layer-list"), 0);
}

bool ThumbnailJourney::pickItem(int item)
{
    const QString row = m_program->findPath(ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList::ContentImageItem")
                                            + (item ? QStringLiteral("-%1").arg(item) : QString()),
                                            journeyStepTimeoutMs);
    const QString shown = QStringLiteral("shown %1").arg(item);
    return !row.isEmpty() && m_program->clickObject(row)
           && TestLimits::waitFor([&] { return journeyLayerStates(m_program->documentJson()).value(0) == shown; });
}

bool ThumbnailJourney::save(const QString &path, bool saveAs, const QString &layerState)
{
    if (!m_program->pressKeys(saveAs ? QStringLiteral("Ctrl+Alt+S") : QStringLiteral("Ctrl+S")))
        return false;
    if (saveAs && !m_program->answerFileDialog(path))
        return false;
    // Each look into the archive runs a process: the wait is measured by the clock.
    return TestLimits::waitFor([&] { return savedLayerState(path) == layerState; });
}

bool ThumbnailJourney::askForExport(const QString &path)
{
    m_program->holdOutputRender(heldRenderLimitMs);
    return m_program->exportKeyOpensFileDialog() && m_program->answerFileDialog(path) && m_program->waitForHeldOutputRender();
}

void ThumbnailJourney::itemPickedWhileAnExportRenders_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<int>("savedItem");
    QTest::addColumn<int>("pickedItem");
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<int>("pickedAfterTheSaves");
    QTest::addColumn<bool>("pickedBeforeTheExport");
    QTest::newRow("Ctrl+S") << QStringLiteral("saved") << 0 << 5 << false << -1 << false;
    QTest::newRow("Ctrl+S, then another item picked and not saved") << QStringLiteral("changed-after") << 0 << 5 << false << 3 << false;
    QTest::newRow("Ctrl+S, then Save as") << QStringLiteral("saved-as") << 7 << 5 << true << -1 << false;
    // The canvas's redraw of the item picked is asked for before the export.
    QTest::newRow("item picked, an export asked for and at once Ctrl+S, then Save as")
        << QStringLiteral("before-export") << 7 << 5 << true << -1 << true;
}

// A saved project showing an item is opened and an export asked for; while it renders, another item is
// picked (or it was picked just before the export was asked for) and the project saved (and saved as
// another file); maybe one more item is picked without a save. Each save is answered while the export
// still renders, and no file's thumbnail ever shows another item than the one its document shows, also
// after every render has ended.
void ThumbnailJourney::itemPickedWhileAnExportRenders()
{
    QFETCH(QString, folderName);
    QFETCH(int, savedItem);
    QFETCH(int, pickedItem);
    QFETCH(bool, saveAs);
    QFETCH(int, pickedAfterTheSaves);
    QFETCH(bool, pickedBeforeTheExport);
    const QString folder = m_home + QStringLiteral("/picked-") + folderName;
    const QString opened = saveItemsProject(folder, savedItem);
    QVERIFY(!opened.isEmpty());
    QStringList saved{opened};
    if (saveAs)
        saved << folder + QStringLiteral("/saved-as.brelvo");
    const QString exported = folder + QStringLiteral("/exported.png");
    const QString savedState = QStringLiteral("shown %1").arg(pickedItem);

    ProgramSession &program = *m_program;
    QVERIFY(openProject(opened));
    if (pickedBeforeTheExport)
        QVERIFY(pickItem(pickedItem));
    QVERIFY(askForExport(exported));
    if (!pickedBeforeTheExport)
        QVERIFY(pickItem(pickedItem));
    QVERIFY2(save(saved.at(0), false, savedState), "Ctrl+S did not save the item picked while the export rendered");
    if (saveAs)
        QVERIFY2(save(saved.at(1), true, savedState), "Save as did not save the item picked while the export rendered");
    const QString lost = program.renderHoldLost(QStringLiteral("the saves were answered only once the export's render had ended"));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    for (const QString &file : saved) {
        const QImage early = savedThumbnail(file);
        QVERIFY2(early.isNull() || thumbnailMismatch(early, itemColour(pickedItem)).isEmpty(),
                 qPrintable(QFileInfo(file).fileName() + QStringLiteral(" holds ")
                            + thumbnailMismatch(early, itemColour(pickedItem))));
    }
    if (pickedAfterTheSaves >= 0)
        QVERIFY(pickItem(pickedAfterTheSaves));

    program.releaseOutputRender();
    BRELVO_TRY_VERIFY(QFile::exists(exported));
    QVERIFY(program.waitForRenderIdle());
    for (const QString &file : saved) {
        QString mismatch;
        QVERIFY2(TestLimits::waitFor([&] { return (mismatch = thumbnailMismatch(savedThumbnail(file), itemColour(pickedItem))).isEmpty(); }),
                 qPrintable(QFileInfo(file).fileName() + QStringLiteral(" holds ") + mismatch));
        QCOMPARE(savedLayerState(file), savedState);
    }
}

void ThumbnailJourney::eyeClickedWhileAnExportRenders_data()
{
    QTest::addColumn<bool>("hiddenBeforeTheExport");
    QTest::newRow("off and drawn, then on while an export renders") << true;
    // The canvas still shows the state saved: the file gets its thumbnail with the save.
    QTest::newRow("off and on again while an export renders") << false;
}

// The layer's eye is clicked off, and on again, with an export rendering in between or around both
// clicks; Ctrl+S saves the layer visible, and the file's thumbnail is the layer's picture, never the
// canvas without it.
void ThumbnailJourney::eyeClickedWhileAnExportRenders()
{
    QFETCH(bool, hiddenBeforeTheExport);
    const QString folder = m_home + (hiddenBeforeTheExport ? QStringLiteral("/eye-drawn-off") : QStringLiteral("/eye-off-on"));
    const QString saved = saveItemsProject(folder, 2);
    QVERIFY(!saved.isEmpty());
    const QString exported = folder + QStringLiteral("/exported.png");

    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    const auto layerState = [&program] { return journeyLayerStates(program.documentJson()).value(0); };
    const auto clickEye = [&](const QString &state) {
        return program.clickLayerVisibility(0) && TestLimits::waitFor([&] { return layerState() == state; });
    };
    if (hiddenBeforeTheExport) {
        QVERIFY(clickEye(QStringLiteral("hidden 2")));
        QVERIFY(program.waitForRenderIdle());
    }
    QVERIFY(askForExport(exported));
    if (!hiddenBeforeTheExport)
        QVERIFY(clickEye(QStringLiteral("hidden 2")));
    QVERIFY(clickEye(QStringLiteral("shown 2")));
    QVERIFY2(save(saved, false, QStringLiteral("shown 2")), "Ctrl+S did not save the layer shown");
    const QString lost = program.renderHoldLost(QStringLiteral("the save was answered only once the export's render had ended"));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    const QImage early = savedThumbnail(saved);
    QVERIFY2((hiddenBeforeTheExport && early.isNull()) || thumbnailMismatch(early, itemColour(2)).isEmpty(),
             qPrintable(QStringLiteral("the file holds ") + thumbnailMismatch(early, itemColour(2))));

    program.releaseOutputRender();
    BRELVO_TRY_VERIFY(QFile::exists(exported));
    QVERIFY(program.waitForRenderIdle());
    QString mismatch;
    QVERIFY2(TestLimits::waitFor([&] { return (mismatch = thumbnailMismatch(savedThumbnail(saved), itemColour(2))).isEmpty(); }),
             qPrintable(QStringLiteral("the file holds ") + mismatch));
}

// The preview is open and a batch over the items runs; while its render goes on, Ctrl+Z and Ctrl+Shift+Z
// flip the shown item between 0 and 6, with a Ctrl+S after each. The file's document and its thumbnail
// show the item of the last save, item 0.
void ThumbnailJourney::undoAndRedoSavedDuringABatchWithThePreviewOpen()
{
    const QString folder = m_home + QStringLiteral("/batch-undo");
    const QString saved = saveItemsProject(folder, 0);
    QVERIFY(!saved.isEmpty());

    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    QVERIFY(pickItem(6));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+M")));
    const QString preview = program.findPath(QStringLiteral("PreviewWindow"), journeyStepTimeoutMs);
    BRELVO_TRY_VERIFY(program.objectProperties(preview).value(QStringLiteral("visible")).toBool());

    QVERIFY(program.clickTabToggle());
    program.holdOutputRender(heldRenderLimitMs);
    QVERIFY(program.startBatch());
    QVERIFY(program.waitForHeldOutputRender());
    const QList<QPair<QString, int>> steps{{QStringLiteral("Ctrl+Z"), 0}, {QStringLiteral("Ctrl+Shift+Z"), 6}, {QStringLiteral("Ctrl+Z"), 0}};
    for (const auto &step : steps) {
        const QString state = QStringLiteral("shown %1").arg(step.second);
        QVERIFY(program.pressKeys(step.first));
        BRELVO_TRY_COMPARE(journeyLayerStates(program.documentJson()).value(0), state);
        QVERIFY2(save(saved, false, state), qPrintable(QStringLiteral("Ctrl+S after %1 did not save %2").arg(step.first, state)));
        const QImage early = savedThumbnail(saved);
        QVERIFY2(early.isNull() || thumbnailMismatch(early, itemColour(step.second)).isEmpty(),
                 qPrintable(QStringLiteral("after %1 the file holds %2").arg(step.first, thumbnailMismatch(early, itemColour(step.second)))));
    }
    const QString lost = program.renderHoldLost(QStringLiteral("the saves were answered only once the batch's render had ended"));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));

    program.releaseOutputRender();
    QVERIFY(program.closeBatchSummary());
    QCOMPARE(QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files).size(), itemCount);
    QVERIFY(program.waitForRenderIdle());
    QString mismatch;
    QVERIFY2(TestLimits::waitFor([&] { return (mismatch = thumbnailMismatch(savedThumbnail(saved), itemColour(0))).isEmpty(); }),
             qPrintable(QStringLiteral("the file holds ") + mismatch));
    QCOMPARE(savedLayerState(saved), QStringLiteral("shown 0"));

    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+M")));
    QVERIFY(program.clickTabToggle());
}

// A project is saved while an export renders, so its thumbnail is owed, and a second later saved as another
// file. The first file's thumbnail lands after the second save; the home page still lists the file open
// first and the file saved before it second: writing a thumbnail is no opening.
void ThumbnailJourney::thumbnailWrittenLateKeepsTheRecentOrder()
{
    const QString folder = m_home + QStringLiteral("/recent");
    const QString first = saveItemsProject(folder, 1);
    QVERIFY(!first.isEmpty());
    const QString second = folder + QStringLiteral("/recent-second.brelvo");
    const QString later = saveItemsProject(folder + QStringLiteral("/later"), 2);
    QVERIFY(!later.isEmpty());

    ProgramSession &program = *m_program;
    QVERIFY(openProject(first));
    QVERIFY(askForExport(folder + QStringLiteral("/exported.png")));
    QVERIFY(pickItem(4));
    const QDateTime firstSaveStarted = indexSecondNow();
    QVERIFY(save(first, false, QStringLiteral("shown 4")));
    const QDateTime firstSaveEnded = indexSecondNow();
    QVERIFY2(savedThumbnail(first).isNull(), "the first save was not left owing its thumbnail");
    // The second save comes on a later second than the first, as the index tells them apart.
    BRELVO_TRY_VERIFY(indexSecondNow() > firstSaveEnded);
    QVERIFY(save(second, true, QStringLiteral("shown 4")));
    const QString lost = program.renderHoldLost(QStringLiteral("the saves were answered only once the export's render had ended"));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));

    program.releaseOutputRender();
    QVERIFY(program.waitForRenderIdle());
    for (const QString &file : {first, second}) {
        QString mismatch;
        QVERIFY2(TestLimits::waitFor([&] { return (mismatch = thumbnailMismatch(savedThumbnail(file), itemColour(4))).isEmpty(); }),
                 qPrintable(QFileInfo(file).fileName() + QStringLiteral(" holds ") + mismatch));
    }
    // The index is written in the order of the changes: once it lists the project opened next, the
    // thumbnails' writes are in it too.
    QVERIFY(openProject(later));
    QVERIFY2(TestLimits::waitFor([&] { return indexedOpening(m_home, later).isValid(); }),
             "the project opened next never reached the index");
    const QDateTime firstOpened = indexedOpening(m_home, first);
    QVERIFY2(firstOpened >= firstSaveStarted && firstOpened <= firstSaveEnded,
             qPrintable(QStringLiteral("the first file counts as opened at %1, its save took from %2 to %3")
                            .arg(firstOpened.toString(Qt::ISODate), firstSaveStarted.toString(Qt::ISODate),
                                 firstSaveEnded.toString(Qt::ISODate))));
    QCOMPARE(program.goHome(), QStringList());
    // Each look at the cards is a round trip to the program: the wait is measured by the clock.
    const QString cards = program.find(QStringLiteral("list-view"));
    const QStringList recentOrder{QStringLiteral("items"), QStringLiteral("recent-second"), QStringLiteral("items")};
    QStringList shownOrder;
    QVERIFY2(TestLimits::waitFor([&] { return (shownOrder = program.viewTexts(cards).mid(0, 3)) == recentOrder; }),
             qPrintable(QStringLiteral("the home page lists ") + shownOrder.join(QStringLiteral(", "))));
}

BRELVO_TEST_MAIN_WITH(QApplication, ThumbnailJourney)
#include "tst_thumbnailjourney.moc"
