// The holds an automation client puts on exports and prints stop the program no longer than a client may ask: a
// render or a result is kept a minute at most, whatever limit was asked for, and opening another project,
// closing the project or the window, or quitting lets go of every hold at once. The window answers at
// once, the output that was held writes its file, and the next export is held no more.
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyArchive.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <memory>

namespace {

// Far longer than any journey waits: only a bound of the program's own ends such a hold in time.
constexpr int askedHoldMs = 10 * 60000;
constexpr int longestHoldMs = 60000;

// A saved project whose canvas is one solid colour, with PNG as its export format; empty when it could
// not be written.
QString saveSolidProject(const QString &path, const QSize &canvas, const QColor &colour)
{
    Project::Project project(canvas);
    auto *solid = new Project::SolidLayer(&project);
    solid->setColor(colour);
    project.addLayer(solid, 0);
    project.setExportFormat(new Project::Export::FormatPNG);
    return Project::ProjectFile::save(project, path, {}) ? path : QString();
}

} // namespace

class HoldsJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void holdsEndWithTheProjectOrTheProgram_data();
    void holdsEndWithTheProjectOrTheProgram();
    void resultKeptBackIsLetGoByLeavingTheProject_data();
    void resultKeptBackIsLetGoByLeavingTheProject();
    void projectRenderHoldEndsWithTheProjectOrTheProgram_data();
    void projectRenderHoldEndsWithTheProjectOrTheProgram();

private:
    // Whether the window answers and keeps nothing: no render kept running, no result kept back.
    bool answersHoldingNothing();
    // Waits until the window shows the project of that canvas size, as its document holds it.
    bool showsCanvasOfSize(const QSize &size);
    // Waits for the export's file at the path, which must show the colour at the size.
    void checkExportWritten(const QString &path, const QColor &colour, const QSize &size);

    QString m_home;
    std::unique_ptr<ProgramSession> m_program;
};

void HoldsJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(QStringLiteral("holds"));
    QVERIFY(!m_home.isEmpty());
}

void HoldsJourney::cleanup()
{
    // A case that failed with something held lets it go, so the program can end.
    if (m_program && m_program->process().state() == QProcess::Running)
        m_program->releaseAllAndQuit();
    m_program.reset();
}

bool HoldsJourney::answersHoldingNothing()
{
    const QJsonObject render = m_program->callFunction(QStringLiteral("held_output_render"));
    const QJsonObject projectRender = m_program->callFunction(QStringLiteral("held_project_render"));
    const QJsonObject results = m_program->callFunction(QStringLiteral("held_outputs"));
    if (!render.contains(QStringLiteral("held")) || !projectRender.contains(QStringLiteral("held"))
        || !results.contains(QStringLiteral("held"))) {
        qWarning() << "no answer:" << m_program->client().lastError();
        return false;
    }
    return !render.value(QStringLiteral("held")).toBool() && !projectRender.value(QStringLiteral("held")).toBool()
           && results.value(QStringLiteral("held")).toInt() == 0;
}

bool HoldsJourney::showsCanvasOfSize(const QSize &size)
{
    return TestLimits::waitFor([&] {
        const QJsonObject canvas = m_program->documentJson().value(QStringLiteral("canvas")).toObject();
        return QSize(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt()) == size;
    });
}

void HoldsJourney::checkExportWritten(const QString &path, const QColor &colour, const QSize &size)
{
    QVERIFY2(TestLimits::waitFor([&path] { return QFile::exists(path); }),
             qPrintable(QStringLiteral("%1 was not written").arg(path)));
    QVERIFY(m_program->waitForRenderIdle());
    const QImage image(path);
    QCOMPARE(image.size(), size);
    QVERIFY2(journeyColoursNear(journeyMiddleColour(image), colour, 3), qPrintable(journeyMiddleColour(image).name()));
}

void HoldsJourney::holdsEndWithTheProjectOrTheProgram_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("ending");
    // An export kept running, or its result kept back, while another project opens; the program quits
    // with an export kept running.
    QTest::newRow("render kept, another project opened") << QStringLiteral("render") << QStringLiteral("open");
    QTest::newRow("result kept, another project opened") << QStringLiteral("result") << QStringLiteral("open");
    QTest::newRow("render kept, program quit") << QStringLiteral("render") << QStringLiteral("quit");
    // A close is refused while an export runs: the hold is asked for, the project closed and another
    // opened, whose export no hold reaches.
    QTest::newRow("render hold asked, project closed") << QStringLiteral("render") << QStringLiteral("close");
    QTest::newRow("result hold asked, project closed") << QStringLiteral("result") << QStringLiteral("close");
}

void HoldsJourney::holdsEndWithTheProjectOrTheProgram()
{
    QFETCH(QString, hold);
    QFETCH(QString, ending);
    const QString folder = m_home + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QSize firstCanvas(120, 80);
    const QSize secondCanvas(90, 150);
    const QColor firstColour(200, 60, 30);
    const QColor secondColour(40, 90, 210);
    const QString first = saveSolidProject(folder + QStringLiteral("/first.brelvo"), firstCanvas, firstColour);
    const QString second = saveSolidProject(folder + QStringLiteral("/second.brelvo"), secondCanvas, secondColour);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString firstExport = folder + QStringLiteral("/first.png");
    const QString secondExport = folder + QStringLiteral("/second.png");

    m_program.reset(new ProgramSession(folder + QStringLiteral("/home")));
    ProgramSession &program = *m_program;
    // The program's log tells what the quit gives up.
    if (ending == QLatin1String("quit"))
        QVERIFY(program.logEverything());
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), first}});
    QVERIFY(showsCanvasOfSize(firstCanvas));
    QVERIFY(program.waitForRenderIdle());

    // Ten minutes asked for: the limit that applies is checked once the hold has ended.
    int appliedLimitMs = -1;
    if (hold == QLatin1String("render"))
        appliedLimitMs = program.holdOutputRender(askedHoldMs);
    else
        appliedLimitMs = program.holdOutputs(1, askedHoldMs);
    if (ending != QLatin1String("close")) {
        program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), firstExport}});
        if (hold == QLatin1String("render"))
            QVERIFY(program.waitForHeldOutputRender());
        else
            QVERIFY(program.waitForHeldOutputs(1));
        QVERIFY(!QFile::exists(firstExport));
    }

    if (ending == QLatin1String("quit")) {
        // A layer added and saved while the canvas waits behind the export: the file owes its thumbnail.
        QVERIFY(program.click(QStringLiteral("edit-page__add-solid-layer")));
        BRELVO_TRY_COMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 2);
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+S")));
        BRELVO_TRY_COMPARE(journeySavedDocument(first).value(QStringLiteral("layers")).toArray().size(), 2);
        QVERIFY2(program.quit(), "the program did not end while an export was kept running");
        // The thumbnail the quit gives up is told of as a close tells of it.
        const QString log = program.log();
        QVERIFY2(log.contains(QStringLiteral("The project is set aside before its picture was drawn:\" \"%1\" \"keeps no thumbnail").arg(first)),
                 qPrintable(log.right(4000)));
        m_program.reset();
        QCOMPARE(appliedLimitMs, longestHoldMs);
        return;
    }
    if (ending == QLatin1String("close")) {
        QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
        BRELVO_TRY_COMPARE(program.currentPage(), 0);
    }
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), second}});
    QVERIFY2(showsCanvasOfSize(secondCanvas), "the window did not show the other project");
    QVERIFY2(answersHoldingNothing(), "a hold outlasted the project it was asked in");
    if (ending == QLatin1String("open")) {
        checkExportWritten(firstExport, firstColour, firstCanvas);
        if (QTest::currentTestFailed())
            return;
    }

    // The next export, of the project now open, is held by nothing.
    program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), secondExport}});
    checkExportWritten(secondExport, secondColour, secondCanvas);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(answersHoldingNothing());
    QCOMPARE(appliedLimitMs, longestHoldMs);
    QVERIFY(program.quit());
    m_program.reset();
}

void HoldsJourney::resultKeptBackIsLetGoByLeavingTheProject_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("leaving");
    for (const char *output : {"export", "print"}) {
        QTest::addRow("%s, home button", output) << QString::fromLatin1(output) << QStringLiteral("home");
        QTest::addRow("%s, Open", output) << QString::fromLatin1(output) << QStringLiteral("open");
        QTest::addRow("%s, window closed", output) << QString::fromLatin1(output) << QStringLiteral("window");
        QTest::addRow("%s, Quit", output) << QString::fromLatin1(output) << QStringLiteral("quit");
    }
}

// An export's or a print's result is kept back by a hold nobody lets go. The user leaves the project: the
// hold ends at once and the result lands before the leaving asks whether an output runs. A print's
// settings then come up first and the user leaves once they are closed, asked nothing more; an export
// writes its file, and the user leaves once it is written, answered "Please wait" at most while the file
// was still being written.
void HoldsJourney::resultKeptBackIsLetGoByLeavingTheProject()
{
    QFETCH(QString, output);
    QFETCH(QString, leaving);
    const bool print = output == QLatin1String("print");
    // The Print button refuses without a printer: only a real queue lets a print's render start.
    if (print && !PrintedPdfs::queueExists())
        QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
              "'source tools/common.sh; ensure_print_queue' first.");
    const QString folder = m_home + QStringLiteral("/leaving-") + output + QLatin1Char('-') + leaving;
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QSize firstCanvas(120, 80);
    const QSize secondCanvas(90, 150);
    const QColor firstColour(30, 160, 200);
    const QString first = saveSolidProject(folder + QStringLiteral("/first.brelvo"), firstCanvas, firstColour);
    const QString second = saveSolidProject(folder + QStringLiteral("/second.brelvo"), secondCanvas, Qt::white);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString firstExport = folder + QStringLiteral("/first.png");

    m_program.reset(new ProgramSession(folder + QStringLiteral("/home")));
    ProgramSession &program = *m_program;
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), first}});
    QVERIFY(showsCanvasOfSize(firstCanvas));
    QVERIFY(program.waitForRenderIdle());
    QCOMPARE(program.holdOutputs(1, askedHoldMs), longestHoldMs);
    if (print)
        QVERIFY(program.click(QStringLiteral("edit-page__print")));
    else
        program.callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), firstExport}});
    QVERIFY(program.waitForHeldOutputs(1));

    const auto leave = [&] {
        if (leaving == QLatin1String("home"))
            return program.click(QStringLiteral("edit-page__back-to-home"));
        if (leaving == QLatin1String("open"))
            return program.pressKeys(QStringLiteral("Ctrl+O")) && program.answerFileDialog(second);
        if (leaving == QLatin1String("quit"))
            return program.pressKeys(QStringLiteral("Alt+F4"));
        return !program.client()
                    .request(QStringLiteral("widget_close"),
                             {{QStringLiteral("oid"), program.findPath(QStringLiteral("MainWindow"))}})
                    .contains(QStringLiteral("errName"));
    };
    const auto left = [&] {
        if (leaving == QLatin1String("home"))
            return program.currentPage() == 0;
        if (leaving == QLatin1String("open"))
            return program.documentJson().value(QStringLiteral("canvas")).toObject().value(QStringLiteral("height")).toInt()
                   == secondCanvas.height();
        return program.process().state() == QProcess::NotRunning;
    };
    // Closing the window or quitting ends the program, which may end before it answers the step that ends it.
    const bool ends = leaving == QLatin1String("window") || leaving == QLatin1String("quit");
    QVERIFY(leave());
    if (print) {
        // The print asked for comes first; closed, the project is left as asked, without a second try.
        BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("PrintSettingsDialog"));
        const bool closed = program.clickObject(program.findPath(QStringLiteral("MainWindow::PrintSettingsDialog::footer::btn_close2")));
        // The window's close or the quit goes on from the click.
        QVERIFY(closed || ends);
        QVERIFY2(TestLimits::waitFor(left), "the user could not leave the project once the print was seen");
    } else {
        QVERIFY2(TestLimits::waitFor([&] { return left() || answersHoldingNothing(); }),
                 "the hold outlasted the user's leaving");
        QVERIFY2(TestLimits::waitFor([&firstExport] { return QFile::exists(firstExport); }),
                 "the export kept back wrote no file");
        if (!left()) {
            // "Please wait" answered while the export still wrote its file; it goes by itself.
            BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
            QVERIFY(program.waitForRenderIdle());
            QVERIFY(leave() || ends);
        }
        QVERIFY2(TestLimits::waitFor(left), "the user could not leave the project");
        QCOMPARE(QImage(firstExport).size(), firstCanvas);
    }
    if (ends) {
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        m_program.reset();
        return;
    }
    QVERIFY(answersHoldingNothing());
    QVERIFY(program.quit());
    m_program.reset();
}

void HoldsJourney::projectRenderHoldEndsWithTheProjectOrTheProgram_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("another project opened") << QStringLiteral("open");
    QTest::newRow("program quit") << QStringLiteral("quit");
}

// The first render of the project opened next, in which its pictures load, is kept a minute at most
// whatever limit was asked for; opening another project lets it go and holds nothing of the other one,
// which shows drawn, and the program quits with it kept.
void HoldsJourney::projectRenderHoldEndsWithTheProjectOrTheProgram()
{
    QFETCH(QString, ending);
    const QString folder = m_home + QStringLiteral("/project-render-") + ending;
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QSize firstCanvas(120, 80);
    const QSize secondCanvas(90, 150);
    const QString first = saveSolidProject(folder + QStringLiteral("/first.brelvo"), firstCanvas, QColor(200, 60, 30));
    const QString second = saveSolidProject(folder + QStringLiteral("/second.brelvo"), secondCanvas, QColor(40, 90, 210));
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    m_program.reset(new ProgramSession(folder + QStringLiteral("/home")));
    ProgramSession &program = *m_program;
    QVERIFY2(program.start(), "the program did not start with its automation server");
    QCOMPARE(program.holdProjectRender(askedHoldMs), longestHoldMs);
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), first}});
    QVERIFY(showsCanvasOfSize(firstCanvas));
    QVERIFY2(program.waitForHeldProjectRender(), "the project's first render was not kept");
    if (ending == QLatin1String("quit")) {
        QVERIFY2(program.quit(), "the program did not end with a project's render kept");
        m_program.reset();
        return;
    }
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), second}});
    QVERIFY2(showsCanvasOfSize(secondCanvas), "the window did not show the other project");
    QVERIFY2(answersHoldingNothing(), "the hold outlasted the project it was asked for");
    QVERIFY2(program.waitForRenderIdle(), "the other project's render was kept");
    QVERIFY(answersHoldingNothing());
    QVERIFY(program.quit());
    m_program.reset();
}

BRELVO_TEST_MAIN_WITH(QApplication, HoldsJourney)
#include "tst_holdsjourney.moc"
