#include "tests/support/DesktopWindows.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/ModalKeyboardFocus.h"
#include "ui/widgets/ProgressBox.h"
#include "ui/widgets/TransientWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QX11Info>
#include <QtTest/QtTest>

#include <xcb/xcb.h>

namespace {

// Gives the keys to the native window as a window manager does on a click into it: at once, stamped
// with the server's time, so that an earlier request of the program's for another window loses to it.
void giveKeysAsWindowManager(QWidget *window)
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

} // namespace

// The keys stay where the program's modal windows let them go, on a display without a window manager,
// where the program's own requests and the server's focus decide.
class TestModalKeyboardFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogThatShowsTakesTheKeys();
    void keysGivenToBlockedWindowGoOnToTheDialog();
    void windowIsActiveAgainAfterItsModalWindowGoes_data();
    void windowIsActiveAgainAfterItsModalWindowGoes();
};

void TestModalKeyboardFocus::initTestCase()
{
    // The application object of the program makes one as it starts.
    new ModalKeyboardFocus(qApp);
}

// A dialog takes the keys from the window it shows over, also where the window manager gives them to
// that window again as the dialog shows, which tells the program nothing: the framework's request for
// them, made for the dialog once the server has shown it with the time of the last event the program
// read, then loses to the window manager's in about one showing of twelve.
void TestModalKeyboardFocus::dialogThatShowsTakesTheKeys()
{
    QWidget window;
    window.resize(400, 300);
    TestSupport::showActive(&window);
    QDialog dialog(&window);
    TransientWindow::makeWindowModal(&dialog);
    for (int showing = 1; showing <= 100; ++showing) {
        BRELVO_TRY_COMPARE(DesktopWindows::keyboardFocus(), window.winId());
        dialog.show();
        giveKeysAsWindowManager(&window);
        BRELVO_TRY_VERIFY2(DesktopWindows::keyboardFocus() == dialog.winId(), qPrintable(QStringLiteral("showing %1").arg(showing)));
        dialog.hide();
    }
}

// A window manager that gives the keys to the window clicked beside a dialog, and refuses the program's
// request to pass them on: the keys go on to the dialog all the same, and typing reaches it.
void TestModalKeyboardFocus::keysGivenToBlockedWindowGoOnToTheDialog()
{
    QWidget window;
    window.resize(400, 300);
    TestSupport::showActive(&window);
    QDialog dialog(&window);
    TransientWindow::makeWindowModal(&dialog);
    auto *field = new QLineEdit(&dialog);
    dialog.show();
    BRELVO_TRY_COMPARE(DesktopWindows::keyboardFocus(), dialog.winId());
    field->setFocus();
    for (int click = 1; click <= 3; ++click) {
        giveKeysAsWindowManager(&window);
        BRELVO_TRY_COMPARE(DesktopWindows::keyboardFocus(), dialog.winId());
        QVERIFY(TestLimits::handleQueuedEvents());
        QVERIFY(dialog.isActiveWindow());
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

// Once a modal window has gone, the window it stood over is active again, holding the keys: typing
// reaches its field.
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
        QVERIFY(TestLimits::waitForWindowActive(&dialog));
        dialog.accept();
    }
    auto *box = new ProgressBox(&window);
    box->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    box->open();
    QVERIFY(TestLimits::handleQueuedEvents());
    box->hide();
    box->deleteLater();
    BRELVO_TRY_VERIFY(window.isActiveWindow());
    BRELVO_TRY_COMPARE(DesktopWindows::keyboardFocus(), window.winId());
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("A")));
    BRELVO_TRY_COMPARE(field->text(), QStringLiteral("a"));
}

BRELVO_TEST_MAIN_WITH(QApplication, TestModalKeyboardFocus)
#include "tst_modalkeyboardfocus.moc"
