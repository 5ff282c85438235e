// The program's windows while the user works in another program: a batch left running, a project whose
// pictures take long to load, a close refused while an export runs. What the program shows at their end
// leaves the keys with the program the user types into and asks for attention instead; with the keys in
// the program, it takes them as ever. The user who comes back to it, also with History on top, has the keys
// in it from the first key on, and in the window under it once it goes. A picture dragged out of the other
// program and dropped onto the canvas is the user's act on the program: its question takes the keys. A box
// a batch shows as it loads a picture stays under the question the user answers. And a box that goes by
// itself while a window switcher holds the keyboard, or while the user is into the window manager's own
// Alt+Tab, hands the program's window no keys. The program runs on an X server of the test's own, under openbox,
// Plasma's KWin, Xfce's xfwm4 and GNOME's metacity (each started before the program, as a session starts
// it) and on a bare server; the other program is a window of the test's own on a connection of its own,
// and the keys and the pointer go through the server, as a user's do. Holds on the program's renders and
// loads make each step come while the one before is under way, whatever the machine's speed.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/OtherProgram.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

bool underWindowManager()
{
    return TestDesktops::windowManager() != QLatin1String("none");
}

// The size from which a picture's loading shows its box.
const qint64 largePictureBytes = 4000000;

// The windows on the screen, bottom to top: those the window manager manages, or without one the programs'
// windows on the root window.
QList<WId> shownWindows()
{
    return underWindowManager() ? DesktopWindows::managedStacking() : DesktopWindows::shownWindows();
}

// A saved project of one image layer holding the pictures, one item each, of the size given.
bool saveProjectOfPictures(const QString &path, const QStringList &pictures, const QSize &size)
{
    Project::Project project(size);
    const auto assets = project.assetManager().lock();
    auto *layer = new Project::ImageLayer(assets->assetForFile(pictures.first()), &project);
    for (const QString &picture : pictures.mid(1))
        layer->addItem(assets->assetForFile(picture));
    project.addLayer(layer, 0);
    project.setExportFormat(new Project::Export::FormatPNG);
    journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, QFileInfo(path).absolutePath(), QStringLiteral("{sequence}"));
    return Project::ProjectFile::save(project, path, {});
}

} // namespace

class AnotherProgramJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    AnotherProgramJourney()
        : SharedProgramJourney(QStringLiteral("another-program"))
    {
    }

private slots:
    void windowAtAnEndLeavesTheKeysWhereTheUserIs_data();
    void windowAtAnEndLeavesTheKeysWhereTheUserIs();
    void questionOfADropFromAnotherProgramHasTheKeys();
    void boxOfABatchStaysUnderTheQuestion();
    void boxGoingByItselfLeavesTheKeysToAWindowSwitcher();
    void boxGoingByItselfAsTheUserSwitchesLeavesTheKeysToTheProgramChosen_data();
    void boxGoingByItselfAsTheUserSwitchesLeavesTheKeysToTheProgramChosen();
    void cleanup();

private:
    // Writes the projects and notes the program's window, once.
    void prepare();
    // Opens the project and waits until the window shows it drawn.
    bool openProject(const QString &path);
    // Opens the batch's project with the keys in the program's window, the other program shown beside it.
    void openBatchBeside(OtherProgram *other);
    // Makes the program's window the one that the keys reach, as a click into it would.
    bool windowHasTheKeys();
    // Shows History with Ctrl+Shift+H in the window, where it takes the keys, and gives them back to the
    // window: History's native window, or 0 when it does not show.
    WId showHistory();
    // Whether the server gives the keys to the native window, and still does once the window manager and
    // then the program have handled all that reached them before: keys typed now go there.
    bool keysSettledIn(WId window);
    // Waits for a window of the program to show over the ones before: its native window, or 0.
    WId shownOver(const QList<WId> &before, WId other);
    // Turns the edit page to its export tab, unless it shows it already.
    bool showExportTab();
    // Exports the canvas, its render kept going, so that a close the user tries meanwhile is refused with
    // "Please wait"; whether the render is kept.
    bool exportUnderWay();
    // The middle of the canvas on the screen: the place of each widget in the one holding it, down from
    // the window's place on the screen.
    QPoint canvasCentreOnScreen();
    // Whether the key press has the keys reach the button of that name in the modal window.
    bool keyReaches(const QString &key, const QString &button);

    WId m_window = 0;
    QString m_historyOid;
    QString m_batch;
    QString m_pictures;
    QString m_largePictures;
};

void AnotherProgramJourney::prepare()
{
    if (m_window)
        return;
    const QString folder = m_home + QStringLiteral("/projects");
    QVERIFY(QDir().mkpath(folder));
    const QSize size(160, 120);
    QStringList pictures;
    for (int item = 0; item < 6; ++item) {
        pictures << folder + QStringLiteral("/item%1.png").arg(item);
        QVERIFY(journeyGrainyPicture(size, QColor::fromHsv(item * 60, 200, 200), 40 + item).save(pictures.last()));
    }
    // Six contents of one layer: a batch of six jobs, through one output.
    m_batch = folder + QStringLiteral("/batch.brelvo");
    QVERIFY(saveProjectOfPictures(m_batch, pictures, size));
    // Pictures that load, behind the box that tells of them, as the project opens.
    m_pictures = folder + QStringLiteral("/pictures.brelvo");
    QVERIFY(saveProjectOfPictures(m_pictures, pictures.mid(0, 2), size));
    // Four pictures of a size whose loading shows its box, a batch of four jobs.
    QStringList large;
    QRandomGenerator grain(7);
    for (int item = 0; item < 4; ++item) {
        QImage noise(2000, 1500, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = grain.generate() | 0xff000000u;
        }
        large << folder + QStringLiteral("/large%1.jpg").arg(item);
        QVERIFY(noise.save(large.last(), "JPEG", 100));
        QVERIFY(QFileInfo(large.last()).size() >= largePictureBytes);
    }
    m_largePictures = folder + QStringLiteral("/large.brelvo");
    QVERIFY(saveProjectOfPictures(m_largePictures, large, size));

    QVERIFY(openProject(m_batch));
    const QList<WId> shown = shownWindows();
    QCOMPARE(shown.size(), 1);
    m_window = shown.first();
    m_historyOid = m_program->findPath(QStringLiteral("MainWindow::HistoryWindow"));
    QVERIFY(!m_historyOid.isEmpty());
}

bool AnotherProgramJourney::openProject(const QString &path)
{
    m_program->callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), path}});
    return TestLimits::waitFor([&] { return m_program->currentPage() == 1; }) && m_program->waitForRenderIdle()
           && TestLimits::waitFor([&] { return m_program->modalClassName(0).isEmpty(); });
}

bool AnotherProgramJourney::showExportTab()
{
    const QString toggle = m_program->findPath(QStringLiteral("MainWindow::pages::edit::ribbon::outputActions::tabToggleButton"));
    return m_program->objectProperties(toggle).value(QStringLiteral("checked")).toBool() || m_program->clickTabToggle();
}

bool AnotherProgramJourney::exportUnderWay()
{
    m_program->holdOutputRender(TestLimits::waitMs());
    m_program->callFunction(QStringLiteral("export_canvas"), {{QStringLiteral("path"), m_home + QStringLiteral("/export.png")}});
    return m_program->waitForHeldOutputRender();
}

void AnotherProgramJourney::openBatchBeside(OtherProgram *other)
{
    prepare();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(openProject(m_batch));
    QVERIFY(other->show(QRect(1300, 100, 400, 300)));
    QVERIFY(windowHasTheKeys());
}

bool AnotherProgramJourney::windowHasTheKeys()
{
    const QString window = m_program->findPath(QStringLiteral("MainWindow"));
    return m_program->activateWindow() && TestLimits::waitFor([&] {
               return keysSettledIn(m_window) && m_program->objectProperties(window).value(QStringLiteral("isActiveWindow")).toBool();
           });
}

WId AnotherProgramJourney::showHistory()
{
    const QList<WId> before = shownWindows();
    if (!DesktopWindows::pressKeys(QStringLiteral("Ctrl+Shift+H")))
        return 0;
    const WId history = shownOver(before, 0);
    if (!history || !TestLimits::waitFor([&] { return keysSettledIn(history); }) || !windowHasTheKeys())
        return 0;
    return history;
}

bool AnotherProgramJourney::keysSettledIn(WId window)
{
    // KWin takes a turn of its own after it took a click to give the keys to the window clicked: two round
    // trips through the window manager.
    return DesktopWindows::keyboardFocus() == window && DesktopWindows::syncWithWindowManager(TestLimits::waitMs())
           && DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && m_program->handleQueuedEvents()
           && DesktopWindows::keyboardFocus() == window;
}

WId AnotherProgramJourney::shownOver(const QList<WId> &before, WId other)
{
    WId shown = 0;
    TestLimits::waitFor([&] {
        const QList<WId> now = shownWindows();
        for (WId window : now) {
            if (window != other && !before.contains(window) && DesktopWindows::isViewable(window))
                shown = window;
        }
        return shown != 0;
    });
    return shown;
}

QPoint AnotherProgramJourney::canvasCentreOnScreen()
{
    const QStringList levels = ProgramSession::canvasPath.split(QStringLiteral("::"));
    QPoint inWindow;
    QJsonObject canvas;
    for (int level = 1; level < levels.size(); ++level) {
        canvas = m_program->objectProperties(m_program->findPath(levels.mid(0, level + 1).join(QStringLiteral("::"))));
        inWindow += QPoint(canvas.value(QStringLiteral("x")).toInt(), canvas.value(QStringLiteral("y")).toInt());
    }
    const QPoint centre = inWindow + QPoint(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt()) / 2;
    return DesktopWindows::screenRect(m_window).topLeft() + centre * TestDesktops::ratio();
}

bool AnotherProgramJourney::keyReaches(const QString &key, const QString &button)
{
    return DesktopWindows::pressKeys(key)
           && TestLimits::waitFor([&] { return m_program->focusedPath().endsWith(QStringLiteral("::") + button); });
}

void AnotherProgramJourney::windowAtAnEndLeavesTheKeysWhereTheUserIs_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("elsewhere");
    // How the user comes back to the window shown: not at all, by a click into it, or bringing it up from a
    // task bar or with Alt+Tab.
    QTest::addColumn<QString>("back");
    // Whether History stays on top meanwhile, shown before.
    QTest::addColumn<bool>("history");
    QTest::newRow("a batch's end, the user in another program") << QStringLiteral("batch") << true << QString() << false;
    QTest::newRow("a batch's end, the user in another program, back by a click")
        << QStringLiteral("batch") << true << QStringLiteral("click") << false;
    QTest::newRow("a batch's end, the user in another program, back through the window manager")
        << QStringLiteral("batch") << true << QStringLiteral("bring up") << false;
    QTest::newRow("a batch's end, History shown, the user in another program, back by a click")
        << QStringLiteral("batch") << true << QStringLiteral("click") << true;
    QTest::newRow("a batch's end, History shown, the user in another program, back through the window manager")
        << QStringLiteral("batch") << true << QStringLiteral("bring up") << true;
    QTest::newRow("a batch's end, the user in the program") << QStringLiteral("batch") << false << QString() << false;
    QTest::newRow("a long open, the user in another program") << QStringLiteral("open") << true << QString() << false;
    QTest::newRow("a close during an export, the user in another program")
        << QStringLiteral("wait") << true << QString() << false;
}

// The user leaves a batch running, opens a project whose pictures take long to load, or tries to close
// the project while an export runs, and turns to another program, clicking into it. What the program shows
// at the end, the batch's summary, the box of the pictures loading or "Please wait", leaves the keys with
// the other program, which gets the next key typed and stays over the program's window, and asks for the
// user's attention; after the load the program's window asks for it, the keys still with the other
// program. The user who comes back to the summary has it over the other program with the window under it,
// and the keys in it, the first key too, also with History shown, which the summary then stands above: Tab
// moves in it, Escape closes it, and Ctrl+Shift+E in the window then opens the export settings. The user who
// stays in the program gets the summary with the keys in it.
void AnotherProgramJourney::windowAtAnEndLeavesTheKeysWhereTheUserIs()
{
    QFETCH(QString, end);
    QFETCH(bool, elsewhere);
    QFETCH(QString, back);
    QFETCH(bool, history);
    if (history && !underWindowManager())
        QSKIP("Without a window manager no window stays on top.");
    ProgramSession &program = *m_program;
    OtherProgram other;
    openBatchBeside(&other);
    if (QTest::currentTestFailed())
        return;
    const WId historyWindow = history ? showHistory() : 0;
    QVERIFY2(!history || historyWindow, "History did not show");

    // Under way, held where it ends: every job's result kept back, the project's first render, which
    // loads its pictures, kept going, the export's render kept going.
    if (end == QLatin1String("batch")) {
        // A job whose file is there already fails at once, and the run would end as it starts.
        QVERIFY(QDir(m_home + QStringLiteral("/projects/batch")).removeRecursively());
        program.holdOutputs(6);
        QVERIFY(showExportTab());
        QVERIFY(program.startBatch());
        QVERIFY(program.waitForHeldOutputs(1));
    } else if (end == QLatin1String("open")) {
        program.holdProjectRender(TestLimits::waitMs());
    } else {
        QVERIFY(exportUnderWay());
    }
    if (elsewhere) {
        other.takeKeys();
        QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
    }

    const QList<WId> before = shownWindows();
    if (end == QLatin1String("batch"))
        program.releaseOutputs();
    else if (end == QLatin1String("open"))
        program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), m_pictures}});
    else
        QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    const QString expected = end == QLatin1String("batch") ? QStringLiteral("BatchCompletedDialog")
                             : end == QLatin1String("open") ? QStringLiteral("ProgressBox")
                                                            : QStringLiteral("MessageDialog");
    BRELVO_TRY_COMPARE(program.modalClassName(), expected);
    const WId shown = shownOver(before, other.window());
    QVERIFY2(shown, "no window showed");

    if (!elsewhere) {
        const QString summary = program.findPath(QStringLiteral("BatchCompletedDialog"));
        BRELVO_TRY_VERIFY2(keysSettledIn(shown) && program.objectProperties(summary).value(QStringLiteral("isActiveWindow")).toBool(),
                           "the summary did not take the keys");
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
        BRELVO_TRY_VERIFY(program.modalClassName(0).isEmpty());
        return;
    }
    QVERIFY2(keysSettledIn(other.window()) && !other.lostKeys(), qPrintable(expected + QStringLiteral(" took the keys")));
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    QVERIFY2(other.waitForTypedKey(), "the key typed did not reach the other program");
    // "Please wait" goes by itself after a moment, and may be gone by now: the window then asks instead.
    BRELVO_TRY_VERIFY2(other.seesAttentionAskedFor(shown) || (end == QLatin1String("wait") && other.seesAttentionAskedFor(m_window)),
                       qPrintable(expected + QStringLiteral(" does not ask for attention")));
    if (underWindowManager()) {
        const QList<WId> stacking = DesktopWindows::managedStacking();
        QVERIFY2(stacking.indexOf(other.window()) > stacking.indexOf(m_window), "the program's window rose over the other program's");
    }

    if (!back.isEmpty()) {
        if (back == QLatin1String("click")) {
            // Where History, on top over the summary's middle, does not cover it: at its header, which the
            // user's click there does not start moving.
            const QRect summaryRect = DesktopWindows::screenRect(shown);
            const QPoint into = historyWindow ? DesktopWindows::uncovered(summaryRect, DesktopWindows::frameRect(historyWindow))
                                              : summaryRect.center();
            QVERIFY2(!into.isNull(), "History covers the summary");
            DesktopWindows::click(into);
        } else {
            DesktopWindows::bringUp(shown);
        }
        const QString summary = program.findPath(QStringLiteral("BatchCompletedDialog"));
        BRELVO_TRY_VERIFY2(keysSettledIn(shown) && program.objectProperties(summary).value(QStringLiteral("isActiveWindow")).toBool(),
                           "the summary did not get the keys");
        if (underWindowManager()) {
            const QList<WId> stacking = DesktopWindows::managedStacking();
            QVERIFY2(stacking.indexOf(m_window) > stacking.indexOf(other.window()), "the window stayed under the other program's");
            QVERIFY2(!historyWindow || stacking.indexOf(shown) > stacking.indexOf(historyWindow), "the summary is under History");
        }
        const QString focused = program.focusedPath();
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Tab")));
        BRELVO_TRY_VERIFY2(program.focusedPath() != focused, "Tab did not move in the summary");
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
        BRELVO_TRY_VERIFY(program.modalClassName(0).isEmpty());
        BRELVO_TRY_VERIFY2(keysSettledIn(m_window), "the keys did not go to the window");
        const QList<WId> beforeSettings = shownWindows();
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Ctrl+Shift+E")));
        BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("ExportSettingsDialog"));
        const WId settings = shownOver(beforeSettings, other.window());
        BRELVO_TRY_VERIFY(settings && keysSettledIn(settings));
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
        BRELVO_TRY_VERIFY(program.modalClassName(0).isEmpty());
    }
    if (end == QLatin1String("open")) {
        // The pictures load, the box goes and the project shows.
        program.releaseProjectRender();
        BRELVO_TRY_VERIFY(program.modalClassName(0).isEmpty());
        QVERIFY(program.waitForRenderIdle());
        QVERIFY2(keysSettledIn(other.window()) && !other.lostKeys(), "the window took the keys once the project showed");
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
        QVERIFY2(other.waitForTypedKey(), "the key typed did not reach the other program");
        BRELVO_TRY_VERIFY2(other.seesAttentionAskedFor(m_window), "the window does not ask for attention");
    }
}

// The user drags a picture out of another program, which keeps the keys through the drag, and drops it
// onto the canvas of a new project from a template of another size: the question whether the canvas is to
// take the picture's size has the keys, and Return answers it with its primary answer, Yes.
void AnotherProgramJourney::questionOfADropFromAnotherProgramHasTheKeys()
{
    ProgramSession &program = *m_program;
    prepare();
    if (QTest::currentTestFailed())
        return;
    const QString picture = m_home + QStringLiteral("/projects/dropped.png");
    QVERIFY(journeyGrainyPicture(QSize(640, 480), Qt::darkCyan, 11).save(picture));
    if (!program.goHome().isEmpty())
        QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.waitForRenderIdle());
    OtherProgram other;
    QVERIFY(other.show(QRect(1300, 100, 400, 300)));
    other.takeKeys();
    QVERIFY2(other.waitForKeys(), "the other program did not take the keys");

    const QList<WId> before = shownWindows();
    QVERIFY2(other.dragFileOnto(picture, m_window, canvasCentreOnScreen()), "the canvas did not take the drop");
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("MessageDialog"));
    QVERIFY(program.modalTexts().contains(QStringLiteral("Do you want to resize the canvas to 640 x 480?")));
    const WId question = shownOver(before, other.window());
    QVERIFY2(question, "the question did not show");
    BRELVO_TRY_VERIFY2(keysSettledIn(question), "the question did not take the keys");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Return")));
    BRELVO_TRY_VERIFY(program.modalClassName(0).isEmpty());
    const QJsonObject canvas = program.documentJson().value(QStringLiteral("canvas")).toObject();
    QCOMPARE(QSize(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt()), QSize(640, 480));
    QCOMPARE(program.documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
}

// A batch of large pictures under way, the user clicks the tab button to leave the Batch tab: the
// question whether to stop has the keys. The batch goes on to load its next picture, whose box shows
// meanwhile: the question keeps the keys and stays over the box, Tab goes on to "Stop exporting" and
// Return presses it: the batch stops before its end, with no summary.
void AnotherProgramJourney::boxOfABatchStaysUnderTheQuestion()
{
    ProgramSession &program = *m_program;
    prepare();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(openProject(m_largePictures));
    QVERIFY(windowHasTheKeys());
    const QString outputs = m_home + QStringLiteral("/projects/batch");
    QVERIFY(QDir(outputs).removeRecursively());
    QVERIFY(showExportTab());
    // The run is kept at its first render, before its picture loads, until the question is up.
    program.holdOutputRender(TestLimits::waitMs());
    QVERIFY(program.startBatch());
    QVERIFY(program.waitForHeldOutputRender());
    QList<WId> before = shownWindows();
    QVERIFY(program.clickTabToggle());
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("BatchInterruptDialog"));
    const WId question = shownOver(before, 0);
    QVERIFY2(question, "the question did not show");
    BRELVO_TRY_VERIFY2(keysSettledIn(question), "the question did not take the keys");

    // The picture's box is up as long as its load is kept.
    program.holdPictureLoad(TestLimits::waitMs());
    before.append(question);
    program.releaseOutputRender();
    QVERIFY2(program.waitForHeldPictureLoad(), "no picture loaded");
    const WId box = shownOver(before, 0);
    QVERIFY2(box, "the picture's box did not show");
    QVERIFY2(keysSettledIn(question), "the box took the keys");
    const QList<WId> stacking = shownWindows();
    QVERIFY2(stacking.indexOf(question) > stacking.indexOf(box), "the box covers the question");
    QVERIFY2(keyReaches(QStringLiteral("Tab"), QStringLiteral("stopButton")), "Tab did not reach Stop exporting");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Return")));
    BRELVO_TRY_VERIFY2(program.modalClassName(0) != QLatin1String("BatchInterruptDialog"), "Return did not answer the question");

    program.releasePictureLoad();
    QVERIFY(program.waitForRenderIdle());
    QVERIFY2(program.modalClassName(0).isEmpty(), "the batch ran on to its summary");
    QVERIFY(QDir(outputs).entryList(QDir::Files).size() < 4);
}

// The user tries to close the project while an export runs: "Please wait" shows with the keys while a
// window switcher (Alt+Tab), another client, holds the keyboard for the user's turn to another program, and
// goes by itself meanwhile. The keys stay in it until it has gone, as the server then takes them to no
// window, not handed to the program's window; once the switcher has let the keyboard go and the other
// program has the keys, they stay there: the key typed reaches it, and the program's window is not active.
// The switcher holds the keyboard from before the box shows, so that the box's time runs out while it does.
void AnotherProgramJourney::boxGoingByItselfLeavesTheKeysToAWindowSwitcher()
{
    ProgramSession &program = *m_program;
    OtherProgram other;
    openBatchBeside(&other);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(exportUnderWay());

    other.watchKeysGoingToNoWindow();
    QVERIFY2(other.holdKeyboard(), "the switcher could not hold the keyboard");
    // The program has heard that the keys went for the grab.
    const QString window = program.findPath(QStringLiteral("MainWindow"));
    BRELVO_TRY_VERIFY(!program.objectProperties(window).value(QStringLiteral("isActiveWindow")).toBool());
    const QList<WId> before = shownWindows();
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("MessageDialog"));
    QVERIFY(program.modalTexts().contains(QStringLiteral("Please wait")));
    const WId box = shownOver(before, other.window());
    QVERIFY2(box, "no window showed");
    BRELVO_TRY_VERIFY2(keysSettledIn(box), "the box did not take the keys");
    BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(box), "the box did not go by itself");
    QVERIFY2(other.keysWentToNoWindow(), "the box handed the keys on while the switcher held the keyboard");

    other.letKeyboardGo();
    other.takeKeys();
    QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
    QVERIFY2(keysSettledIn(other.window()) && !other.lostKeys(), "the program took the keys");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    QVERIFY2(other.waitForTypedKey(), "the key typed did not reach the other program");
    BRELVO_TRY_VERIFY2(!program.objectProperties(window).value(QStringLiteral("isActiveWindow")).toBool(),
                       "the program's window is active");
}

void AnotherProgramJourney::boxGoingByItselfAsTheUserSwitchesLeavesTheKeysToTheProgramChosen_data()
{
    // How far the user is into Alt+Tab as the box goes: Alt down, or the window manager's switcher up.
    QTest::addColumn<bool>("switcherUp");
    QTest::newRow("Alt held") << false;
    QTest::newRow("the switcher up") << true;
}

// The user tries to close the project while an export runs and turns to the other program, the one used
// before, with the window manager's own Alt+Tab (openbox's, xfwm4's or metacity's): "Please wait" shows, with
// the keys while only Alt is down, and goes by itself while Alt is held, before Tab or with the switcher up.
// The keys go where the switcher takes them, to the other program, which gets the keys typed after, and the
// program's window is not active. Alt is held from before the box shows, so that the box's time runs out
// while it is, whatever the machine's speed. (On metacity a box that had the keys as the switcher came up
// and goes while it is up ends the switcher, as metacity ends it for any window it started from that goes, a
// framework's own dialog too: the keys then stay with the program.)
void AnotherProgramJourney::boxGoingByItselfAsTheUserSwitchesLeavesTheKeysToTheProgramChosen()
{
    QFETCH(bool, switcherUp);
    if (!underWindowManager())
        QSKIP("Without a window manager nothing switches on Alt+Tab.");
    if (TestDesktops::windowManager() == QLatin1String("kwin"))
        QSKIP("KWin takes its shortcuts through the desktop's shortcut service, which no session runs here.");
    ProgramSession &program = *m_program;
    OtherProgram other;
    openBatchBeside(&other);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(exportUnderWay());

    const QString window = program.findPath(QStringLiteral("MainWindow"));
    const auto windowActive = [&] { return program.objectProperties(window).value(QStringLiteral("isActiveWindow")).toBool(); };
    QVERIFY(DesktopWindows::holdKey(QStringLiteral("Alt")));
    if (switcherUp) {
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Tab")));
        // The program has heard that the keys went for the switcher's grab.
        BRELVO_TRY_VERIFY(!windowActive());
    }
    const QList<WId> before = shownWindows();
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("MessageDialog"));
    QVERIFY(program.modalTexts().contains(QStringLiteral("Please wait")));
    const WId box = shownOver(before, other.window());
    QVERIFY2(box, "no window showed");
    if (!switcherUp)
        BRELVO_TRY_VERIFY2(keysSettledIn(box), "the box did not take the keys");
    BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(box), "the box did not go by itself");
    if (!switcherUp) {
        // The keys are back in the window as the box goes, and go for the switcher's grab once Tab brings it up:
        // Alt is let go only then, as a user's is.
        BRELVO_TRY_VERIFY2(keysSettledIn(m_window) && windowActive(), "the keys are not back in the window");
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Tab")));
        BRELVO_TRY_VERIFY(!windowActive());
    }
    QVERIFY(DesktopWindows::letKeyGo(QStringLiteral("Alt")));

    QVERIFY2(other.waitForKeys() && keysSettledIn(other.window()), "the switcher did not take the keys to the other program");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    QVERIFY2(other.waitForTypedKey(), "the key typed did not reach the other program");
    BRELVO_TRY_VERIFY2(!windowActive(), "the program's window is active");
}

void AnotherProgramJourney::cleanup()
{
    // A case that failed halfway through Alt+Tab lets Alt go.
    if (QTest::currentTestFailed())
        DesktopWindows::letKeyGo(QStringLiteral("Alt"));
    if (!m_historyOid.isEmpty() && m_program->objectProperties(m_historyOid).value(QStringLiteral("visible")).toBool())
        m_program->client().request(QStringLiteral("widget_close"), {{QStringLiteral("oid"), m_historyOid}});
    // Whatever a case held goes on, and what it left up is answered as a user leaves it, a question with No,
    // the question to stop a batch with Continue, a summary or a notice with OK, the windows that come up
    // after it too.
    m_program->releaseOutputRender();
    m_program->releaseOutputs();
    m_program->releaseProjectRender();
    m_program->releasePictureLoad();
    for (int left = 0; left < 4; ++left) {
        QVERIFY(m_program->waitForRenderIdle());
        const QString modal = m_program->modalClassName(0);
        if (modal.isEmpty())
            return;
        const QStringList answers{QStringLiteral("No"), QStringLiteral("Continue exporting"), QStringLiteral("OK")};
        QVERIFY(std::any_of(answers.cbegin(), answers.cend(), [this](const QString &answer) { return m_program->answerMessageBox(answer); }));
        BRELVO_TRY_VERIFY(m_program->modalClassName(0) != modal);
    }
    QFAIL("windows kept coming up");
}

int main(int argc, char *argv[])
{
    const QStringList desktops{QStringLiteral("none-1"), QStringLiteral("openbox-1"), QStringLiteral("kwin-1"),
                               QStringLiteral("xfwm4-1"), QStringLiteral("metacity-1")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        AnotherProgramJourney journey;
        return TestSupport::runTests(&journey, count, arguments);
    });
}

#include "tst_anotherprogramjourney.moc"
