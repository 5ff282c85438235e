/*
 * Drives a LayerTool with simulated mouse and key events and checks its mode switch, its channel
 * menu and its Tab order. Each test builds its own tool and shows it before sending input. Menus
 * are answered by a callback handed to whenPopupOpens before the click that opens them, and the
 * effect is then read back from the tool, its histogram or its signal spies.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "ui/panels/LayerTool.h"
#include "ui/widgets/Histogram.h"
#include "ui/widgets/MenuButton.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

class TestLayerTool : public QObject
{
    Q_OBJECT

private slots:
    void modesSwitchTheToolArea();
    void optionsMenuChoosesTheChannel();
    void tabStaysInsideWithoutWrapping();
};

void TestLayerTool::modesSwitchTheToolArea()
{
    LayerTool tool;
    tool.resize(300, 200);
    TestSupport::showActive(&tool);
    QCOMPARE(tool.mode(), LayerTool::Histogram);
    QVERIFY(tool.histogram());
    // The spies start after the tool is shown, so signals sent while it was set up are not
    // counted.
    QSignalSpy changed(&tool, &LayerTool::toolChanged);
    QSignalSpy renders(&tool, &LayerTool::requestRender);

    tool.setMode(LayerTool::Histogram);
    QCOMPARE(changed.count(), 0);

    // The mode menu, as the user opens it from its button.
    const auto chooser = TestSupport::whenPopupOpens([](QWidget *popup) {
        // The first Down lands on the first entry, Histogram, and the second on None, which Return
        // then takes.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(tool.modeButton(), Qt::LeftButton);
    BRELVO_TRY_COMPARE(tool.mode(), LayerTool::None);
    QCOMPARE(changed.count(), 1);
    // Leaving the histogram must not ask for a render; coming back to it further down asks for
    // exactly one.
    QCOMPARE(renders.count(), 0);
    QCOMPARE(tool.modeButton()->text(), QStringLiteral("None"));
    QVERIFY(!tool.optionsButton()->isEnabled());
    QVERIFY(!tool.findChild<QWidget *>(QStringLiteral("contents"))->isVisible());
    QVERIFY(!tool.findChild<QWidget *>(QStringLiteral("line_1"))->isVisible());
    // A render that arrives now is dropped.
    tool.newRenderAvailable(nullptr);

    tool.setMode(LayerTool::Histogram);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(renders.count(), 1);
    QVERIFY(tool.histogram());
    QVERIFY(tool.findChild<QWidget *>(QStringLiteral("contents"))->isVisible());
    const QList<QAction *> actions = tool.modeMenu()->actions();
    QVERIFY(actions.at(0)->isChecked() && !actions.at(1)->isChecked());
}

void TestLayerTool::optionsMenuChoosesTheChannel()
{
    LayerTool tool;
    tool.resize(300, 200);
    TestSupport::showActive(&tool);
    QStringList checkedWhenOpened;
    auto chooseRed = [&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        for (QAction *action : menu->actions()) {
            if (action->isChecked())
                checkedWhenOpened << action->text();
        }
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    };
    auto waiter = TestSupport::whenPopupOpens(chooseRed);
    QTest::mouseClick(tool.optionsButton(), Qt::LeftButton);
    // RGB is the first entry and Red the second, so two Downs and Return give mode 1.
    BRELVO_TRY_COMPARE(tool.histogram()->mode(), 1);
    waiter = TestSupport::whenPopupOpens([&](QWidget *popup) {
        chooseRed(popup);
    });
    QTest::mouseClick(tool.optionsButton(), Qt::LeftButton);
    // The list gathers over both openings: the first found RGB checked, the second Red, so the
    // menu follows the earlier choice.
    QCOMPARE(checkedWhenOpened, QStringList({"RGB", "Red"}));

    // A menu closed without a choice: the next release only clears the flag.
    waiter = TestSupport::whenPopupOpens([](QWidget *popup) { popup->close(); });
    // Three clicks belong together: this one opens a menu that is closed at once, the next opens
    // nothing, and the third opens it again. The callback set before the second click stays armed
    // for the third.
    QTest::mouseClick(tool.optionsButton(), Qt::LeftButton);
    bool opened = false;
    waiter = TestSupport::whenPopupOpens([&](QWidget *popup) {
        opened = true;
        popup->close();
    });
    QTest::mouseClick(tool.optionsButton(), Qt::LeftButton);
    // A menu the click opened is open once what it queued is handled: the waiter has seen it, or it shows.
    QVERIFY(TestLimits::handleQueuedEvents());
    QVERIFY(!opened && !QApplication::activePopupWidget());
    QTest::mouseClick(tool.optionsButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(opened);

    // Each switch back to the histogram starts from all channels.
    tool.setMode(LayerTool::None);
    tool.setMode(LayerTool::Histogram);
    // Red, mode 1, was the choice before the switch, so 0 here shows a reset and not a leftover.
    QCOMPARE(tool.histogram()->mode(), 0);
}

void TestLayerTool::tabStaysInsideWithoutWrapping()
{
    LayerTool tool;
    TestSupport::showFocused(&tool, tool.optionsButton());
    QTest::keyClick(tool.optionsButton(), Qt::Key_Tab);
    // No wrap-around to the first button.
    QVERIFY(!tool.modeButton()->hasFocus());
    QTest::keyClick(tool.optionsButton(), Qt::Key_Backtab);
    BRELVO_TRY_VERIFY(tool.modeButton()->hasFocus());

    // In None mode the options button is disabled, so Tab must not put the focus on it.
    tool.setMode(LayerTool::None);
    tool.modeButton()->setFocus();
    QTest::keyClick(tool.modeButton(), Qt::Key_Tab);
    QVERIFY(!tool.optionsButton()->hasFocus());
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestLayerTool)
#include "tst_layertool.moc"
