/*
 * Drives button-like widgets and an activity indicator with synthetic mouse and key events, and
 * checks the signals, states, texts and pixels that result. Signal spies are attached before the
 * input they count. Slots ending in _data supply the rows for the test of the same name. Layout
 * and timers need the event loop, so results that depend on them are polled for. The activity
 * indicator is never shown but rendered into an image.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/ActionButton.h"
#include "ui/widgets/ActivityIndicator.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/LongPushButton.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/TabButton.h"
#include "ui/widgets/TabButtons.h"
#include "ui/widgets/VisibilityButton.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest/QtTest>

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    // The two counts add up to one in each row: a press ends as a click or as a long release, not
    // as both.
    void longPushButtonPressDurations_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("longReleases");
        QTest::newRow("quick click") << 20 << 1 << 0;
        QTest::newRow("well short of the hold") << 100 << 1 << 0;
        QTest::newRow("held past 200 ms") << 320 << 0 << 1;
        QTest::newRow("held long") << 600 << 0 << 1;
    }

    void longPushButtonPressDurations()
    {
        QFETCH(int, holdMs);
        QFETCH(int, clicks);
        QFETCH(int, longReleases);

        LongPushButton button;
        button.setText(QStringLiteral("Export"));
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QSignalSpy longReleased(&button, &LongPushButton::longReleased);

        QTest::mousePress(&button, Qt::LeftButton);
        // Released by a timer due holdMs after the press: timers fire in the order they are due, however
        // late a busy machine runs them, so the hold's own timer comes first only when it is due first.
        bool released = false;
        // The button is the timer's context object, so a button destroyed early takes the pending
        // call with it. The release is sent from the event loop, which has to run during the hold
        // for the button's own timer to fire.
        QTimer::singleShot(holdMs, Qt::PreciseTimer, &button, [&button, &released] {
            QTest::mouseRelease(&button, Qt::LeftButton);
            released = true;
        });
        BRELVO_TRY_VERIFY(released);
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(longReleased.count(), longReleases);
        QVERIFY(!button.isDown());

        // Every press starts afresh: a quick click after a long press clicks normally.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), clicks + 1);
        // Past the hold's time: a hold still counted from the quick click would end by then.
        QVERIFY(TestLimits::passTimersDueWithin(250));
        QCOMPARE(longReleased.count(), longReleases);
    }

    void checkBoxTogglesOnPressAndOnEnter()
    {
        CheckBox box;
        box.setText(QStringLiteral("Embed profile"));
        box.show();
        QVERIFY(TestLimits::waitForWindowExposed(&box));
        QSignalSpy toggled(&box, &QCheckBox::toggled);

        QTest::mousePress(&box, Qt::LeftButton);
        QVERIFY(box.isChecked());
        QTest::mouseRelease(&box, Qt::LeftButton);
        QVERIFY(box.isChecked());
        // One report for press and release together: a box that flipped on the release as well
        // would count two and end unchecked.
        QCOMPARE(toggled.count(), 1);

        QTest::mouseClick(&box, Qt::RightButton);
        QVERIFY(box.isChecked());

        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY(!box.isChecked());
        QTest::keyClick(&box, Qt::Key_Enter);
        QVERIFY(box.isChecked());
        QCOMPARE(toggled.count(), 3);
    }

    // With the keyboard the button acts on the release: Return pressed leaves it checked, Return
    // released unchecks it, and the full Enter click flips it back once.
    void visibilityButtonTogglesOnEnterRelease()
    {
        VisibilityButton button;
        button.setChecked(true);
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));

        QTest::keyPress(&button, Qt::Key_Return);
        QVERIFY(button.isChecked());
        QTest::keyRelease(&button, Qt::Key_Return);
        QVERIFY(!button.isChecked());
        QTest::keyClick(&button, Qt::Key_Enter);
        QVERIFY(button.isChecked());
    }

    void tabButtonsReportReleasedValue()
    {
        TabButtons bar;
        bar.addButton(QStringLiteral("rgb"), QStringLiteral("RGB"), QStringLiteral("All channels"), true);
        bar.addButton(QStringLiteral("red"), QStringLiteral("Red"), QString(), false);
        bar.addButton(QStringLiteral("green"), QStringLiteral("Green"), QString(), false);
        bar.show();
        QVERIFY(TestLimits::waitForWindowExposed(&bar));
        // findChildren lists siblings in the order they were added, so the indexes follow the
        // addButton calls: 0 is rgb, 1 red, 2 green.
        const QList<TabButton *> tabs = bar.findChildren<TabButton *>();
        QCOMPARE(tabs.size(), 3);
        QCOMPARE(tabs.at(0)->toolTip(), QStringLiteral("All channels"));
        QSignalSpy selected(&bar, &TabButtons::selectedChanged);

        QTest::mouseClick(tabs.at(1), Qt::LeftButton);
        QVERIFY(tabs.at(1)->isChecked());
        QVERIFY(!tabs.at(0)->isChecked());
        // Releasing the tab that is already checked reports it again.
        QTest::mouseClick(tabs.at(1), Qt::LeftButton);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("red"));
        QCOMPARE(selected.at(1).at(0).toString(), QStringLiteral("red"));

        // A value set from code checks its tab without a report, and one that no tab has, such as
        // blue, leaves the checked tab alone. The count of 2 from the clicks therefore stands.
        bar.setValue(QStringLiteral("green"));
        QVERIFY(tabs.at(2)->isChecked());
        bar.setValue(QStringLiteral("blue"));
        QVERIFY(tabs.at(2)->isChecked());
        QCOMPARE(selected.count(), 2);
    }

    void tabLabelElidedWhenNarrowAndWholeWhenWide()
    {
        const QString label = QStringLiteral("Luminance and saturation");
        TabButton tab(label);
        // Too narrow for the whole text: a label 160 px wide gets a tab of 100 px. 0x2026 is the
        // ellipsis, which elision puts into text() itself and not just into the painted label.
        tab.setFixedWidth(QFontMetrics(tab.font()).horizontalAdvance(label) / 2 + 20);
        tab.show();
        QVERIFY(TestLimits::waitForWindowExposed(&tab));
        BRELVO_TRY_VERIFY(tab.text().endsWith(QChar(0x2026)));
        QVERIFY(tab.text().startsWith(QStringLiteral("Lumin")));

        tab.setFixedWidth(QFontMetrics(tab.font()).horizontalAdvance(label) + 40);
        BRELVO_TRY_COMPARE(tab.text(), label);
    }

    // A title cut while the bar was narrow comes back once the bar has room for every whole title,
    // though not for two tabs as wide as the longer one.
    void tabCutInANarrowBarGetsItsTitleBack()
    {
        const QString longTitle = QStringLiteral("Spill suppression");
        TabButtons bar;
        bar.addButton(QStringLiteral("basic"), QStringLiteral("Basic"), QString(), true);
        bar.addButton(QStringLiteral("spill"), longTitle, QString(), false);
        const QList<TabButton *> tabs = bar.findChildren<TabButton *>();
        QCOMPARE(tabs.size(), 2);
        const int longWidth = QFontMetrics(tabs.at(1)->font()).horizontalAdvance(longTitle) + 20;
        // Room for the longer title alone, but shared with the Basic tab, so the longer title has
        // to be cut.
        bar.resize(longWidth, 30);
        bar.show();
        QVERIFY(TestLimits::waitForWindowExposed(&bar));
        BRELVO_TRY_VERIFY(tabs.at(1)->text().endsWith(QChar(0x2026)));

        // With a longWidth of 120 this is 228 px: equal halves of 114 would fall short of 120, so
        // the spare room of the Basic tab counts.
        bar.resize(2 * longWidth - 12, 30);
        BRELVO_TRY_COMPARE(tabs.at(1)->text(), longTitle);
        QCOMPARE(tabs.at(0)->text(), QStringLiteral("Basic"));
    }

    void actionButtonFollowsItsAction()
    {
        QAction first(QStringLiteral("Soft proof"));
        first.setCheckable(true);
        QAction second(QStringLiteral("Other"));
        QSignalSpy firstTriggered(&first, &QAction::triggered);
        QSignalSpy secondTriggered(&second, &QAction::triggered);

        ActionButton button;
        button.setAction(&first);
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));
        QVERIFY(button.isCheckable());

        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(firstTriggered.count(), 1);
        QVERIFY(first.isChecked());
        QVERIFY(button.isChecked());

        first.setChecked(false);
        QVERIFY(!button.isChecked());
        first.setEnabled(false);
        QVERIFY(!button.isEnabled());

        // A new action takes over completely.
        second.setEnabled(true);
        // At this point the button is disabled and checkable from the first action; both states
        // must be replaced by the second's.
        button.setAction(&second);
        QVERIFY(button.isEnabled());
        QVERIFY(!button.isCheckable());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(secondTriggered.count(), 1);
        QCOMPARE(firstTriggered.count(), 1);
        // The first action is already disabled, so it is enabled and disabled again to signal real
        // changes. A button still following it would end up disabled.
        first.setEnabled(true);
        first.setEnabled(false);
        QVERIFY(button.isEnabled());
    }

    void menuButtonDropsItsMenuBelow()
    {
        MenuButton button;
        button.setText(QStringLiteral("Add effect"));
        button.showCaret();
        QMenu menu;
        QAction *blur = menu.addAction(QStringLiteral("Blur"));
        menu.addAction(QStringLiteral("Sharpen"));
        button.setMenu(&menu);
        // Setting the same menu again must not make a click open it twice: the timer below fires
        // once, so nothing would close a second showing.
        button.setMenu(&menu);
        button.move(100, 100);
        button.show();
        QVERIFY(TestLimits::waitForWindowExposed(&button));
        QSignalSpy triggered(blur, &QAction::triggered);

        QPoint shownAt;
        int timesShown = 0;
        // Armed before the click, because the checks right after the click need the menu to have
        // opened and closed within it. The timer fires in the menu's own event loop and has to
        // close the menu for the click to return.
        QTimer::singleShot(50, &menu, [&]() {
            shownAt = menu.pos();
            ++timesShown;
            // Already open: showing again does nothing.
            button.showMenu();
            blur->trigger();
            menu.close();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(timesShown, 1);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(shownAt, button.mapToGlobal(QPoint(0, button.height())));
        QCOMPARE(button.layoutDirection(), Qt::RightToLeft);
    }

    void activityIndicatorSpokes_data()
    {
        QTest::addColumn<int>("side");
        // The points are pixels of the image. At 16 px the top spoke fills y 0 to 4 in column 7
        // and the opposite one y 10 to 14 in column 6, while (7, 6) is 1 px from the centre, well
        // inside the inner radius of 3.
        QTest::addColumn<QPoint>("topSpoke");
        QTest::addColumn<QPoint>("bottomSpoke");
        QTest::addColumn<QPoint>("outsideSpokes");
        // Turned by 180 degrees about the centre, a spoke's column shifts left by its width.
        // 16 px: outer radius 7, inner 3, spokes 4 long and 1 wide at x = 0, centre (7, 7).
        QTest::newRow("16 px") << 16 << QPoint(7, 1) << QPoint(6, 12) << QPoint(7, 6);
        // 48 px: outer radius 23, inner 9, spokes 14 long and 3 wide at x = -1, centre (23, 23).
        QTest::newRow("48 px") << 48 << QPoint(23, 4) << QPoint(23, 42) << QPoint(23, 20);
    }

    void activityIndicatorSpokes()
    {
        QFETCH(int, side);
        QFETCH(QPoint, topSpoke);
        QFETCH(QPoint, bottomSpoke);
        QFETCH(QPoint, outsideSpokes);

        ActivityIndicator indicator;
        indicator.resize(side, side);
        QColor black(Qt::black);
        indicator.setColor(black);

        // DrawChildren alone leaves out the window background, and the image starts transparent.
        // As the colour is opaque black, a pixel's alpha is the opacity of the spoke there.
        auto render = [&indicator, side]() {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };

        // Stopped and not displayed: nothing at all.
        QCOMPARE(qAlpha(render().pixel(topSpoke)), 0);

        indicator.setDisplayWhenStopped(true);
        QImage image = render();
        // The spoke at the current angle (0, straight up) is opaque; the one opposite, six spokes
        // behind, has half the opacity; the hub stays empty.
        QCOMPARE(qAlpha(image.pixel(topSpoke)), 255);
        // Half of 255 is 127.5; accepting 126 to 130 leaves room for rounding.
        QVERIFY(qAbs(qAlpha(image.pixel(bottomSpoke)) - 128) <= 2);
        QCOMPARE(qAlpha(image.pixel(outsideSpokes)), 0);

        // Running turns the pattern; starting again begins at the top.
        indicator.setAnimationDelay(10);
        indicator.startAnimation();
        BRELVO_TRY_VERIFY(qAlpha(render().pixel(topSpoke)) < 255);
        indicator.stopAnimation();
        // Stopped but still displayed, the pattern keeps the angle it had reached.
        QVERIFY(qAlpha(render().pixel(topSpoke)) < 255);
        indicator.startAnimation();
        // No event loop runs between the start and this render, so the timer cannot have turned
        // the pattern yet.
        QCOMPARE(qAlpha(render().pixel(topSpoke)), 255);
        indicator.stopAnimation();
    }
};

// Widgets need a QApplication. The .moc file follows because the Q_OBJECT class is defined in this
// .cpp file.
BRELVO_TEST_MAIN_WITH(QApplication, TestButtons)
#include "tst_buttons.moc"
