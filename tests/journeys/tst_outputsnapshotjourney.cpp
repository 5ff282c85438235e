// Exports and batches write what was asked for when they were started, and never the user's document:
// what the user changes or undoes while one runs stays the user's, and applies to the next one. The
// program keeps each export's or batch's results back until the journey lets them go, so the steps in
// between always happen while it runs.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/export/FormatJPEG.h"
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
#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

// The kind of image file by its first bytes: "PNG", "JPEG", "TIFF", or empty.
QString fileKind(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(8);
    if (head.startsWith("\x89PNG"))
        return QStringLiteral("PNG");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("JPEG");
    if (head.startsWith("II*") || head.startsWith("MM\0*"))
        return QStringLiteral("TIFF");
    return QString();
}

QString flatPicture(const QString &path, const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path) ? path : QString();
}

// More items than the program renders at once, so that a batch over them has jobs still to start
// after its first three files.
int batchItemCount()
{
    return qMax(10, QThread::idealThreadCount() + 4);
}

// The files written whole in the folder: a file is written under a ".part" name and renamed once whole.
int wholeFiles(const QString &folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return int(std::count_if(files.cbegin(), files.cend(), [](const QString &name) { return !name.endsWith(QLatin1String(".part")); }));
}

QColor itemColour(int item)
{
    return QColor::fromHsv(item * 300 / batchItemCount(), 220, 230);
}

// Saves a 200 x 300 project into the folder, made when missing: an image layer of flat pictures in the items' colours,
// showing the first, under a hidden white solid layer when asked, and as its one output a file of the
// format in the folder "batch" (named by the pattern, the canvas's size). Empty when it could not be written.
QString saveVariationsProject(const QString &folder, Project::Export::Format *format, bool hiddenCover,
                              const QString &pattern = QStringLiteral("{sequence}"))
{
    if (!QDir().mkpath(folder))
        return QString();
    Project::Project project(QSize(200, 300));
    const auto assets = project.assetManager().lock();
    auto *variations = new Project::ImageLayer(&project);
    for (int item = 0; item < batchItemCount(); ++item) {
        const QString picture = flatPicture(folder + QStringLiteral("/item%1.png").arg(item), QSize(200, 300), itemColour(item));
        if (picture.isEmpty())
            return QString();
        variations->addItem(assets->assetForFile(picture));
    }
    variations->setCurrentIndex(0);
    project.addLayer(variations, 0);
    if (hiddenCover) {
        // Not an image layer: those take part in a batch whatever their visibility.
        auto *cover = new Project::SolidLayer(&project);
        cover->setColor(Qt::white);
        cover->setVisible(false);
        project.addLayer(cover, 0);
    }
    journeyUseOneBatchOutput(project, format, folder, pattern);
    const QString path = folder + QStringLiteral("/variations.brelvo");
    return Project::ProjectFile::save(project, path, {}) ? path : QString();
}

// The mean difference of two pictures of one size, over every channel of every pixel.
double meanDifference(const QImage &first, const QImage &second)
{
    if (first.size() != second.size() || first.isNull())
        return 255.0;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return double(sum) / (3.0 * a.width() * a.height());
}

} // namespace

class OutputSnapshotJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    OutputSnapshotJourney()
        : SharedProgramJourney(QStringLiteral("snapshots"))
    {
    }

private slots:
    void layerDeletedDuringABatchComesBackAsItWas();
    void itemTakenOutDuringABatchIsStillWritten();
    void canvasUndoneDuringABatchReachesNoFile();
    void batchWritesTheOutputsOfItsStart();
    void exportWritesTheSettingsOfItsRequest();
    void saveAsDuringABatchTakesTheCanvasForItsThumbnail();

private:
    // Opens the project file in the program and waits for its canvas.
    bool openProject(const QString &path);
    // Lets the results kept back go one by one until the folder holds that many whole files.
    bool letFilesThrough(const QString &folder, int count);
};

bool OutputSnapshotJourney::openProject(const QString &path)
{
    m_program->callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    return TestLimits::waitFor([this] { return m_program->currentPage() == 1; })
           && m_program->waitForRenderIdle();
}

bool OutputSnapshotJourney::letFilesThrough(const QString &folder, int count)
{
    for (int written = 1; written <= count; ++written) {
        if (!m_program->waitForHeldOutputs(1))
            return false;
        m_program->releaseOutputs(1);
        if (!TestLimits::waitFor([&] { return wholeFiles(folder) >= written; }))
            return false;
    }
    return true;
}

// A saved project whose image layer shows the first of its items, under a hidden layer. A batch over
// the items runs; once its first three files are written the image layer is deleted, while jobs are
// still to start, and Ctrl+Z after the run brings it back as the user had it: the canvas shows what it
// showed before the batch, and a save keeps the user's states. Each file shows its own item.
void OutputSnapshotJourney::layerDeletedDuringABatchComesBackAsItWas()
{
    const int itemCount = batchItemCount();
    const QString batchFolder = m_home + QStringLiteral("/deleted/batch");
    const QString saved = saveVariationsProject(m_home + QStringLiteral("/deleted"), new Project::Export::FormatPNG, true);
    QVERIFY(!saved.isEmpty());
    const QStringList userStates = journeyLayerStates(journeySavedDocument(saved));
    QCOMPARE(userStates, (QStringList{QStringLiteral("shown 0"), QStringLiteral("hidden -")}));

    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    const QImage before = program.grab(ProgramSession::canvasPath);

    QVERIFY(program.clickTabToggle());
    program.holdOutputs(itemCount);
    QVERIFY(program.startBatch());
    QVERIFY(letFilesThrough(batchFolder, 3));
    // The image layer is the list's second row, under the hidden one.
    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 1));
    QVERIFY(program.pressKeys(QStringLiteral("Delete")));
    BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
    program.releaseOutputs();
    QVERIFY(program.closeBatchSummary());

    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(journeyLayerStates(program.documentJson()), userStates);
    QVERIFY(program.clickTabToggle());
    QVERIFY(program.waitForRenderIdle());
    const double difference = meanDifference(program.grab(ProgramSession::canvasPath), before);
    QVERIFY2(difference < 2.0, qPrintable(QStringLiteral("the canvas differs by %1 levels from before the batch").arg(difference)));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
    BRELVO_TRY_COMPARE(journeyLayerStates(journeySavedDocument(saved)), userStates);

    const QStringList files = QDir(batchFolder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), itemCount);
    for (int item = 0; item < itemCount; ++item) {
        const QColor shown = journeyMiddleColour(QImage(batchFolder + QLatin1Char('/') + files.at(item)));
        QVERIFY2(journeyColoursNear(shown, itemColour(item), 8),
                 qPrintable(QStringLiteral("%1 shows %2, not item %3's %4").arg(files.at(item), shown.name()).arg(item).arg(itemColour(item).name())));
    }
}

// A layer of pictures in the items' colours, and one more added through the contents panel, the last
// edit. A batch over them starts, and once its first two files are written Ctrl+Z takes the added item
// out: the last job still writes that item, named for it.
void OutputSnapshotJourney::itemTakenOutDuringABatchIsStillWritten()
{
    const int savedItems = batchItemCount();
    const int itemCount = savedItems + 1;
    const QString folder = m_home + QStringLiteral("/taken-out");
    const QString batchFolder = folder + QStringLiteral("/batch");
    const QString saved = saveVariationsProject(folder, new Project::Export::FormatPNG, false, QStringLiteral("{sequence}-{content.number}"));
    QVERIFY(!saved.isEmpty());
    const QColor addedColour(40, 40, 40);
    const QString added = flatPicture(folder + QStringLiteral("/added.png"), QSize(200, 300), addedColour);
    QVERIFY(!added.isEmpty());

    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    QVERIFY(program.clickViewItem(QStringLiteral("edit-page__layer-list"), 0));
    const auto items = [&program] {
        return program.documentJson().value(QStringLiteral("layers")).toArray().first().toObject()
            .value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("items")).toArray().size();
    };
    QVERIFY(program.clickObject(program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::header::addButton"))));
    QVERIFY(program.answerFileDialog(added));
    BRELVO_TRY_COMPARE(items(), itemCount);
    QVERIFY(program.waitForRenderIdle());

    QVERIFY(program.clickTabToggle());
    program.holdOutputs(itemCount);
    QVERIFY(program.startBatch());
    QVERIFY(letFilesThrough(batchFolder, 2));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(items(), savedItems);
    program.releaseOutputs();
    QVERIFY(program.closeBatchSummary());

    // Numbers as wide as the run's and the layer's counts ask, of the item each job showed.
    const int width = QString::number(itemCount).size() + 1;
    const auto padded = [width](int value) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); };
    QStringList expected;
    for (int item = 0; item < itemCount; ++item)
        expected << padded(item + 1) + QLatin1Char('-') + padded(item) + QStringLiteral(".png");
    QCOMPARE(QDir(batchFolder).entryList(QDir::Files, QDir::Name), expected);
    for (int item = 0; item < itemCount; ++item) {
        const QColor wanted = item < savedItems ? itemColour(item) : addedColour;
        const QColor shown = journeyMiddleColour(QImage(batchFolder + QLatin1Char('/') + expected.at(item)));
        QVERIFY2(journeyColoursNear(shown, wanted, 8),
                 qPrintable(QStringLiteral("%1 shows %2, not item %3's %4").arg(expected.at(item), shown.name()).arg(item).arg(wanted.name())));
    }
}

// The canvas is made twice as large in the canvas settings, the last edit, and a batch over the items
// starts; once its first file is written Ctrl+Z takes the size back: every file has the size of the start.
void OutputSnapshotJourney::canvasUndoneDuringABatchReachesNoFile()
{
    const int itemCount = batchItemCount();
    const QString batchFolder = m_home + QStringLiteral("/canvas/batch");
    const QString saved = saveVariationsProject(m_home + QStringLiteral("/canvas"), new Project::Export::FormatPNG, false);
    QVERIFY(!saved.isEmpty());

    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    const auto canvasWidth = [&program] {
        return program.documentJson().value(QStringLiteral("canvas")).toObject().value(QStringLiteral("width")).toInt();
    };
    QVERIFY(program.click(QStringLiteral("edit-page__canvas-settings__open")));
    QCOMPARE(program.modalClassName(journeyStepTimeoutMs), QStringLiteral("CanvasSettingsDialog"));
    // The width typed over, as a user does: Tab from the template to it, its number selected and replaced,
    // Tab on; the locked ratio makes the height follow.
    BRELVO_TRY_VERIFY(program.focusedPath().contains(QLatin1String("CanvasSettingsDialog")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));
    BRELVO_TRY_VERIFY(program.focusedPath().endsWith(QLatin1String("sizeWidth::ScrollBlockedQSpinBox")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Ctrl+A")));
    QVERIFY(program.typeText(program.focusedWidget(), QStringLiteral("400")));
    QVERIFY(program.pressKeysInFocus(QStringLiteral("Tab")));
    QVERIFY(program.click(QStringLiteral("canvas-settings__apply")));
    BRELVO_TRY_COMPARE(canvasWidth(), 400);
    QCOMPARE(program.documentJson().value(QStringLiteral("canvas")).toObject().value(QStringLiteral("height")).toInt(), 600);
    QVERIFY(program.waitForRenderIdle());

    QVERIFY(program.clickTabToggle());
    program.holdOutputs(itemCount);
    QVERIFY(program.startBatch());
    QVERIFY(letFilesThrough(batchFolder, 1));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(canvasWidth(), 200);
    program.releaseOutputs();
    QVERIFY(program.closeBatchSummary());

    const QStringList files = QDir(batchFolder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), itemCount);
    for (const QString &name : files)
        QCOMPARE(QImage(batchFolder + QLatin1Char('/') + name).size(), QSize(400, 600));
}

// The output's folder, format, size mode and size (the size last) are changed in the export tab and the
// batch is started; once two files are written one Ctrl+Z takes the size back, and more take back the
// rest, the folder last, while the run goes on: every file has the name, kind, size and folder of the
// start, and the summary names the folder the files went to.
void OutputSnapshotJourney::batchWritesTheOutputsOfItsStart()
{
    const int itemCount = batchItemCount();
    const QString batchFolder = m_home + QStringLiteral("/outputs/chosen");
    const QString saved = saveVariationsProject(m_home + QStringLiteral("/outputs"), new Project::Export::FormatJPEG, false);
    QVERIFY(!saved.isEmpty());

    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    QVERIFY(program.clickTabToggle());
    const auto firstOutput = [&program] {
        return program.documentJson().value(QStringLiteral("batch")).toObject().value(QStringLiteral("outputs")).toArray().first().toObject();
    };
    const auto outputFolder = [&firstOutput] {
        return firstOutput().value(QStringLiteral("destination")).toObject().value(QStringLiteral("directory")).toString();
    };
    const QString savedFolder = outputFolder();
    QVERIFY(savedFolder.endsWith(QLatin1String("/outputs/batch")));
    QVERIFY(program.setOutputFolder(0, batchFolder));
    BRELVO_TRY_COMPARE(outputFolder(), batchFolder);
    QVERIFY(program.chooseOutputOption(0, QStringLiteral("inputFormat"), QStringLiteral("PNG")));
    QVERIFY(program.chooseOutputOption(0, QStringLiteral("QWidget::inputSize"), QStringLiteral("Custom size with relayout")));
    QVERIFY(program.setOutputNumber(0, QStringLiteral("inputSizeWidth"), 120));
    QVERIFY(program.setOutputNumber(0, QStringLiteral("inputSizeHeight"), 180));
    BRELVO_TRY_COMPARE(firstOutput().value(QStringLiteral("height")).toInt(), 180);

    program.holdOutputs(itemCount);
    QVERIFY(program.startBatch());
    QVERIFY(letFilesThrough(batchFolder, 2));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(firstOutput().value(QStringLiteral("height")).toInt(), 300);
    for (int step = 0; step < 4; ++step)
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(outputFolder(), savedFolder);
    QCOMPARE(firstOutput().value(QStringLiteral("format")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("Jpeg"));
    QCOMPARE(firstOutput().value(QStringLiteral("sizeMode")).toString(), QStringLiteral("MatchCanvas"));
    program.releaseOutputs();

    // The summary lists the folder the files went to, whatever the output says now.
    BRELVO_TRY_COMPARE(program.modalClassName(100), QStringLiteral("BatchCompletedDialog"));
    const QString listed = program.findChildPath(QString(), [](const QString &path, const QJsonObject &) {
        return path.contains(QLatin1String("BatchCompletedDialog")) && path.contains(QLatin1String("exportLocations::"))
               && path.endsWith(QLatin1String("QLineEdit"));
    });
    QVERIFY(!listed.isEmpty());
    QCOMPARE(program.objectProperties(listed).value(QStringLiteral("text")).toString(), batchFolder);
    QVERIFY(program.closeBatchSummary());

    QVERIFY(!QDir(savedFolder).exists() || QDir(savedFolder).entryList(QDir::Files).isEmpty());
    const QStringList files = QDir(batchFolder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), itemCount);
    for (const QString &name : files) {
        const QString path = batchFolder + QLatin1Char('/') + name;
        QVERIFY2(name.endsWith(QLatin1String(".png")), qPrintable(name));
        QVERIFY2(fileKind(path) == QLatin1String("PNG"), qPrintable(name + QStringLiteral(" holds ") + fileKind(path)));
        QCOMPARE(QImage(path).size(), QSize(120, 180));
    }
}

// The export settings say PNG when Ctrl+E is pressed; Ctrl+Z at once, back to JPEG, leaves that export a
// PNG. Then Ctrl+E again, and a change to TIFF while the canvas renders: that export is a JPEG, and the
// change applies to the next one.
void OutputSnapshotJourney::exportWritesTheSettingsOfItsRequest()
{
    const QString folder = m_home + QStringLiteral("/export");
    const QString saved = folder + QStringLiteral("/export.brelvo");
    QVERIFY(QDir().mkpath(folder));
    {
        Project::Project project(QSize(200, 300));
        const auto assets = project.assetManager().lock();
        project.addLayer(new Project::ImageLayer(assets->assetForFile(flatPicture(folder + QStringLiteral("/photo.png"), QSize(200, 300),
                                                                                  QColor(230, 140, 40))),
                                                 &project),
                         0);
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }
    ProgramSession &program = *m_program;
    QVERIFY(openProject(saved));
    QVERIFY(program.chooseExportSettings(QStringLiteral("JPEG")));
    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG")));
    const auto exportKind = [&program] {
        return program.documentJson().value(QStringLiteral("exportFormat")).toObject().value(QStringLiteral("type")).toString();
    };
    QCOMPARE(exportKind(), QStringLiteral("Png"));

    // Ctrl+E to the path and, while the export's result is kept back, the change; then its file.
    const auto exportChangingMeanwhile = [&program](const QString &path, const std::function<bool()> &change) {
        program.holdOutputs(1);
        if (!program.exportKeyOpensFileDialog() || !program.answerFileDialog(path) || !program.waitForHeldOutputs(1) || !change())
            return false;
        program.releaseOutputs();
        return TestLimits::waitFor([&path] { return QFile::exists(path); });
    };
    const QString undone = folder + QStringLiteral("/undone.png");
    QVERIFY(exportChangingMeanwhile(undone, [&] {
        return program.pressKeys(QStringLiteral("Ctrl+Z"))
               && TestLimits::waitFor([&] { return exportKind() == QLatin1String("Jpeg"); });
    }));
    QCOMPARE(fileKind(undone), QStringLiteral("PNG"));

    const QString changed = folder + QStringLiteral("/changed.jpg");
    QVERIFY(exportChangingMeanwhile(changed, [&program] { return program.chooseExportSettings(QStringLiteral("TIFF")); }));
    QCOMPARE(fileKind(changed), QStringLiteral("JPEG"));

    // The change applies to the next export.
    const QString next = folder + QStringLiteral("/next.tiff");
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(next));
    BRELVO_TRY_VERIFY(QFile::exists(next));
    QCOMPARE(fileKind(next), QStringLiteral("TIFF"));
    QVERIFY(program.waitForRenderIdle());
}

// A new project, never saved, is saved under a name while its batch runs: the file's thumbnail shows
// the canvas.
void OutputSnapshotJourney::saveAsDuringABatchTakesTheCanvasForItsThumbnail()
{
    const QColor orange(230, 140, 40);
    const QString folder = m_home + QStringLiteral("/thumbnail");
    QVERIFY(QDir().mkpath(folder));
    const QString photo = flatPicture(folder + QStringLiteral("/photo.png"), QSize(900, 600), orange);
    const QString saved = folder + QStringLiteral("/first-save.brelvo");
    ProgramSession &program = *m_program;
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    // The home page, or first the question about the changes of the cases before.
    BRELVO_TRY_VERIFY(program.currentPage() == 0 || program.modalClassName(100) == QLatin1String("MessageDialog"));
    if (program.currentPage() != 0)
        QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.importImageKeepingCanvas(photo));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.clickTabToggle());
    QVERIFY(program.chooseOutputOption(0, QStringLiteral("inputFormat"), QStringLiteral("PNG")));
    QVERIFY(program.setOutputFolder(0, folder + QStringLiteral("/batch")));

    program.holdOutputs(1);
    QVERIFY(program.startBatch());
    QVERIFY(program.waitForHeldOutputs(1));
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(program.answerFileDialog(saved));
    BRELVO_TRY_VERIFY(QFile::exists(saved));
    const QImage thumbnail = QImage::fromData(journeyArchiveEntry(saved, QStringLiteral("thumb.png")));
    QVERIFY2(!thumbnail.isNull(), "the project file was saved without its thumbnail");
    QVERIFY2(journeyColoursNear(journeyMiddleColour(thumbnail), orange, 12), qPrintable(journeyMiddleColour(thumbnail).name()));
    program.releaseOutputs();
    QVERIFY(program.closeBatchSummary());
}

BRELVO_TEST_MAIN_WITH(QApplication, OutputSnapshotJourney)
#include "tst_outputsnapshotjourney.moc"
