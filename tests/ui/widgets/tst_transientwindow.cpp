#include "tests/support/DesktopWindows.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorExplorerButton.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/TransientWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest/QtTest>

namespace {

QWidget *shownColorExplorer()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<ColorExplorer *>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

// The window manager is told which window each of the program's windows stands over: the X property it
// reads, not the framework's own record, which the framework does not pass on for a plain window.
class TestTransientWindow : public QObject
{
    Q_OBJECT

private slots:
    void dialogNamesTheWindowItBlocks();
    void windowWithoutParentNamesItsOwnersWindow_data();
    void windowWithoutParentNamesItsOwnersWindow();
};

// A dialog over a control of the window: frameless and modal as the program's dialogs are, it names the
// window each time it shows (the framework takes the name away as it shows a plain window).
void TestTransientWindow::dialogNamesTheWindowItBlocks()
{
    QWidget window;
    window.resize(400, 300);
    auto *control = new QPushButton(QStringLiteral("Delete"), &window);
    TestSupport::showActive(&window);
    MessageDialog dialog(control);
    TransientWindow::makeWindowModal(&dialog);
    QCOMPARE(dialog.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    for (int showing = 1; showing <= 2; ++showing) {
        const QString context = QStringLiteral("showing %1").arg(showing);
        dialog.show();
        QVERIFY(TestLimits::waitForWindowExposed(&dialog));
        QVERIFY2(DesktopWindows::transientParentOf(dialog.winId()) == window.winId(), qPrintable(context));
        dialog.hide();
    }
}

void TestTransientWindow::windowWithoutParentNamesItsOwnersWindow_data()
{
    QTest::addColumn<QString>("opened");
    QTest::newRow("colour picker of a well") << QStringLiteral("picker");
    QTest::newRow("eye-dropper of a button") << QStringLiteral("eye-dropper");
    QTest::newRow("eye-dropper of a picker") << QStringLiteral("picker's eye-dropper");
}

// The colour picker and the eye-dropper are windows of their own, made without a parent: each names the
// window of the control that opened it, every time it opens.
void TestTransientWindow::windowWithoutParentNamesItsOwnersWindow()
{
    QFETCH(QString, opened);
    QWidget window;
    window.resize(400, 300);
    auto *well = new ColorPickerWell(&window);
    well->setGeometry(10, 10, 40, 24);
    auto *dropper = new ColorExplorerButton(&window);
    dropper->move(10, 50);
    TestSupport::showActive(&window);
    for (int opening = 1; opening <= 2; ++opening) {
        const QString context = opened + QStringLiteral(", opening %1").arg(opening);
        QWidget *shown = nullptr;
        WId owner = window.winId();
        if (opened == QLatin1String("eye-dropper")) {
            QTest::mouseClick(dropper->findChild<QPushButton *>(QStringLiteral("btn")), Qt::LeftButton);
            BRELVO_TRY_VERIFY((shown = shownColorExplorer()));
        } else {
            QTest::mouseClick(well, Qt::LeftButton);
            shown = well->picker();
            if (opened == QLatin1String("picker's eye-dropper")) {
                QVERIFY(TestLimits::waitForWindowExposed(shown));
                owner = shown->winId();
                QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("btn_colorExplorer")), Qt::LeftButton);
                BRELVO_TRY_VERIFY((shown = shownColorExplorer()));
            }
        }
        QVERIFY(TestLimits::waitForWindowExposed(shown));
        QVERIFY2(DesktopWindows::transientParentOf(shown->winId()) == owner, qPrintable(context));
        QTest::keyClick(shown, Qt::Key_Escape);
        BRELVO_TRY_VERIFY2(!shown->isVisible(), qPrintable(context));
        if (well->isPickerVisible())
            well->picker()->hide();
    }
}

BRELVO_TEST_MAIN_WITH(QApplication, TestTransientWindow)
#include "tst_transientwindow.moc"
