// The keys stay where the program's windows let them go on the desktops users run: under openbox and
// Plasma's KWin, each started before any window as a session starts it, and on a bare X server, where the
// program's own requests and the server decide. The mouse and the keys go through the server, as a user's
// do; another program is a window of the test's own on a connection of its own.
#include "tests/support/DesktopWindows.h"
#include "tests/support/OtherProgram.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/ModalKeyboardFocus.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ProgressBox.h"
#include "ui/widgets/TransientWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QX11Info>
#include <QtTest/QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

bool underWindowManager()
{
    return TestDesktops::windowManager() != QLatin1String("none");
}

// Whether the server gives the keys to the native window, and still does once the window manager and
// then the program have handled all that reached them before: keys typed now go there.
bool keysSettledIn(WId window)
{
    return DesktopWindows::keyboardFocus() == window && DesktopWindows::syncWithWindowManager(TestLimits::waitMs())
           && DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && TestLimits::handleQueuedEvents()
           && DesktopWindows::keyboardFocus() == window;
}

// Whether the one window stands above the other on the screen: in the window manager's stacking, or
// without one among the windows on the root window.
bool standsAbove(WId upper, WId lower)
{
    const QList<WId> stacking = underWindowManager() ? DesktopWindows::managedStacking() : DesktopWindows::shownWindows();
    return stacking.indexOf(upper) > stacking.indexOf(lower);
}

// Where a click into the window lands beside the window shown over it, on the screen.
QPoint besideOnScreen(const QWidget *window, const QWidget *over)
{
    const QRect shown = DesktopWindows::screenRect(window->winId());
    const QPoint beside(shown.left() + 20, shown.center().y());
    return DesktopWindows::screenRect(over->winId()).contains(beside) ? QPoint() : beside;
}

// The keys given to the window as the user's click into it has a window manager give them; the test
// gives them itself on a bare server, where a click gives nobody the keys, at once and stamped with the
// server's time, as a window manager does.
void giveKeysByClick(const QWidget *window, const QPoint &onScreen)
{
    if (underWindowManager()) {
        DesktopWindows::click(onScreen);
        return;
    }
    xcb_connection_t *connection = QX11Info::connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

// Shows the window as the user's own, clicked into where a window manager gives the keys so, and waits until
// the keys are settled in it.
void showWithTheKeys(QWidget *window)
{
    window->setGeometry(100, 100, 600, 400);
    TestSupport::showActive(window);
    if (underWindowManager())
        DesktopWindows::click(DesktopWindows::screenRect(window->winId()).center());
    BRELVO_TRY_VERIFY(keysSettledIn(window->winId()));
}

} // namespace

class TestModalKeyboardFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keysGivenToBlockedWindowGoOnToTheDialog();
    void windowIsActiveAgainAfterItsModalWindowGoes_data();
    void windowIsActiveAgainAfterItsModalWindowGoes();
    void keysAnotherProgramTookStayThere();
    void keysComeBackAfterThePicker_data();
    void keysComeBackAfterThePicker();
    void windowActivatedAsAnotherGoesTakesTheKeys();
    void windowShownWhileAnotherProgramHasTheKeys_data();
    void windowShownWhileAnotherProgramHasTheKeys();
    void windowTheUserCameBackToHandsTheKeysOnAsItGoes_data();
    void windowTheUserCameBackToHandsTheKeysOnAsItGoes();
    void boxShownUnderAQuestionLeavesItTheKeys();
    void noticeGoingWhileAnotherProgramHoldsTheKeyboard_data();
    void noticeGoingWhileAnotherProgramHoldsTheKeyboard();
    void keysOnTheWindowManagersOwnWindowAreNoProgramsKeys();
};

void TestModalKeyboardFocus::initTestCase()
{
    // The application object of the program makes one as it starts.
    new ModalKeyboardFocus(qApp);
}

// A click into the window beside a dialog, to which the window manager gives the keys, and refuses the
// program's request to pass them on (KWin): the keys go on to the dialog all the same, and typing reaches
// it.
void TestModalKeyboardFocus::keysGivenToBlockedWindowGoOnToTheDialog()
{
    QWidget window;
    window.resize(600, 400);
    TestSupport::showActive(&window);
    QDialog dialog(&window);
    dialog.resize(200, 100);
    TransientWindow::makeWindowModal(&dialog);
    auto *field = new QLineEdit(&dialog);
    dialog.show();
    BRELVO_TRY_VERIFY(keysSettledIn(dialog.winId()));
    field->setFocus();
    const QPoint beside = besideOnScreen(&window, &dialog);
    QVERIFY(!beside.isNull());
    for (int click = 1; click <= 3; ++click) {
        giveKeysByClick(&window, beside);
        BRELVO_TRY_VERIFY2(keysSettledIn(dialog.winId()), qPrintable(QStringLiteral("click %1").arg(click)));
        BRELVO_TRY_VERIFY(dialog.isActiveWindow());
    }
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
}

void TestModalKeyboardFocus::windowIsActiveAgainAfterItsModalWindowGoes_data()
{
    QTest::addColumn<bool>("afterDialog");
    // The box of pictures loading, which goes within milliseconds, alone, and as a project opens: at once
    // after the dialog that chose it.
    QTest::newRow("box") << false;
    QTest::newRow("box after a dialog") << true;
}

// Once a modal window has gone, the window it stood over is active again, holding the keys, and stays
// so once the window manager and the program have handled all that came of the windows that went:
// typing reaches its field.
void TestModalKeyboardFocus::windowIsActiveAgainAfterItsModalWindowGoes()
{
    QFETCH(bool, afterDialog);
    QWidget window;
    window.resize(400, 300);
    auto *field = new QLineEdit(&window);
    TestSupport::showFocused(&window, field);
    QDialog dialog(&window);
    TransientWindow::makeWindowModal(&dialog);
    if (afterDialog) {
        dialog.show();
        BRELVO_TRY_VERIFY(keysSettledIn(dialog.winId()));
        dialog.accept();
    }
    // The box goes while the program, loading, has yet to hear that it is on the screen.
    auto *box = new ProgressBox(&window);
    box->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    box->open();
    QVERIFY(OtherProgram::waitHandlingNothing([box] { return DesktopWindows::isViewable(box->winId()); }));
    box->hide();
    box->deleteLater();
    BRELVO_TRY_VERIFY(keysSettledIn(window.winId()) && window.isActiveWindow());
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
}

// The user clicks the window beside its dialog, which has the window given the keys, and goes on to
// another program before this one has heard that the window has them; the dialog then closes. The keys
// stay with the other program: the program passes them on to its dialog, and back to its window, only
// while no other program's window has them.
void TestModalKeyboardFocus::keysAnotherProgramTookStayThere()
{
    OtherProgram other;
    QVERIFY(other.show(QRect(1200, 100, 400, 300)));
    QWidget window;
    showWithTheKeys(&window);
    if (QTest::currentTestFailed())
        return;
    QDialog dialog(&window);
    dialog.resize(200, 100);
    TransientWindow::makeWindowModal(&dialog);
    dialog.show();
    BRELVO_TRY_VERIFY(keysSettledIn(dialog.winId()));

    // The framework answers a click into the window by asking for it to be made the active one: asked
    // here without the click, so that the program handles nothing of what follows meanwhile.
    window.windowHandle()->requestActivate();
    QVERIFY2(other.waitForKeysIn(window.winId()), "the window did not get the keys");
    other.takeKeys();
    QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
    QVERIFY(TestLimits::handleQueuedEvents());
    dialog.hide();
    QVERIFY(TestLimits::handleQueuedEvents());
    QVERIFY2(keysSettledIn(other.window()), "the keys left the other program");
}

void TestModalKeyboardFocus::keysComeBackAfterThePicker_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("OK") << QStringLiteral("btn_accept");
    QTest::newRow("Cancel") << QStringLiteral("btn_cancel");
    QTest::newRow("Return") << QStringLiteral("Return");
    QTest::newRow("Escape") << QStringLiteral("Escape");
}

// A colour well's picker, a window of its own over the well's window, opened with a click and closed
// with its buttons or keys: the keys are back in the window, in the field that held them before.
void TestModalKeyboardFocus::keysComeBackAfterThePicker()
{
    QFETCH(QString, ending);
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    auto *field = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 30);
    auto *well = new ColorPickerWell(&window);
    well->setGeometry(10, 60, 40, 24);
    TestSupport::showFocused(&window, field);
    BRELVO_TRY_VERIFY(keysSettledIn(window.winId()));

    DesktopWindows::click(DesktopWindows::screenRect(window.winId()).topLeft() + well->geometry().center());
    ColorPicker *picker = well->picker();
    BRELVO_TRY_VERIFY(picker->isVisible());
    QVERIFY(TestLimits::waitForWindowExposed(picker));
    const auto onPicker = [picker](const char *name) {
        const auto *part = picker->findChild<QWidget *>(QString::fromLatin1(name));
        return part ? DesktopWindows::screenRect(picker->winId()).topLeft() + part->mapTo(picker, part->rect().center())
                    : QPoint();
    };
    // A colour chosen on the board, which gives the picker the keys where no window manager did as it
    // showed.
    DesktopWindows::click(onPicker("colorBoard"));
    BRELVO_TRY_VERIFY(keysSettledIn(picker->winId()));
    if (ending.startsWith(QLatin1String("btn_"))) {
        DesktopWindows::click(onPicker(qPrintable(ending)));
    } else {
        QVERIFY(DesktopWindows::pressKeys(ending));
    }
    BRELVO_TRY_VERIFY(!picker->isVisible());
    BRELVO_TRY_VERIFY2(keysSettledIn(window.winId()) && window.isActiveWindow(), "the keys are not back in the window");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
}

// A window over the main window goes and the program makes another of its windows, on the screen
// already, the active one before it hears of anything else (the picker after its colour explorer): that
// window is the active one, holding the keys, not the window under the one gone.
void TestModalKeyboardFocus::windowActivatedAsAnotherGoesTakesTheKeys()
{
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    TestSupport::showActive(&window);
    QWidget next(&window, Qt::Tool);
    next.setGeometry(500, 300, 200, 100);
    auto *field = new QLineEdit(&next);
    field->setFocus();
    next.setAttribute(Qt::WA_ShowWithoutActivating);
    next.show();
    QVERIFY(TestLimits::waitForWindowExposed(&next));
    QWidget going(&window, Qt::Tool);
    going.setGeometry(300, 200, 200, 100);
    TestSupport::showActive(&going);
    BRELVO_TRY_VERIFY(keysSettledIn(going.winId()));

    going.hide();
    QCoreApplication::sendPostedEvents();
    next.activateWindow();
    BRELVO_TRY_VERIFY2(keysSettledIn(next.winId()) && next.isActiveWindow(), "the keys are not in the window activated");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
}

void TestModalKeyboardFocus::windowShownWhileAnotherProgramHasTheKeys_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("busy");
    // A dialog the program queues, a batch's summary; the box of a project's pictures loading; a notice
    // that goes by itself ("Please wait"). The other program took the keys while this one handled its
    // events, or while it was busy and heard nothing of it.
    for (const char *shown : {"dialog", "box", "notice"}) {
        QTest::addRow("%s", shown) << QString::fromLatin1(shown) << false;
        QTest::addRow("%s, the program busy", shown) << QString::fromLatin1(shown) << true;
    }
}

// The program shows a window over its window of its own accord while the user works in another program:
// the keys stay there, and a key typed reaches it; the window asks for the user's attention instead,
// lifts no window of the program over the other program's, and stands modal over the window all the same. The user comes back to the dialog by clicking the window
// beside it, and the keys go on to the dialog; the box and the notice go by themselves, and the window
// they stood over asks for the user's attention.
void TestModalKeyboardFocus::windowShownWhileAnotherProgramHasTheKeys()
{
    QFETCH(QString, shown);
    QFETCH(bool, busy);
    OtherProgram other;
    QVERIFY(other.show(QRect(1200, 100, 400, 300)));
    QWidget window;
    showWithTheKeys(&window);
    if (QTest::currentTestFailed())
        return;

    other.takeKeys();
    QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
    if (!busy)
        BRELVO_TRY_VERIFY(!QGuiApplication::focusWindow());
    QWidget *over = nullptr;
    QLineEdit *field = nullptr;
    if (shown == QLatin1String("dialog")) {
        auto *dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(200, 100);
        field = new QLineEdit(dialog);
        TransientWindow::makeWindowModal(dialog);
        dialog->open();
        over = dialog;
    } else if (shown == QLatin1String("box")) {
        auto *box = new ProgressBox(&window);
        box->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
        box->open();
        over = box;
    } else {
        // It goes by itself only after the test has looked.
        showErrorModal(&window, QStringLiteral("Please wait"), QStringLiteral("An export is still in progress."), QString(),
                       10 * TestLimits::waitMs());
        over = window.findChild<MessageDialog *>();
    }
    QVERIFY(over);
    BRELVO_TRY_VERIFY(DesktopWindows::isViewable(over->winId()));
    QVERIFY2(keysSettledIn(other.window()) && !other.lostKeys(), "the window shown took the keys");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    QVERIFY2(other.waitForTypedKey(), "the key typed did not reach the other program");
    BRELVO_TRY_VERIFY2(other.seesAttentionAskedFor(over->winId()), "the window shown does not ask for attention");
    QVERIFY2(!underWindowManager() || standsAbove(other.window(), window.winId()), "the window rose over the other program's");
    QCOMPARE(QApplication::activeModalWidget(), over);

    if (field) {
        const QPoint beside = besideOnScreen(&window, over);
        QVERIFY(!beside.isNull());
        giveKeysByClick(&window, beside);
        BRELVO_TRY_VERIFY2(keysSettledIn(over->winId()) && over->isActiveWindow(), "the keys did not go on to the dialog");
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
        BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
        over->close();
        return;
    }
    const WId gone = over->winId();
    over->close();
    BRELVO_TRY_VERIFY(!DesktopWindows::isViewable(gone));
    QVERIFY2(keysSettledIn(other.window()) && !other.lostKeys(), "the keys left the other program");
    BRELVO_TRY_VERIFY2(other.seesAttentionAskedFor(window.winId()), "the window does not ask for attention");
}

void TestModalKeyboardFocus::windowTheUserCameBackToHandsTheKeysOnAsItGoes_data()
{
    QTest::addColumn<bool>("shownWhileAway");
    QTest::addColumn<bool>("byClick");
    QTest::newRow("shown while away, back by a click into it") << true << true;
    QTest::newRow("shown while away, brought up") << true << false;
    QTest::newRow("opened, left, back by a click into it") << false << true;
    QTest::newRow("opened, left, brought up") << false << false;
}

// The user comes back from another program, which stands partly over the window, to a dialog over the
// window, one the program showed while the user was away (a batch's summary) or one the user opened
// before leaving, by a click into it or by bringing it up through the window manager (a task bar,
// Alt+Tab): the window comes up with it. Escape closes the dialog, and the keys go to the window it stood
// over: typing reaches its field.
void TestModalKeyboardFocus::windowTheUserCameBackToHandsTheKeysOnAsItGoes()
{
    QFETCH(bool, shownWhileAway);
    QFETCH(bool, byClick);
    OtherProgram other;
    QVERIFY(other.show(QRect(550, 150, 400, 300)));
    QWidget window;
    auto *field = new QLineEdit(&window);
    showWithTheKeys(&window);
    if (QTest::currentTestFailed())
        return;
    field->setFocus();
    const QPointer<QDialog> dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(200, 100);
    TransientWindow::makeWindowModal(dialog);
    if (shownWhileAway) {
        other.takeKeys();
        QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
        dialog->open();
        BRELVO_TRY_VERIFY(DesktopWindows::isViewable(dialog->winId()));
        QVERIFY2(keysSettledIn(other.window()), "the dialog took the keys");
    } else {
        dialog->open();
        BRELVO_TRY_VERIFY(keysSettledIn(dialog->winId()));
        other.takeKeys();
        QVERIFY2(other.waitForKeys(), "the other program did not take the keys");
    }

    if (byClick)
        giveKeysByClick(dialog, DesktopWindows::screenRect(dialog->winId()).center());
    else
        DesktopWindows::bringUp(dialog->winId());
    BRELVO_TRY_VERIFY2(keysSettledIn(dialog->winId()) && dialog->isActiveWindow(), "the dialog did not get the keys");
    QVERIFY2(!underWindowManager() || standsAbove(window.winId(), other.window()), "the window stayed under the other program");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY(!dialog);
    BRELVO_TRY_VERIFY2(keysSettledIn(window.winId()) && window.isActiveWindow(), "the keys did not go to the window");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
}

// The user answers a question over the window (the batch's question whether to stop) when the program
// shows a box over the same window by itself (a picture of the batch loading): the question keeps the keys
// and stays over the box, and Tab and Return answer it. The box, still up, stands modal over the window
// then, with the keys.
void TestModalKeyboardFocus::boxShownUnderAQuestionLeavesItTheKeys()
{
    QWidget window;
    showWithTheKeys(&window);
    if (QTest::currentTestFailed())
        return;
    auto *question = new MessageDialog(&window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    TransientWindow::makeWindowModal(question);
    question->setMessage(QStringLiteral("Would you like to continue?"));
    question->setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    question->setPrimaryButton(QDialogButtonBox::Yes);
    int answer = -1;
    connect(question, &QDialog::finished, question, [&answer](int result) { answer = result; });
    question->open();
    const WId asking = question->winId();
    BRELVO_TRY_VERIFY(keysSettledIn(asking));

    auto *box = new ProgressBox(&window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    box->open();
    BRELVO_TRY_VERIFY(DesktopWindows::isViewable(box->winId()));
    QVERIFY2(keysSettledIn(asking), "the box took the keys");
    QVERIFY2(standsAbove(asking, box->winId()), "the box covers the question");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Tab")));
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Return")));
    BRELVO_TRY_COMPARE(answer, int(QDialogButtonBox::No));

    BRELVO_TRY_VERIFY2(keysSettledIn(box->winId()) && box->isActiveWindow(), "the box did not get the keys");
    QCOMPARE(QApplication::activeModalWidget(), box);
    box->close();
}

void TestModalKeyboardFocus::noticeGoingWhileAnotherProgramHoldsTheKeyboard_data()
{
    QTest::addColumn<bool>("byItself");
    QTest::newRow("going by itself") << true;
    QTest::newRow("closed with a click on OK") << false;
}

// The user is in a notice over the window ("Please wait") when a window switcher (Alt+Tab), another
// program, takes hold of the keyboard for the user's turn to another program. A notice that goes by itself
// meanwhile leaves the keys where they rest until it has gone, as the server then takes them to no window:
// the user may be on the way elsewhere. The user who clicks OK meanwhile is with the program: the keys go
// to the window as the notice goes (on a bare server nobody else gives them to it), and are there once the
// switcher lets the keyboard go.
void TestModalKeyboardFocus::noticeGoingWhileAnotherProgramHoldsTheKeyboard()
{
    QFETCH(bool, byItself);
    OtherProgram other;
    QVERIFY(other.show(QRect(1200, 100, 400, 300)));
    QWidget window;
    showWithTheKeys(&window);
    if (QTest::currentTestFailed())
        return;
    // It goes by itself only when the test has it go, as its time would run out.
    showErrorModal(&window, QStringLiteral("Please wait"), QStringLiteral("An export is still in progress."), QString(),
                   10 * TestLimits::waitMs());
    const QPointer<MessageDialog> notice = window.findChild<MessageDialog *>();
    QVERIFY(notice);
    const WId going = notice->winId();
    BRELVO_TRY_VERIFY(keysSettledIn(going));

    other.watchKeysGoingToNoWindow();
    QVERIFY2(other.holdKeyboard(), "the switcher could not hold the keyboard");
    // The program has heard that the keys went for the grab.
    BRELVO_TRY_VERIFY(!QGuiApplication::focusWindow());
    if (byItself) {
        notice->close();
    } else {
        const auto *ok = notice->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        DesktopWindows::click(DesktopWindows::screenRect(going).topLeft() + ok->mapTo(notice, ok->rect().center()));
    }
    BRELVO_TRY_VERIFY(!DesktopWindows::isViewable(going));
    QVERIFY(TestLimits::handleQueuedEvents());
    if (byItself) {
        QVERIFY2(other.keysWentToNoWindow(), "the notice handed the keys on");
        return;
    }
    other.letKeyboardGo();
    BRELVO_TRY_VERIFY2(keysSettledIn(window.winId()) && window.isActiveWindow(), "the keys are not in the window");
}

// A window manager started after the program (as a session restores it) rests the keys on a window of its
// own, where it keeps them while no program's window has them: a dialog the program shows then takes them,
// and once it goes they are in the window it stood over.
void TestModalKeyboardFocus::keysOnTheWindowManagersOwnWindowAreNoProgramsKeys()
{
    if (!underWindowManager())
        QSKIP("Without a window manager no window of its own holds the keys.");
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    BRELVO_TRY_VERIFY(DesktopWindows::isViewable(window.winId()) && DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
    QVERIFY2(DesktopWindows::ownedByWindowManager(DesktopWindows::keyboardFocus()),
             "the keys do not rest on the window manager's own window");

    const QPointer<QDialog> dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(200, 100);
    TransientWindow::makeWindowModal(dialog);
    dialog->open();
    BRELVO_TRY_VERIFY2(keysSettledIn(dialog->winId()) && dialog->isActiveWindow(), "the dialog did not take the keys");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY(!dialog);
    BRELVO_TRY_VERIFY2(keysSettledIn(window.winId()) && window.isActiveWindow(), "the keys did not go to the window");
}

int main(int argc, char *argv[])
{
    // Where the keys go does not depend on the screen's ratio: one ratio each.
    const QStringList desktops{QStringLiteral("none-1"), QStringLiteral("openbox-1"), QStringLiteral("kwin-1"),
                               QStringLiteral("xfwm4-1"), QStringLiteral("metacity-1")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        TestModalKeyboardFocus test;
        return TestSupport::runTests(&test, count, arguments);
    });
}

#include "tst_modalkeyboardfocus.moc"
