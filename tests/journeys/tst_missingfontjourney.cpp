// A project from another machine: its text layer of three lines, its box following the text, names a
// family that is not installed here. Opened as a user opens it, who answers "Missing fonts" with OK, the
// canvas shows the whole text in the face standing in for the family, in the box the exported file, the
// print preview and the saved thumbnail show it in; and opening it changed nothing to save.
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TextLayer.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

const QSize canvasSize(640, 400);
const QColor canvasColour(20, 110, 60);
const QString layerName = QStringLiteral("Caption");
const QStringList lines{QStringLiteral("Hello"), QStringLiteral("World"), QStringLiteral("Third line")};
// Installed nowhere: the font configuration draws text set in it in the family it falls back to.
const QString absentFamily = QStringLiteral("Brelvo Absent Sans");
constexpr int fontSize = 60;

QString shownText()
{
    return lines.join(QLatin1Char('\n'));
}

// The face text set in the absent family is drawn in, at the layer's size in canvas pixels.
QFont standInFont()
{
    QFont font(absentFamily);
    font.setPixelSize(fontSize);
    return font;
}

QJsonObject savedText(const QJsonObject &document)
{
    return document.value(QStringLiteral("layers")).toArray().at(0).toObject().value(QStringLiteral("typeProperties")).toObject();
}

QSize savedBox(const QJsonObject &document)
{
    const QJsonObject size = savedText(document).value(QStringLiteral("size")).toObject();
    return QSize(size.value(QStringLiteral("width")).toInt(), size.value(QStringLiteral("height")).toInt());
}

// Saves into the folder a project of one text layer showing the three lines in "Arial" at 60, with Auto
// sizing and a PNG export format, and then names the absent family in its file in place of "Arial", as a
// machine that has that family would have saved it: the file keeps the box the text took in "Arial".
// Empty when it could not be written.
QString saveProjectFromAnotherMachine(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QStringLiteral("/caption.brelvo");
    {
        Project::Project project(canvasSize);
        project.setBackground(canvasColour);
        auto *layer = new Project::TextLayer(shownText(), QFont(QStringLiteral("Arial"), fontSize), &project);
        layer->setName(layerName);
        project.addLayer(layer, 0);
        project.setExportFormat(new Project::Export::FormatPNG);
        if (!Project::ProjectFile::save(project, path, {}))
            return QString();
    }
    QJsonObject document = journeySavedDocument(path);
    QJsonArray layers = document.value(QStringLiteral("layers")).toArray();
    QJsonObject layer = layers.at(0).toObject();
    QJsonObject text = layer.value(QStringLiteral("typeProperties")).toObject();
    if (text.value(QStringLiteral("fontFamily")).toString() != QLatin1String("Arial"))
        return QString();
    text.insert(QStringLiteral("fontFamily"), absentFamily);
    layer.insert(QStringLiteral("typeProperties"), text);
    layers.replace(0, layer);
    document.insert(QStringLiteral("layers"), layers);
    return journeyRewriteDocument(path, document) ? path : QString();
}

// Where a picture of the canvas shows the text.
JourneyInkOnCanvas inkOnCanvas(const QImage &picture)
{
    return journeyInkOnCanvas(picture, canvasColour, canvasSize);
}

} // namespace

class MissingFontJourney : public QObject
{
    Q_OBJECT

private slots:
    void openedShowsTheWholeTextInEveryPicture();

private:
    // Waits for "Missing fonts", checks that it names the family, and answers it with OK, then waits for
    // the canvas's render.
    void answerMissingFonts(ProgramSession &program);
    // Fails the test when the picture does not show the text where the reference does; saves the picture
    // in the home under the name first.
    void checkShowsAsExported(const QImage &picture, const JourneyInkOnCanvas &exported, const QString &what, const QString &home);
};

void MissingFontJourney::answerMissingFonts(ProgramSession &program)
{
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("MissingFontsDialog"));
    const QString dialog = program.findPath(QStringLiteral("MainWindow::MissingFontsDialog"));
    const auto named = [](const QString &name) {
        return [name](const QString &path, const QJsonObject &) { return path.endsWith(QStringLiteral("::") + name); };
    };
    const QString list = program.findChildPath(dialog, named(QStringLiteral("missingFontList")));
    QCOMPARE(program.viewTexts(list), QStringList{QStringLiteral("%1 (used on %2)").arg(absentFamily, layerName)});
    QVERIFY(program.clickObject(program.findChildPath(dialog, named(QStringLiteral("inputOk")))));
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
    QCOMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
}

void MissingFontJourney::checkShowsAsExported(const QImage &picture, const JourneyInkOnCanvas &exported, const QString &what,
                                              const QString &home)
{
    const JourneyInkOnCanvas shown = inkOnCanvas(picture);
    if (shown.near(exported))
        return;
    const QString file = home + QStringLiteral("/%1.png").arg(QString(what).replace(QLatin1Char(' '), QLatin1Char('-')));
    picture.save(file);
    QFAIL(qPrintable(QStringLiteral("%1 shows %2, the exported file %3 (the picture is %4)")
                         .arg(what, shown.describe(), exported.describe(), file)));
}

// The project is opened and "Missing fonts" answered with OK. The canvas's first picture shows the three
// lines as Ctrl+E exports them: whole, in the box they take in the face standing in. So do the print
// preview and, once the project is opened again and saved as another file, its thumbnail, and the file
// keeps the family and the box of the text drawn.
void MissingFontJourney::openedShowsTheWholeTextInEveryPicture()
{
    const QString home = ProgramSession::freshHome(QStringLiteral("missing-font"));
    QVERIFY(!home.isEmpty());
    const QString path = saveProjectFromAnotherMachine(home + QStringLiteral("/project"));
    QVERIFY(!path.isEmpty());
    const QFontMetrics standIn(standInFont());
    const QSize standInBox = standIn.size(0, shownText());
    const QSize stored = savedBox(journeySavedDocument(path));
    QVERIFY2(stored != standInBox,
             qPrintable(QStringLiteral("the face standing in for the family, %1, takes the box the text took in Arial: "
                                       "these fonts cannot tell the boxes apart")
                            .arg(QFontInfo(standInFont()).family())));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    answerMissingFonts(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program.handleQueuedEvents());
    const QImage firstShown = program.grab(ProgramSession::canvasPath);

    const QString exportedPath = home + QStringLiteral("/caption.png");
    QVERIFY(program.exportKeyOpensFileDialog());
    QVERIFY(program.answerFileDialog(exportedPath));
    BRELVO_TRY_VERIFY(QFile::exists(exportedPath) && program.waitForRenderIdle());
    const JourneyInkOnCanvas exported = inkOnCanvas(QImage(exportedPath));
    // The exported file holds all three lines whole: as wide as the widest line and as tall as three
    // lines but for the last one's descent (none of the lines has a descender) and the first one's space
    // above its ascenders, measured with the face standing in.
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, standIn.horizontalAdvance(line));
    QVERIFY2(!exported.isEmpty() && exported.box.width() >= widest - fontSize / 4 && exported.box.width() <= widest
                 && exported.box.height() >= 2 * standIn.height() + standIn.capHeight() - 4
                 && exported.box.height() <= 3 * standIn.height(),
             qPrintable(QStringLiteral("the exported file shows %1, where three lines of %2 by %3 pixels each are to be whole")
                            .arg(exported.describe()).arg(widest).arg(standIn.height())));

    checkShowsAsExported(firstShown, exported, QStringLiteral("the canvas"), home);
    if (QTest::currentTestFailed())
        return;

    // The print settings show the page with the canvas rendered for print.
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+P")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("PrintSettingsDialog"));
    QImage preview;
    if (!TestLimits::waitFor([&] { return inkOnCanvas(preview = program.grabActiveWindow()).near(exported); })) {
        checkShowsAsExported(preview, exported, QStringLiteral("the print preview"), home);
        return;
    }
    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::PrintSettingsDialog::footer::btn_close2"))));
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());

    // Opening left nothing to save: Home asks nothing.
    const QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QStringLiteral(" / "))));

    // Opened again from its card and saved as another file.
    QVERIFY(program.openProjectCard(0));
    answerMissingFonts(program);
    if (QTest::currentTestFailed())
        return;
    const QString saved = home + QStringLiteral("/project/caption-saved.brelvo");
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(program.answerFileDialog(saved));
    // Each look into the archive runs a process: the wait is measured by the clock.
    BRELVO_TRY_VERIFY(!journeyArchiveEntry(saved, QStringLiteral("thumb.png")).isEmpty());
    checkShowsAsExported(QImage::fromData(journeyArchiveEntry(saved, QStringLiteral("thumb.png"))), exported,
                         QStringLiteral("the saved thumbnail"), home);
    if (QTest::currentTestFailed())
        return;
    const QJsonObject document = journeySavedDocument(saved);
    QCOMPARE(savedText(document).value(QStringLiteral("fontFamily")).toString(), absentFamily);
    QCOMPARE(savedBox(document), standInBox);
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, MissingFontJourney)
#include "tst_missingfontjourney.moc"
