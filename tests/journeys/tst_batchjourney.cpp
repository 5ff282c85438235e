// A batch export as a user runs it: two layers with several contents each, two outputs set up in
// the export tab, a whole run checked file by file, and a second run stopped under way.
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

namespace {

// Read when called: the paths they build on are another file's statics.
QString exportControls()
{
    return ProgramSession::exportTabPath + QStringLiteral("::exportControls");
}

QString exportProgress()
{
    return ProgramSession::exportTabPath + QStringLiteral("::exportProgress");
}

struct Content
{
    QString name;
    QColor colour;
};

const QStringList addedTexts{QStringLiteral("Spring"), QStringLiteral("Summer"), QStringLiteral("Autumn"), QStringLiteral("Winter")};
const QList<Content> images{{QStringLiteral("red"), QColor(200, 40, 40)},
                            {QStringLiteral("green"), QColor(40, 180, 60)},
                            {QStringLiteral("blue"), QColor(30, 60, 210)}};


// The files of the folder, by name.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The dominant channel of a flat area tells which of the three images it shows, whatever the profile.
int dominantChannel(const QColor &colour)
{
    const int values[] = {colour.red(), colour.green(), colour.blue()};
    return int(std::max_element(values, values + 3) - values);
}

// exiftool's view of every file in the folders: file name to its tags.
QMap<QString, QJsonObject> embeddedTags(const QStringList &folders)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j"), QStringLiteral("-ProfileDescription"),
                                                           QStringLiteral("-ImageWidth"), QStringLiteral("-ImageHeight")}
                                                   + folders);
    exiftool.waitForFinished(TestLimits::waitMs());
    QMap<QString, QJsonObject> tags;
    for (const QJsonValue &entry : QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array()) {
        const QJsonObject object = entry.toObject();
        tags.insert(QFileInfo(object.value(QStringLiteral("SourceFile")).toString()).fileName(), object);
    }
    return tags;
}

} // namespace

class BatchJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoOutputsOverTwoLayersThenAnInterruptedRun();

private:
    // The steps, each leaving the window where the next one starts.
    void buildLayers();
    void setUpOutputs();
    void checkWholeRun();
    void interruptSecondRun();

    QString countText() { return m_program->objectProperties(m_program->findPath(exportControls() + QStringLiteral("::exportCountLabel")))
                              .value(QStringLiteral("text")).toString(); }

    QString m_home;
    QString m_tiffFolder;
    QString m_pngFolder;
    QString m_imageLayer;
    QString m_textLayer;
    std::unique_ptr<ProgramSession> m_program;
};

void BatchJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(QStringLiteral("batch"));
    QVERIFY(!m_home.isEmpty());
    // Grain on each colour keeps the files from compressing to almost nothing, so that writing them
    // takes the time real photographs do.
    for (int index = 0; index < images.size(); ++index) {
        const Content &image = images.at(index);
        QVERIFY(journeyGrainyPicture(QSize(400, 300), image.colour, 7 + index)
                    .save(m_home + QLatin1Char('/') + image.name + QStringLiteral(".png")));
    }
    m_tiffFolder = m_home + QStringLiteral("/tiff");
    m_pngFolder = m_home + QStringLiteral("/png");
}

void BatchJourney::twoOutputsOverTwoLayersThenAnInterruptedRun()
{
    m_program.reset(new ProgramSession(m_home));
    QVERIFY2(m_program->start(), "the program did not start with its automation server");
    buildLayers();
    if (QTest::currentTestFailed())
        return;
    setUpOutputs();
    if (QTest::currentTestFailed())
        return;
    checkWholeRun();
    if (QTest::currentTestFailed())
        return;
    interruptSecondRun();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_program->click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(m_program->answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    QVERIFY(m_program->quit());
}

void BatchJourney::buildLayers()
{
    ProgramSession &program = *m_program;
    // A new project from the first image; a single image is no batch yet, so the export tab numbers
    // the files and does not let the pattern change.
    program.callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), m_home + QStringLiteral("/red.png")}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.clickTabToggle());
    const QString filename = program.findPath(ProgramSession::outputFieldPath(0, QStringLiteral("inputFilename")));
    BRELVO_TRY_VERIFY(!program.objectProperties(filename).value(QStringLiteral("enabled")).toBool());
    QCOMPARE(program.objectProperties(program.findIn(filename, QStringLiteral("selected-item"))).value(QStringLiteral("text")).toString(),
             QStringLiteral("Export number only"));
    QVERIFY(program.clickTabToggle());

    // The other two images join the image layer through the content panel's file dialog.
    const QString addContent = program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::header::addButton"));
    QVERIFY(program.clickObject(addContent));
    QVERIFY(program.answerFileDialog(QStringLiteral("\"%1/green.png\" \"%1/blue.png\"").arg(m_home)));
    QVERIFY(!program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentImageList::ContentImageItem-2"), journeyStepTimeoutMs).isEmpty());

    // A text layer above it, and four more texts typed into the rows the content panel adds for them.
    QVERIFY(program.click(QStringLiteral("edit-page__add-text-layer")));
    QVERIFY(!program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentTextList::ContentTextItem"), journeyStepTimeoutMs).isEmpty());
    for (int row = 1; row <= addedTexts.size(); ++row) {
        QVERIFY(program.clickObject(addContent));
        const QString editor = program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::contents::ContentTextList::ContentTextItem-%1::input_text").arg(row),
                                                journeyStepTimeoutMs);
        BRELVO_TRY_VERIFY(program.objectProperties(editor).value(QStringLiteral("visible")).toBool());
        QVERIFY(program.setObjectProperties(editor, {{QStringLiteral("plainText"), addedTexts.at(row - 1)}}));
    }

    // The layer list shows the text layer on top; the file names carry the names it shows.
    const QStringList layers = program.viewTexts(program.find(QStringLiteral("edit-page__layer-list")));
    QCOMPARE(layers.size(), 2);
    m_textLayer = layers.at(0);
    m_imageLayer = layers.at(1);
    QVERIFY(program.waitForRenderIdle());
}

void BatchJourney::setUpOutputs()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.clickTabToggle());
    BRELVO_TRY_COMPARE(countText(), QStringLiteral("15 images will be exported (15 items to 1 output format)"));
    // Two layers of several contents each: the pattern is the user's again.
    QVERIFY(program.objectProperties(program.findPath(ProgramSession::outputFieldPath(0, QStringLiteral("inputFilename")))).value(QStringLiteral("enabled")).toBool());

    // The project's first output becomes a TIFF in ROMM RGB, the added one a PNG in Adobe RGB.
    QVERIFY(program.chooseOutputOption(0, QStringLiteral("inputFormat"), QStringLiteral("TIFF")));
    QVERIFY(program.chooseOutputOption(0, QStringLiteral("inputEmbedColorProfile"), QStringLiteral("ROMM RGB")));
    QVERIFY(program.chooseOutputOption(0, QStringLiteral("inputFilename"), QStringLiteral("Layer name with Content number, Export number")));
    QVERIFY(program.setOutputFolder(0, m_tiffFolder));
    QVERIFY(program.clickObject(program.findPath(ProgramSession::outputPanelPath + QStringLiteral("::header::addButton"))));
    QVERIFY(!program.findPath(ProgramSession::outputFieldPath(1, QStringLiteral("inputFormat"))).isEmpty());
    QVERIFY(program.chooseOutputOption(1, QStringLiteral("inputFormat"), QStringLiteral("PNG")));
    QVERIFY(program.chooseOutputOption(1, QStringLiteral("inputEmbedColorProfile"), QStringLiteral("Adobe RGB (1998)")));
    QVERIFY(program.chooseOutputOption(1, QStringLiteral("inputFilename"), QStringLiteral("Layer name with Content name/number")));
    QVERIFY(program.setOutputFolder(1, m_pngFolder));
    BRELVO_TRY_COMPARE(countText(), QStringLiteral("30 images will be exported (15 items to 2 output formats)"));
}

void BatchJourney::checkWholeRun()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.startBatch());
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("BatchCompletedDialog"));
    const QStringList summary = program.modalTexts();
    QVERIFY2(summary.contains(QStringLiteral("30 of 30 items successfully exported to")), qPrintable(summary.join(QLatin1Char('|'))));
    // The summary names both folders, and no error.
    const QString locations = QStringLiteral("MainWindow::BatchCompletedDialog::contents::exportLocations::");
    QCOMPARE(program.objectProperties(program.findPath(locations + QStringLiteral("QLineEdit"))).value(QStringLiteral("text")).toString(),
             m_tiffFolder);
    QCOMPARE(program.objectProperties(program.findPath(locations + QStringLiteral("QLineEdit-1"))).value(QStringLiteral("text")).toString(),
             m_pngFolder);
    QCOMPARE(program.objectProperties(program.findPath(QStringLiteral("MainWindow::BatchCompletedDialog::contents::textarea_errors")))
                 .value(QStringLiteral("plainText")).toString(),
             QString());
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));

    // The combinations in the order of the run: the image layer, lowest in the list, changes fastest,
    // and every combination goes to the TIFF output first. Thirty jobs number with three digits;
    // content numbers take two (one digit for the count, plus one).
    QStringList expectedTiff;
    QStringList expectedPng;
    QMap<QString, int> pngImage;
    int sequence = 0;
    for (int text = 0; text <= addedTexts.size(); ++text) {
        const QString textPart = m_textLayer + QStringLiteral("0%1").arg(text);
        for (int image = 0; image < images.size(); ++image) {
            expectedTiff << QStringLiteral("%1-%2%3-%4.tiff")
                                .arg(++sequence, 3, 10, QLatin1Char('0'))
                                .arg(m_imageLayer, QStringLiteral("0%1").arg(image), textPart);
            expectedPng << QStringLiteral("%1-%2%3-%4.png")
                               .arg(++sequence, 3, 10, QLatin1Char('0'))
                               .arg(m_imageLayer, images.at(image).name, textPart);
            pngImage.insert(expectedPng.last(), image);
        }
    }
    expectedTiff.sort();
    expectedPng.sort();
    QCOMPARE(filesIn(m_tiffFolder), expectedTiff);
    QCOMPARE(filesIn(m_pngFolder), expectedPng);

    const QMap<QString, QJsonObject> tags = embeddedTags({m_tiffFolder, m_pngFolder});
    QCOMPARE(tags.size(), 30);
    for (auto entry = tags.constBegin(); entry != tags.constEnd(); ++entry) {
        const bool tiff = entry.key().endsWith(QStringLiteral(".tiff"));
        QCOMPARE(entry.value().value(QStringLiteral("ProfileDescription")).toString(),
                 tiff ? QStringLiteral("ROMM RGB") : QStringLiteral("Adobe RGB (1998)"));
        QCOMPARE(entry.value().value(QStringLiteral("ImageWidth")).toInt(), 400);
        QCOMPARE(entry.value().value(QStringLiteral("ImageHeight")).toInt(), 300);
    }
    // Each PNG shows the image its name gives, away from the text in the middle.
    for (auto entry = pngImage.constBegin(); entry != pngImage.constEnd(); ++entry) {
        const QImage png(m_pngFolder + QLatin1Char('/') + entry.key());
        QVERIFY2(!png.isNull(), qPrintable(entry.key()));
        QCOMPARE(dominantChannel(png.pixelColor(8, 8)), dominantChannel(images.at(entry.value()).colour));
    }
}

void BatchJourney::interruptSecondRun()
{
    ProgramSession &program = *m_program;
    // The first run's files move aside so that the second writes afresh into new folders.
    QVERIFY(QDir().rename(m_tiffFolder, m_home + QStringLiteral("/first-tiff")));
    QVERIFY(QDir().rename(m_pngFolder, m_home + QStringLiteral("/first-png")));

    // The second run writes larger files.
    for (int output : {0, 1}) {
        QVERIFY(program.chooseOutputOption(output, QStringLiteral("QWidget::inputSize"), QStringLiteral("Fit into letterbox")));
        QVERIFY(program.setOutputNumber(output, QStringLiteral("inputSizeWidth"), 2400));
        QVERIFY(program.setOutputNumber(output, QStringLiteral("inputSizeHeight"), 1800));
    }

    const QString bar = program.findPath(exportProgress() + QStringLiteral("::widget_2::exportProgressBar"));
    const QString stop = program.findPath(exportProgress() + QStringLiteral("::exportStopButton"));
    // The run's renders are kept back but for the first, so the run is under way when it is stopped
    // however fast the machine is.
    program.holdOutputs(30);
    QVERIFY(program.startBatch());
    // The bar still shows the last run until this one starts.
    BRELVO_TRY_VERIFY(program.objectProperties(program.findPath(exportProgress())).value(QStringLiteral("visible")).toBool());
    QVERIFY(program.waitForHeldOutputs(1));
    program.releaseOutputs(1);
    // Stopped once the first job is counted.
    BRELVO_TRY_VERIFY(program.objectProperties(bar).value(QStringLiteral("value")).toInt() >= 1);
    QVERIFY(program.clickObject(stop));
    program.releaseOutputs();

    // The window leaves the running state and shows the count again; a stopped run has no summary.
    BRELVO_TRY_VERIFY(program.objectProperties(program.findPath(exportControls())).value(QStringLiteral("visible")).toBool());
    QVERIFY(!program.objectProperties(program.findPath(exportProgress())).value(QStringLiteral("visible")).toBool());
    QCOMPARE(countText(), QStringLiteral("30 images will be exported (15 items to 2 output formats)"));
    // The bar keeps the count of jobs done when the stop took effect.
    const int stoppedAt = program.objectProperties(bar).value(QStringLiteral("value")).toInt();
    QVERIFY2(stoppedAt < 30, "the run ended before it could be stopped");

    // Exports already under way finish: the folders settle with no partly written file left in them
    // (a file is written under a ".part" name and renamed once whole).
    QStringList written;
    int unchanged = 0;
    BRELVO_TRY_VERIFY(([&] {
                          const QStringList now = filesIn(m_tiffFolder) + filesIn(m_pngFolder);
                          unchanged = now == written ? unchanged + 1 : 0;
                          written = now;
                          return unchanged >= 20 && !now.join(QLatin1Char('|')).contains(QStringLiteral(".part"));
                      }()));
    QVERIFY(program.handleQueuedEvents());
    QVERIFY(program.modalClassName(0).isEmpty());
    // Jobs still waiting for their turn never start: at most those the pool was running can add a file.
    QVERIFY2(written.size() >= stoppedAt && written.size() <= stoppedAt + QThread::idealThreadCount(),
             qPrintable(QStringLiteral("%1 files after a stop at %2: %3").arg(written.size()).arg(stoppedAt).arg(written.join(QLatin1Char('|')))));
    const QMap<QString, QJsonObject> tags = embeddedTags({m_tiffFolder, m_pngFolder});
    QCOMPARE(tags.size(), written.size());
    for (const QJsonObject &file : tags) {
        QCOMPARE(file.value(QStringLiteral("ImageWidth")).toInt(), 2400);
        QCOMPARE(file.value(QStringLiteral("ImageHeight")).toInt(), 1800);
    }
    for (const QString &name : filesIn(m_pngFolder))
        QVERIFY2(!QImage(m_pngFolder + QLatin1Char('/') + name).isNull(), qPrintable(name));
}

BRELVO_TEST_MAIN_WITH(QApplication, BatchJourney)
#include "tst_batchjourney.moc"
