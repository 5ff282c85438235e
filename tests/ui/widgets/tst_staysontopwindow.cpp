#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/StaysOnTopWindow.h"
#include "ui/widgets/TransientWindow.h"

#include <QApplication>
#include <QDialog>
#include <QtTest/QtTest>

#include <memory>

namespace {

QString stackingText()
{
    QStringList windows;
    const QList<WId> stacking = DesktopWindows::managedStacking();
    for (WId window : stacking)
        windows << QStringLiteral("0x%1").arg(window, 0, 16);
    return windows.join(QStringLiteral(", "));
}

bool stacksAbove(WId upper, WId lower)
{
    const QList<WId> stacking = DesktopWindows::managedStacking();
    return stacking.indexOf(upper) > stacking.indexOf(lower) && stacking.indexOf(lower) >= 0;
}

} // namespace

// A window kept on top over the program's window, as the history is: the windows the program shows over
// that window afterwards stand above it once they are active, wholly in view, also once the user clicks the
// kept one, and it stays over the window; once it hides they stack as before, on top no more unless they stay
// on top of their own. On the desktops
// users run: under openbox, Plasma's KWin, Xfce's xfwm4 and GNOME's metacity, each started before any
// window as a session starts it.
class TestStaysOnTopWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowsOverTheSameWindowStandAboveIt_data();
    void windowsOverTheSameWindowStandAboveIt();
};

void TestStaysOnTopWindow::windowsOverTheSameWindowStandAboveIt_data()
{
    QTest::addColumn<QString>("opened");
    for (const char *opened :
         {"dialog modal to the window", "window kept above the window", "window staying on top of its own"})
        QTest::newRow(opened) << QString::fromLatin1(opened);
}

void TestStaysOnTopWindow::windowsOverTheSameWindowStandAboveIt()
{
    QFETCH(QString, opened);
    QWidget window;
    window.setGeometry(100, 100, 1000, 700);
    TestSupport::showActive(&window);
    QDialog kept(&window);
    kept.resize(700, 500);
    StaysOnTopWindow::keep(&kept);
    QVERIFY(kept.windowFlags() & Qt::WindowStaysOnTopHint);
    kept.show();
    QVERIFY(TestLimits::waitForWindowExposed(&kept));
    TestSupport::showActive(&window);
    BRELVO_TRY_VERIFY2(stacksAbove(kept.winId(), window.winId()), qPrintable(stackingText()));

    // Made as the program makes its dialogs, its pickers (without a parent) and its pickers that stay on top.
    std::unique_ptr<QWidget> over;
    if (opened == QLatin1String("dialog modal to the window")) {
        over = std::make_unique<QDialog>(&window);
        TransientWindow::makeWindowModal(over.get());
    } else {
        over = std::make_unique<QWidget>(nullptr, Qt::Window);
        if (opened == QLatin1String("window staying on top of its own"))
            over->setWindowFlags(over->windowFlags() | Qt::WindowStaysOnTopHint);
        TransientWindow::keepAbove(over.get(), &window);
    }
    over->resize(400, 300);
    TestSupport::showActive(over.get());
    BRELVO_TRY_VERIFY2(
        stacksAbove(over->winId(), kept.winId()) && DesktopWindows::whollyInView(over->winId()),
        qPrintable(
            QStringLiteral("0x%1 under the window kept on top: %2").arg(over->winId(), 0, 16).arg(stackingText())));
    QVERIFY(stacksAbove(kept.winId(), window.winId()));

    // A click on the kept window where the other does not cover it raises the kept one over the window only.
    const QPoint onKept = DesktopWindows::uncovered(DesktopWindows::screenRect(kept.winId()),
                                                    DesktopWindows::frameRect(over->winId()));
    QVERIFY(!onKept.isNull());
    DesktopWindows::click(onKept);
    QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && TestLimits::handleQueuedEvents() &&
            DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
    QVERIFY2(stacksAbove(over->winId(), kept.winId()) && DesktopWindows::whollyInView(over->winId()),
             qPrintable(QStringLiteral("a click on the window kept on top raised it over 0x%1: %2")
                            .arg(over->winId(), 0, 16)
                            .arg(stackingText())));
    QVERIFY(stacksAbove(kept.winId(), window.winId()));

    kept.hide();
    const bool ownStaysOnTop = opened == QLatin1String("window staying on top of its own");
    BRELVO_TRY_COMPARE(DesktopWindows::staysOnTop(over->winId()), ownStaysOnTop);
    QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()));
    QCOMPARE(DesktopWindows::staysOnTop(over->winId()), ownStaysOnTop);
    QVERIFY(stacksAbove(over->winId(), window.winId()));
    QCOMPARE(DesktopWindows::transientParentOf(over->winId()), window.winId());
}

int main(int argc, char *argv[])
{
    // What the window manager does does not depend on the screen's ratio: one ratio each.
    const QStringList desktops{QStringLiteral("openbox-1"), QStringLiteral("kwin-1"), QStringLiteral("xfwm4-1"),
                               QStringLiteral("metacity-1")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        TestStaysOnTopWindow test;
        return TestSupport::runTests(&test, count, arguments);
    });
}
#include "tst_staysontopwindow.moc"
