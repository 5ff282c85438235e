#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorExplorerButton.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/GradientSlider.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/TransientWindow.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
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

// A window with each control that opens a window of its own, made without a parent: a colour well, an
// eye-dropper button, a gradient's stop bar and a colour range.
struct TransientOwner
{
    TransientOwner()
    {
        window.resize(500, 300);
        well = new ColorPickerWell(&window);
        well->setGeometry(10, 10, 40, 24);
        dropper = new ColorExplorerButton(&window);
        dropper->move(10, 50);
        stops = new GradientSlider(&window);
        stops->setGeometry(10, 100, 300, 26);
        stops->setStops({{0.0, Qt::black}, {1.0, Qt::white}});
        range = new ColorSelector(&window);
        range->move(10, 140);
    }

    // Opens the window a user opens with the control, as a click does, and gives it once it shows; the
    // picker's eye-dropper from the well's picker.
    QWidget *open(const QString &opened)
    {
        QWidget *shown = nullptr;
        if (opened == QLatin1String("eye-dropper")) {
            QTest::mouseClick(dropper->findChild<QPushButton *>(QStringLiteral("btn")), Qt::LeftButton);
            shown = shownColorExplorer();
        } else if (opened == QLatin1String("eye-dropper of a colour range")) {
            QTest::mouseClick(range->findChild<QPushButton *>(QStringLiteral("pickColor")), Qt::LeftButton);
            shown = shownColorExplorer();
        } else if (opened == QLatin1String("picker of a gradient stop")) {
            // A click on the bar adds a stop there and opens its picker.
            QTest::mouseClick(stops->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 13));
            shown = stops->colorPicker();
        } else {
            QTest::mouseClick(well, Qt::LeftButton);
            shown = well->picker();
            if (opened == QLatin1String("picker's eye-dropper")) {
                if (!TestLimits::waitForWindowExposed(shown))
                    return nullptr;
                QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("btn_colorExplorer")), Qt::LeftButton);
                shown = shownColorExplorer();
            }
        }
        return shown && TestLimits::waitForWindowExposed(shown) ? shown : nullptr;
    }

    QWidget window;
    ColorPickerWell *well;
    ColorExplorerButton *dropper;
    GradientSlider *stops;
    ColorSelector *range;
};

} // namespace

// The window manager is told which window each of the program's windows stands over: the X property it
// reads, not the framework's own record, which the framework does not pass on for a plain window. On the
// desktops users run: under openbox and Plasma's KWin, each started before any window as a session
// starts it, and on a bare X server.
class TestTransientWindow : public QObject
{
    Q_OBJECT

private slots:
    void dialogNamesTheWindowItBlocks();
    void programKnowsWhereTheDialogIs();
    void windowWithoutParentNamesItsOwnersWindow_data();
    void windowWithoutParentNamesItsOwnersWindow();
    void windowModalDialogBlocksThem_data();
    void windowModalDialogBlocksThem();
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

// The program knows where the window manager put its dialog each time one shows, so that the dialog's
// lists open under their fields: openbox frames a dialog in a frame at the screen's corner and moves the
// frame afterwards without a word, and the program, which learns where its windows stand from the
// windowing system's notices, had read the corner for about one dialog in two.
void TestTransientWindow::programKnowsWhereTheDialogIs()
{
    QWidget window;
    window.setGeometry(100, 100, 1000, 700);
    TestSupport::showActive(&window);
    // A dialog of its own each time, as the program makes one for each opening.
    for (int opening = 1; opening <= 40; ++opening) {
        QDialog dialog(&window);
        dialog.resize(400, 300);
        TransientWindow::makeWindowModal(&dialog);
        dialog.show();
        QVERIFY(TestLimits::waitForWindowExposed(&dialog));
        // Once the window manager, and then the program, have handled all that came of the showing.
        QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && TestLimits::handleQueuedEvents());
        const QPoint known = dialog.mapToGlobal(QPoint());
        const QPoint placed = DesktopWindows::screenRect(dialog.winId()).topLeft();
        QVERIFY2(known == placed,
                 qPrintable(QStringLiteral("opening %1: the program has the dialog at %2,%3, the server at %4,%5")
                                .arg(opening)
                                .arg(known.x())
                                .arg(known.y())
                                .arg(placed.x())
                                .arg(placed.y())));
    }
}

void TestTransientWindow::windowWithoutParentNamesItsOwnersWindow_data()
{
    QTest::addColumn<QString>("opened");
    for (const char *opened : {"picker", "eye-dropper", "picker's eye-dropper", "picker of a gradient stop",
                               "eye-dropper of a colour range"})
        QTest::newRow(opened) << QString::fromLatin1(opened);
}

// The colour pickers and the eye-droppers are windows of their own, made without a parent: each names the
// window of the control that opened it, every time it opens.
void TestTransientWindow::windowWithoutParentNamesItsOwnersWindow()
{
    QFETCH(QString, opened);
    TransientOwner owner;
    TestSupport::showActive(&owner.window);
    for (int opening = 1; opening <= 2; ++opening) {
        const QString context = opened + QStringLiteral(", opening %1").arg(opening);
        QWidget *shown = owner.open(opened);
        QVERIFY2(shown, qPrintable(context));
        // The picker's eye-dropper stands over the picker.
        const WId expected = opened == QLatin1String("picker's eye-dropper") ? owner.well->picker()->winId()
                                                                             : owner.window.winId();
        QVERIFY2(DesktopWindows::transientParentOf(shown->winId()) == expected, qPrintable(context));
        QTest::keyClick(shown, Qt::Key_Escape);
        BRELVO_TRY_VERIFY2(!shown->isVisible(), qPrintable(context));
        if (owner.well->isPickerVisible())
            owner.well->picker()->hide();
    }
}

void TestTransientWindow::windowModalDialogBlocksThem_data()
{
    QTest::addColumn<QString>("opened");
    for (const char *opened : {"picker", "picker of a gradient stop", "eye-dropper of a colour range"})
        QTest::newRow(opened) << QString::fromLatin1(opened);
}

// A dialog made modal to the window blocks the windows that stand over it, as it blocks the window: a
// click that the window system hands them reaches nothing until the dialog is gone.
void TestTransientWindow::windowModalDialogBlocksThem()
{
    QFETCH(QString, opened);
    if (TestDesktops::windowManager() != QLatin1String("none") && opened.startsWith(QLatin1String("picker")))
        QSKIP("A window manager gives the dialog the activation, and a picker that loses it closes, as on a click "
              "elsewhere.");
    TransientOwner owner;
    TestSupport::showActive(&owner.window);
    QWidget *shown = owner.open(opened);
    QVERIFY(shown);
    // The picker and the eye-dropper both report a colour picked with it.
    QSignalSpy picked(shown, SIGNAL(colorChanged(QColor)));
    MessageDialog dialog(owner.stops);
    TransientWindow::makeWindowModal(&dialog);
    dialog.show();
    QVERIFY(TestLimits::waitForWindowExposed(&dialog));
    QVERIFY(shown->isVisible());
    // On the picker's colour board, a click picks a colour; on the eye-dropper, it ends the pick.
    const QPoint onBoard(shown->width() / 2, shown->height() / 4);
    QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, Qt::NoModifier, onBoard);
    QVERIFY(TestLimits::handleQueuedEvents());
    QCOMPARE(picked.count(), 0);

    dialog.hide();
    QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, Qt::NoModifier, onBoard);
    BRELVO_TRY_COMPARE(picked.count(), 1);
}

int main(int argc, char *argv[])
{
    // What the window manager is told and does does not depend on the screen's ratio: one ratio each.
    const QStringList desktops{QStringLiteral("none-1"), QStringLiteral("openbox-1"), QStringLiteral("kwin-1")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        TestTransientWindow test;
        return TestSupport::runTests(&test, count, arguments);
    });
}
#include "tst_transientwindow.moc"
