// The history of the project's changes, which a user keeps in view while working: Ctrl+Shift+H shows it
// over the middle of the canvas, where it stays on top, also over the window when the user clicks the
// window. What the program opens over the window meanwhile opens above it, wholly in view, with the keys,
// and stays above it whatever the user clicks: Export settings, Settings, Canvas settings, the dialog that
// opens a project, also on desktops whose platform theme offers a file dialog of its own (GNOME's, Plasma's),
// and the question a picture dropped onto a new project's canvas asks. Its own shortcut, Escape and its
// close button each close it, and the keys are back in the window; shown again, it is where the user moved
// it. The program runs on an X server of the test's own under openbox, Plasma's KWin, Xfce's xfwm4 and GNOME's metacity,
// each started before the program as a session starts it; the keys and the pointer go through the server,
// as a user's do, and the picture comes from another program, a window of the test's own on a connection
// of its own.
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/OtherProgram.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QJsonObject>
#include <QStringList>
#include <QX11Info>
#include <QtTest>

#include <algorithm>

namespace {

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// The managed windows bottom to top, for a failure's message.
QString stackingText()
{
    QStringList windows;
    const QList<WId> stacking = DesktopWindows::managedStacking();
    for (WId window : stacking)
        windows << QStringLiteral("0x%1").arg(window, 0, 16);
    return windows.join(QStringLiteral(", "));
}

} // namespace

class HistoryJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    HistoryJourney()
        : SharedProgramJourney(QStringLiteral("history"))
    {}

private slots:
    void historyClosesAsTheUserCloses_data();
    void historyClosesAsTheUserCloses();
    // Last: its last cases run the program with a desktop's platform theme.
    void windowsOpenAboveHistory_data();
    void windowsOpenAboveHistory();
    void cleanup();

private:
    // Runs the program with the platform theme given (none: the framework's own), starting it again in a
    // home of its own unless it runs with that theme already.
    void useProgramWithTheme(const QString &theme);
    // A new project from a template of another size than the picture dropped, with the keys in the window.
    void openNewProject();
    // Shows History with Ctrl+Shift+H in the window: its native window, or 0 when it does not show.
    WId showHistory();
    // Whether the server gives the keys to the native window, and still does once the window manager and
    // then the program have handled all that reached them before: keys typed now go there.
    bool keysSettledIn(WId window);
    // Whether the keys reach the program's window: the server gives them to it and the program holds it active.
    bool keysInTheWindow();
    // Waits for a window of the program to show over the ones before: its native window, or 0.
    WId shownOver(const QList<WId> &before, WId other = 0);
    // Where the widget at the object path is on the screen.
    QRect screenRectOf(const QString &path);
    // Whether the upper window stands above the lower once the window manager, then the program and then the
    // window manager again have handled all that reached them: in the window manager's stacking and among
    // the windows on the screen's root window.
    bool settledAbove(WId upper, WId lower);

    WId m_window = 0;
    QString m_windowOid;
    QString m_historyOid;
    QString m_theme;
};

void HistoryJourney::useProgramWithTheme(const QString &theme)
{
    if (theme == m_theme)
        return;
    QVERIFY(m_program->releaseAllAndQuit());
    const QByteArray variable("QT_QPA_PLATFORMTHEME");
    const QByteArray before = qgetenv(variable.constData());
    qputenv(variable.constData(), theme.toUtf8());
    m_program.reset(new ProgramSession(ProgramSession::freshHome(QStringLiteral("history-") + theme)));
    const bool started = m_program->start();
    qputenv(variable.constData(), before);
    QVERIFY2(started, qPrintable(QStringLiteral("the program did not start with the platform theme ") + theme));
    m_theme = theme;
    m_window = 0;
}

void HistoryJourney::openNewProject()
{
    if (m_program->currentPage() == 1)
        QVERIFY(m_program->goHome().isEmpty() || m_program->answerMessageBox(QStringLiteral("No")));
    QVERIFY(m_program->newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(m_program->waitForRenderIdle());
    if (!m_window) {
        const QList<WId> shown = DesktopWindows::managedWindows();
        QCOMPARE(shown.size(), 1);
        m_window = shown.first();
        m_windowOid = m_program->findPath(QStringLiteral("MainWindow"));
        m_historyOid = m_program->findPath(QStringLiteral("MainWindow::HistoryWindow"));
        QVERIFY(!m_windowOid.isEmpty() && !m_historyOid.isEmpty());
    }
    QVERIFY(m_program->activateWindow());
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the window does not have the keys");
}

WId HistoryJourney::showHistory()
{
    const QList<WId> before = DesktopWindows::managedWindows();
    if (!DesktopWindows::pressKeys(QStringLiteral("Ctrl+Shift+H")))
        return 0;
    return shownOver(before);
}

bool HistoryJourney::keysSettledIn(WId window)
{
    // KWin takes a turn of its own after it took a click to give the keys to the window clicked: two round
    // trips through the window manager.
    return DesktopWindows::keyboardFocus() == window && DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) &&
           DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && m_program->handleQueuedEvents() &&
           DesktopWindows::keyboardFocus() == window;
}

bool HistoryJourney::keysInTheWindow()
{
    return keysSettledIn(m_window) &&
           m_program->objectProperties(m_windowOid).value(QStringLiteral("isActiveWindow")).toBool();
}

WId HistoryJourney::shownOver(const QList<WId> &before, WId other)
{
    WId shown = 0;
    TestLimits::waitFor([&] {
        const QList<WId> now = DesktopWindows::managedWindows();
        for (WId window : now) {
            if (window != other && !before.contains(window) && DesktopWindows::isViewable(window))
                shown = window;
        }
        return shown != 0;
    });
    return shown;
}

QRect HistoryJourney::screenRectOf(const QString &path)
{
    const QStringList levels = path.split(QStringLiteral("::"));
    QPoint inWindow;
    QJsonObject widget;
    for (int level = 1; level < levels.size(); ++level) {
        widget = m_program->objectProperties(m_program->findPath(levels.mid(0, level + 1).join(QStringLiteral("::"))));
        inWindow += QPoint(widget.value(QStringLiteral("x")).toInt(), widget.value(QStringLiteral("y")).toInt());
    }
    const QSize size(widget.value(QStringLiteral("width")).toInt(), widget.value(QStringLiteral("height")).toInt());
    const int ratio = TestDesktops::ratio();
    return QRect(DesktopWindows::screenRect(m_window).topLeft() + inWindow * ratio, size * ratio);
}

bool HistoryJourney::settledAbove(WId upper, WId lower)
{
    if (!DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) || !m_program->handleQueuedEvents() ||
        !DesktopWindows::syncWithWindowManager(TestLimits::waitMs()))
        return false;
    const QList<WId> stacking = DesktopWindows::managedStacking();
    const QList<WId> onScreen = DesktopWindows::shownWindows();
    return stacking.indexOf(lower) >= 0 && stacking.indexOf(upper) > stacking.indexOf(lower) &&
           onScreen.indexOf(DesktopWindows::onRoot(lower)) >= 0 &&
           onScreen.indexOf(DesktopWindows::onRoot(upper)) > onScreen.indexOf(DesktopWindows::onRoot(lower));
}

void HistoryJourney::windowsOpenAboveHistory_data()
{
    // What opens it: its keys, or else the button it opens from.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opened");
    // The platform theme of the desktop the program runs on, which may offer dialogs of its own.
    QTest::addColumn<QString>("theme");
    QTest::newRow("export settings") << QStringLiteral("Ctrl+Shift+E") << QString() << QStringLiteral("ExportSettingsDialog")
                                     << QString();
    QTest::newRow("settings") << QStringLiteral("Ctrl+Comma") << QString() << QStringLiteral("OptionsDialog") << QString();
    QTest::newRow("canvas settings") << QString() << QStringLiteral("edit-page__canvas-settings__open")
                                     << QStringLiteral("CanvasSettingsDialog") << QString();
    // Neither: a picture dragged out of another program and dropped onto the canvas.
    QTest::newRow("a drop's canvas question") << QString() << QString() << QStringLiteral("MessageDialog") << QString();
    QTest::newRow("the project's open dialog") << QStringLiteral("Ctrl+O") << QString() << QStringLiteral("QFileDialog")
                                               << QString();
    QTest::newRow("the project's open dialog, GNOME's platform theme")
        << QStringLiteral("Ctrl+O") << QString() << QStringLiteral("QFileDialog") << QStringLiteral("gtk3");
    QTest::newRow("the project's open dialog, Plasma's platform theme")
        << QStringLiteral("Ctrl+O") << QString() << QStringLiteral("QFileDialog") << QStringLiteral("kde");
}

// History shown over the middle of the canvas, the user clicks the window beside it: History stays over the
// window and the window has the keys. Then the user opens Export settings, Settings or Canvas settings, or
// drops a picture of another size onto the canvas: the dialog or the question opens above History, wholly in
// view, with the keys, and stays so whatever the user clicks, History's list or title bar or the window, which
// brings History up over the window only. Escape closes it: the keys are back in the window, and History is
// over the window still.
void HistoryJourney::windowsOpenAboveHistory()
{
    QFETCH(QString, keys);
    QFETCH(QString, button);
    QFETCH(QString, opened);
    QFETCH(QString, theme);
    useProgramWithTheme(theme);
    if (QTest::currentTestFailed())
        return;
    openNewProject();
    if (QTest::currentTestFailed())
        return;
    const WId history = showHistory();
    QVERIFY2(history, "History did not show");
    const QRect window = DesktopWindows::screenRect(m_window);
    const QRect historyFrame = DesktopWindows::frameRect(history);
    const QRect canvas = screenRectOf(ProgramSession::canvasPath);
    QVERIFY2(historyFrame.intersects(canvas),
             qPrintable(rectText(historyFrame) + QStringLiteral(" beside the canvas ") + rectText(canvas)));

    const QPoint beside(window.left() + 20, window.center().y());
    QVERIFY2(!historyFrame.contains(beside), qPrintable(rectText(historyFrame)));
    DesktopWindows::click(beside);
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the click did not give the window the keys");
    QList<WId> stacking = DesktopWindows::managedStacking();
    QVERIFY2(stacking.indexOf(history) > stacking.indexOf(m_window),
             qPrintable(QStringLiteral("History went under the window: ") + stackingText()));

    const QList<WId> before = DesktopWindows::managedWindows();
    OtherProgram other;
    if (!keys.isEmpty()) {
        QVERIFY(DesktopWindows::pressKeys(keys));
    } else if (!button.isEmpty()) {
        QVERIFY(m_program->click(button));
    } else {
        const QString picture = m_home + QStringLiteral("/dropped.png");
        QVERIFY(journeyGrainyPicture(QSize(640, 480), Qt::darkCyan, 11).save(picture));
        // Where the canvas shows beside History.
        const QPoint left(canvas.left() + 20, canvas.center().y());
        const QPoint drop = historyFrame.contains(left) ? QPoint(canvas.right() - 20, canvas.center().y()) : left;
        QVERIFY2(!historyFrame.contains(drop),
                 qPrintable(rectText(historyFrame) + QStringLiteral(" covers the canvas ") + rectText(canvas)));
        QVERIFY(other.show(QRect(1300, 100, 400, 300)));
        other.takeKeys();
        QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
        QVERIFY2(other.dragFileOnto(picture, m_window, drop), "the canvas did not take the drop");
    }
    BRELVO_TRY_COMPARE(m_program->modalClassName(), opened);
    const WId shown = shownOver(before, other.window());
    QVERIFY2(shown, "nothing showed");
    const QString modal =
        m_program->client()
            .request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}})
            .value(QStringLiteral("oid"))
            .toString();
    BRELVO_TRY_VERIFY2(keysSettledIn(shown) &&
                           m_program->objectProperties(modal).value(QStringLiteral("isActiveWindow")).toBool(),
                       "the keys are not in what opened");
    // Where the window manager stacks it once it has handled all the program asked of it as it opened.
    QVERIFY(m_program->handleQueuedEvents() && DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
    stacking = DesktopWindows::managedStacking();
    QVERIFY2(stacking.indexOf(shown) > stacking.indexOf(history),
             qPrintable(QStringLiteral("%1 opened under History: 0x%2 under 0x%3 in %4")
                            .arg(opened)
                            .arg(shown, 0, 16)
                            .arg(history, 0, 16)
                            .arg(stackingText())));
    const QRect screen = DesktopWindows::screenRect(WId(QX11Info::appRootWindow()));
    const QRect shownFrame = DesktopWindows::frameRect(shown);
    QVERIFY2(DesktopWindows::whollyInView(shown) && screen.contains(shownFrame),
             qPrintable(opened + QStringLiteral(" is not wholly in view at ") + rectText(shownFrame)));

    // The user clicks History where what opened does not cover it, its list and its title bar, and the
    // window beside both: what opened stays above History, wholly in view, with the keys, and History over
    // the window.
    QList<QPair<QString, QPoint>> clicks;
    const QRect historyInside = DesktopWindows::screenRect(history);
    const QPoint onList = DesktopWindows::uncovered(historyInside, shownFrame);
    if (!onList.isNull())
        clicks.append({QStringLiteral("History's list"), onList});
    // Its title bar away from the buttons at its ends, where the window manager draws one.
    const QRect historyFramed = DesktopWindows::frameRect(history);
    const int titleY = (historyFramed.top() + historyInside.top()) / 2;
    for (int x = historyFramed.left() + historyFramed.width() / 3;
         historyInside.top() > historyFramed.top() && x < historyFramed.right() - historyFramed.width() / 3; x += 10) {
        if (!shownFrame.contains(QPoint(x, titleY))) {
            clicks.append({QStringLiteral("History's title bar"), QPoint(x, titleY)});
            break;
        }
    }
    QVERIFY2(!shownFrame.contains(beside), qPrintable(rectText(shownFrame)));
    clicks.append({QStringLiteral("the window"), beside});
    for (const auto &click : qAsConst(clicks)) {
        DesktopWindows::click(click.second);
        BRELVO_TRY_VERIFY2(settledAbove(shown, history) && DesktopWindows::whollyInView(shown),
                           qPrintable(QStringLiteral("a click on %1 put %2 under History: 0x%3 under 0x%4 in %5")
                                          .arg(click.first, opened)
                                          .arg(shown, 0, 16)
                                          .arg(history, 0, 16)
                                          .arg(stackingText())));
        QVERIFY2(settledAbove(history, m_window),
                 qPrintable(QStringLiteral("a click on %1 put History under the window: %2").arg(click.first, stackingText())));
        BRELVO_TRY_VERIFY2(keysSettledIn(shown), qPrintable(QStringLiteral("a click on %1 took the keys from %2").arg(click.first, opened)));
    }

    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(shown), "Escape did not close what opened");
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the keys are not back in the window");
    QVERIFY(DesktopWindows::isViewable(history));
    stacking = DesktopWindows::managedStacking();
    QVERIFY2(stacking.indexOf(history) > stacking.indexOf(m_window),
             qPrintable(QStringLiteral("History went under the window: ") + stackingText()));
}

void HistoryJourney::historyClosesAsTheUserCloses_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("its shortcut") << QStringLiteral("Ctrl+Shift+H");
    QTest::newRow("Escape") << QStringLiteral("Escape");
    QTest::newRow("its close button") << QString();
}

// Shown with Ctrl+Shift+H, History has the keys. The user drags it by the title bar of its frame to another
// place; its shortcut there, Escape or a click on the close button of its frame closes it, and the keys are
// back in the window. Ctrl+Shift+H shows it again where the user left it.
void HistoryJourney::historyClosesAsTheUserCloses()
{
    QFETCH(QString, closing);
    openNewProject();
    if (QTest::currentTestFailed())
        return;
    const WId history = showHistory();
    QVERIFY2(history, "History did not show");
    BRELVO_TRY_VERIFY2(keysSettledIn(history), "History did not take the keys");
    // The window manager states the frame it gave History once it has framed it, and has drawn it once it
    // has handled all that came before.
    BRELVO_TRY_VERIFY2(DesktopWindows::frameStated(history), "the window manager states no frame of History");
    QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) &&
            DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
    const QRect frame = DesktopWindows::frameRect(history);
    const int titleHeight = DesktopWindows::screenRect(history).top() - frame.top();
    if (titleHeight <= 0 && closing.isEmpty())
        QSKIP("The window manager draws History no title bar, and no close button (KWin draws its frames with "
              "its decoration, kwin-style-breeze)");

    QRect moved = frame;
    if (titleHeight > 0) {
        const QPoint title(frame.center().x(), frame.top() + titleHeight / 2);
        const QPoint drag(-150, -100);
        DesktopWindows::press(title);
        QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
        DesktopWindows::moveTo(title + drag / 2);
        QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
        DesktopWindows::moveTo(title + drag);
        QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
        DesktopWindows::release();
        QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && m_program->handleQueuedEvents());
        moved = DesktopWindows::frameRect(history);
        QVERIFY2(moved.topLeft() != frame.topLeft(), qPrintable(QStringLiteral("the drag left History at ") + rectText(moved)));
        BRELVO_TRY_VERIFY2(keysSettledIn(history), "History lost the keys");
    }

    if (closing.isEmpty()) {
        // The close button is the last of the frame's buttons, at the right end of its title bar.
        DesktopWindows::click(QPoint(moved.right() - titleHeight / 2, moved.top() + titleHeight / 2));
    } else {
        QVERIFY(DesktopWindows::pressKeys(closing));
    }
    BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(history), "History did not close");
    BRELVO_TRY_VERIFY(!m_program->objectProperties(m_historyOid).value(QStringLiteral("visible")).toBool());
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the keys are not back in the window");

    const WId shownAgain = showHistory();
    QVERIFY2(shownAgain, "History did not show again");
    BRELVO_TRY_VERIFY2(DesktopWindows::frameStated(shownAgain), "the window manager states no frame of History");
    QVERIFY2(DesktopWindows::frameRect(shownAgain) == moved,
             qPrintable(QStringLiteral("History left at ") + rectText(moved) + QStringLiteral(" came back at ") +
                        rectText(DesktopWindows::frameRect(shownAgain))));
}

// A case that failed may leave a dialog up, or History: each is closed through the program's automation,
// whatever the window manager does with the keys.
void HistoryJourney::cleanup()
{
    const QString modal = m_program->modalClassName(0);
    if (modal == QLatin1String("MessageDialog")) {
        m_program->answerMessageBox(QStringLiteral("No"));
    } else if (!modal.isEmpty()) {
        for (const char *close : {"export-settings__close", "settings__close", "canvas-settings__close"}) {
            const QString button = m_program->find(QString::fromLatin1(close), 0);
            if (!button.isEmpty())
                m_program->clickObject(button);
        }
        // A file dialog has no button of the program's own.
        if (modal == QLatin1String("QFileDialog")) {
            const QString dialog = m_program->client()
                                       .request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}})
                                       .value(QStringLiteral("oid"))
                                       .toString();
            m_program->client().request(QStringLiteral("widget_close"), {{QStringLiteral("oid"), dialog}});
        }
    }
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
    if (!m_historyOid.isEmpty() && m_program->objectProperties(m_historyOid).value(QStringLiteral("visible")).toBool())
        m_program->client().request(QStringLiteral("widget_close"), {{QStringLiteral("oid"), m_historyOid}});
    BRELVO_TRY_VERIFY(m_historyOid.isEmpty() ||
                      !m_program->objectProperties(m_historyOid).value(QStringLiteral("visible")).toBool());
}

int main(int argc, char *argv[])
{
    const QStringList desktops{QStringLiteral("openbox-1"), QStringLiteral("kwin-1"), QStringLiteral("xfwm4-1"),
                               QStringLiteral("metacity-1")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        HistoryJourney journey;
        return TestSupport::runTests(&journey, count, arguments);
    });
}

#include "tst_historyjourney.moc"
