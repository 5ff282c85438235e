/*
 * Checks DropdownBox and two variants of it, BlendModePicker and DropdownBoxInlineHelp: setting a
 * value from code, stepping by key and wheel, and choosing from the menu. Options have a value and
 * a label, and stepping follows the order of the menu, which the tests make differ from the order
 * of the values. An unknown value is answered with a std::runtime_error and leaves the box as it
 * was. Tests that open the menu install a handler for the popup first and only then press the key
 * or button, because that handler has to operate the menu while it is open.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/BlendModePicker.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/DropdownBoxInlineHelp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

class TestDropdownBox : public QObject
{
    Q_OBJECT

    static QString thrownMessage(const std::function<void()> &call)
    {
        // Returns the text of the exception, or an empty string if the call went through, so
        // comparing with an expected message also fails when nothing was thrown. Exceptions of
        // other types are passed on.
        try {
            call();
        } catch (const std::runtime_error &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    }

private slots:
    void settingAValueEmitsValueThenTextEveryTime()
    {
        DropdownBox box;
        box.addOption(QStringLiteral("b"), QStringLiteral("Bee"));
        box.addOption(QStringLiteral("a"), QStringLiteral("Ay"));
        QStringList order;
        // Both signals write into one list, which shows their order relative to each other;
        // separate spies would give counts but not that order.
        connect(&box, &DropdownBox::valueChanged, this, [&order](const QVariant &v) { order << v.toString(); });
        connect(&box, &DropdownBox::textChanged, this, [&order](const QString &t) { order << t; });
        box.setCurrentValue(QStringLiteral("a"));
        // Setting the value the box already has emits both signals again, so listeners must cope
        // with repeated notifications.
        box.setCurrentValue(QStringLiteral("a"));
        QCOMPARE(order, (QStringList{"a", "Ay", "a", "Ay"}));
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Ay"));
        // Chooses by label: "Bee" leads to the value "b".
        box.setCurrentText(QStringLiteral("Bee"));
        QCOMPARE(box.currentValue(), QVariant(QStringLiteral("b")));
        // selectFirstValue follows the order options were added in, not value order.
        box.setCurrentValue(QStringLiteral("a"));
        // "b" was added first, so it is chosen although "a" sorts before it.
        box.selectFirstValue();
        QCOMPARE(box.currentValue(), QVariant(QStringLiteral("b")));
    }

    void unknownValueThrowsAndChangesNothing_data()
    {
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<QString>("expected");
        // The message names the box by its object name and then its parent by the same, with a
        // fixed text if there is no parent.
        QTest::newRow("no parent") << false
                                   << "DropdownBox::setCurrentValue() Unknown dropdown option 7 [type int], element "
                                      "blend in [no parent].";
        QTest::newRow("in a panel") << true
                                    << "DropdownBox::setCurrentValue() Unknown dropdown option 7 [type int], element "
                                       "blend in transformPanel.";
    }

    void unknownValueThrowsAndChangesNothing()
    {
        QFETCH(bool, withParent);
        QFETCH(QString, expected);
        QWidget panel;
        panel.setObjectName(QStringLiteral("transformPanel"));
        DropdownBox *box = withParent ? new DropdownBox(&panel) : new DropdownBox;
        // Owns the box if it has no parent. With a parent it holds null, since the panel deletes
        // the box and a second delete would follow otherwise.
        QScopedPointer<DropdownBox> owned(withParent ? nullptr : box);
        box->setObjectName(QStringLiteral("blend"));
        box->addOption(1, QStringLiteral("One"));
        box->setCurrentValue(1);
        // Created after the valid setCurrentValue(1), so any count above 0 comes from the refused
        // call.
        QSignalSpy values(box, &DropdownBox::valueChanged);
        QCOMPARE(thrownMessage([box] { box->setCurrentValue(7); }), expected);
        QCOMPARE(values.count(), 0);
        QCOMPARE(box->currentValue(), QVariant(1));
        QCOMPARE(box->selectedItemButton()->text(), QStringLiteral("One"));
        QVERIFY(thrownMessage([box] { box->setInitialValue(7); })
                    .startsWith(QStringLiteral("DropdownBox::setInitialValue() Unknown dropdown option 7 [type int]")));
        // An unknown label is reported under the name of setCurrentValue(), not setCurrentText().
        QVERIFY(thrownMessage([box] { box->setCurrentText(QStringLiteral("Seven")); })
                    .startsWith(QStringLiteral("DropdownBox::setCurrentValue() Unknown dropdown option")));
        QCOMPARE(box->currentValue(), QVariant(1));
    }

    // The keys and the wheel step through the options as the menu lists them, past its separators,
    // whatever the options' values: the blend modes' values run Normal 0, Dissolve 1, Subtract 2,
    // Darken 3.
    void keysAndWheelStepInTheOrderShown()
    {
        BlendModePicker box;
        TestSupport::showFocused(&box, box.selectedItemButton());
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Normal"));
        QStringList shown;
        connect(&box, &DropdownBox::textChanged, this, [&shown](const QString &text) { shown << text; });
        // Page Down and Page Up move by one entry like the arrows. From Normal the keys give
        // Dissolve, Darken, Multiply, Darken, Dissolve and Normal; the step from Dissolve (1) to
        // Darken (3) passes over value 2.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Up})
            QTest::keyClick(box.selectedItemButton(), key);
        QTest::keyClick(box.arrowButton(), Qt::Key_Up); // already the first option
        // Seven keys but six texts: Up on the first option neither wraps around to the last nor
        // emits a signal.
        QCOMPARE(shown, (QStringList{"Dissolve", "Darken", "Multiply", "Darken", "Dissolve", "Normal"}));
        QCOMPARE(box.currentValue(), QVariant(0));

        // From "Color burn" (5) the wheel goes up to "Lighten" (7), the next entry of the menu.
        box.setCurrentValue(5);
        // The buttons leave the wheel to the box, where a real wheel event arrives after propagation.
        auto wheel = [&box](int delta) {
            QWheelEvent event(QPointF(5, 5), QPointF(box.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&box, &event);
        };
        // A positive delta moves towards the end of the menu, the opposite of the Up key. Two
        // notches back then go from Lighten over Color burn to Multiply.
        wheel(120);
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Lighten"));
        wheel(-120);
        wheel(-120);
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Multiply"));
        // "Luminosity" (19) is listed last, "Divide" (20) above it.
        box.setCurrentValue(19);
        // The last option is an end stop as well. Stepping by value would go on to 20 here.
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Down);
        QCOMPARE(box.currentValue(), QVariant(19));
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Up);
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Color"));

        // Without focus the wheel belongs to the panel.
        box.selectedItemButton()->clearFocus();
        BRELVO_TRY_VERIFY(!box.selectedItemButton()->hasFocus());
        // From Color a notch would move one entry back if the box still took the wheel.
        wheel(-120);
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Color"));
    }

    // An option added after the others is stepped to last, as the menu lists it, and a box whose
    // value is not an option starts from the first option down or the last one up.
    void optionAddedLaterIsSteppedToLast()
    {
        DropdownBox box;
        // The option with value 2 is added last, so sorting by value would put it between 1 and 4.
        const QList<QPair<int, QString>> options{
            {0, "None"}, {1, "sRGB"}, {4, "Adobe RGB (1998)"}, {5, "ROMM RGB"}, {2, "sRGB (linear)"}};
        for (const auto &option : options)
            box.addOption(option.first, option.second);
        box.setCurrentValue(2);
        TestSupport::showFocused(&box, box.selectedItemButton());
        QStringList shown;
        connect(&box, &DropdownBox::textChanged, this, [&shown](const QString &text) { shown << text; });
        // Four options lie above the current one, so the fifth Up has nowhere to go and adds no
        // text.
        for (int step = 0; step < 5; ++step)
            QTest::keyClick(box.selectedItemButton(), Qt::Key_Up);
        QCOMPARE(shown, (QStringList{"ROMM RGB", "Adobe RGB (1998)", "sRGB", "None"}));

        // Clearing removes the options and leaves a value that belongs to none of those added
        // next.
        box.clear();
        box.addOption(7, QStringLiteral("Seven"));
        box.addOption(3, QStringLiteral("Three"));
        // Down takes the first option added, 7, although 3 is the smaller value.
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Down);
        QCOMPARE(box.currentValue(), QVariant(7));
        // Down has made 7 the current value, so the box is emptied again to get back to a value
        // that is not an option.
        box.clear();
        box.addOption(7, QStringLiteral("Seven"));
        box.addOption(3, QStringLiteral("Three"));
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Up);
        QCOMPARE(box.currentValue(), QVariant(3));
    }

    void emptyBoxIgnoresKeysAndWheel()
    {
        DropdownBox box;
        TestSupport::showFocused(&box, box.selectedItemButton());
        QSignalSpy values(&box, &DropdownBox::valueChanged);
        // Return and Enter open the menu of a filled box; with no options they must not bring up
        // an empty popup.
        for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(box.selectedItemButton(), Qt::Key(key));
        QWheelEvent event(QPointF(5, 5), QPointF(box.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &event);
        QCOMPARE(values.count(), 0);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    void menuListsGroupsAndChoosesByKeyboard()
    {
        BlendModePicker box;
        // Sets Dissolve before the spy exists, so the spy counts the choice made in the menu and
        // nothing else.
        box.setCurrentValue(1);
        TestSupport::showFocused(&box, box.selectedItemButton());
        QSignalSpy values(&box, &DropdownBox::valueChanged);
        QString activeWhenOpened;
        int minimumWidth = 0;
        auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            // A failing check in here returns from the lambda alone; the test goes on after the
            // key press that opened the menu.
            QVERIFY(menu == box.menu());
            activeWhenOpened = menu->activeAction() ? menu->activeAction()->text() : QString();
            minimumWidth = menu->minimumWidth();
            // Down from "Dissolve" skips the separator: the next entry in menu order is "Darken".
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Return);
        // The menu opens with the current option active, which is what lets a single Down reach
        // the entry after it.
        QCOMPARE(activeWhenOpened, QStringLiteral("Dissolve"));
        // The menu is made at least as wide as the box it belongs to.
        QCOMPARE(minimumWidth, box.width());
        QCOMPARE(values.count(), 1);
        QCOMPARE(box.currentValue(), QVariant(3));
        QCOMPARE(box.menu()->property("qaid").toString(), QStringLiteral("items-menu"));
        // Counts the marked entries over the whole menu: choosing Darken must also have removed
        // the mark from Dissolve.
        int checked = 0;
        for (QAction *action : box.menu()->actions())
            checked += action->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);

        // Escape closes the menu without a choice.
        chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
            activeWhenOpened = box.menu()->activeAction() ? box.menu()->activeAction()->text() : QString();
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        // The arrow button opens the same menu by mouse, now with Darken active because it was
        // chosen before.
        QTest::mouseClick(box.arrowButton(), Qt::LeftButton);
        QCOMPARE(activeWhenOpened, QStringLiteral("Darken"));
        // Still the one signal from the first choice, so closing with Escape emitted nothing.
        QCOMPARE(values.count(), 1);
        QCOMPARE(box.currentValue(), QVariant(3));
    }

    void clickOnTheButtonOfAnOpenMenuClosesIt()
    {
        DropdownBox box;
        box.addOption(0, QStringLiteral("Zero"));
        box.addOption(1, QStringLiteral("One"));
        box.setCurrentValue(0);
        box.resize(200, box.sizeHint().height());
        TestSupport::showFocused(&box, box.selectedItemButton());
        QPushButton *button = box.selectedItemButton();
        int openings = 0;
        // Like the window system: the press goes to the open menu, which closes; the press is passed on
        // to the button under the mouse, and the release follows there.
        const auto presser = TestSupport::whenPopupOpens([&](QWidget *popup) {
            // Counts the menu's openings, the figure that tells a closing click from one that
            // closes and reopens.
            ++openings;
            const QPoint onButton = button->rect().center();
            // The button's centre is converted to global and then to popup coordinates, as the
            // open menu receives the press in its own system. There it counts as a press outside,
            // which closes the menu.
            QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, popup->mapFromGlobal(button->mapToGlobal(onButton)));
            QVERIFY(!popup->isVisible());
            // Queued, so that the press reaches the button after this handler has returned and the
            // menu is closed.
            QTimer::singleShot(0, button, [button, onButton] {
                QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, onButton);
                QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, onButton);
            });
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // The press queued on the button has been handled, and a menu it opened again shows.
        QVERIFY(TestLimits::handleQueuedEvents());
        // Reopening would have raised the count to 2, or left a popup on screen.
        QCOMPARE(openings, 1);
        QVERIFY(QApplication::activePopupWidget() == nullptr);

        // The next click opens it again, and so does a click after the menu was closed with Escape.
        for (int expected : {2, 3}) {
            const auto closer = TestSupport::whenPopupOpens([&](QWidget *popup) {
                ++openings;
                QTest::keyClick(popup, Qt::Key_Escape);
            });
            QTest::mouseClick(button, Qt::LeftButton);
            // The counter starts at 1: the first round follows the closing by mouse and reaches 2,
            // the second follows Escape and reaches 3. The counter is shared with the handler
            // above.
            BRELVO_TRY_COMPARE(openings, expected);
        }
        QCOMPARE(box.currentValue(), QVariant(0));
    }

    void repeatedValueAndClear()
    {
        DropdownBox box;
        box.addOption(1, QStringLiteral("One"));
        box.addOption(2, QStringLiteral("Two"));
        // Adding a value again replaces its label but not its menu entry: count() stays at 2 while
        // the menu has three entries, and value 1 now belongs to the last of them, "Uno".
        box.addOption(1, QStringLiteral("Uno"));
        QCOMPARE(box.count(), 2);
        box.setCurrentValue(1);
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Uno"));
        const QList<QAction *> actions = box.menu()->actions();
        QCOMPARE(actions.size(), 3);
        // The older entry with the same value must not be marked along with the newer one.
        QVERIFY(!actions.at(0)->isChecked());
        QVERIFY(actions.at(2)->isChecked());

        QSignalSpy values(&box, &DropdownBox::valueChanged);
        // Clearing is silent: no signal, the value becomes -1, and the button keeps the last label
        // until something is chosen.
        box.clear();
        QCoreApplication::processEvents(); // deferred deletions of the entries run here
        QCOMPARE(values.count(), 0);
        QCOMPARE(box.count(), 0);
        QVERIFY(box.menu()->actions().isEmpty());
        QCOMPARE(box.currentValue(), QVariant(-1));
        QCOMPARE(box.selectedItemButton()->text(), QStringLiteral("Uno"));
        // Gives the box an option again, so the failure of reset() below is due to the value 0 and
        // not to an empty box.
        box.addOption(5, QStringLiteral("Five"));
        // The initial value is 0 again, which is no longer an option.
        QVERIFY(thrownMessage([&box] { box.reset(); }).contains(QStringLiteral("Unknown dropdown option 0")));
        QCOMPARE(box.currentValue(), QVariant(-1));
    }

    void inlineHelpLinesCannotBeChosen()
    {
        DropdownBoxInlineHelp box;
        // The third argument becomes an entry of its own below the label.
        box.addOption(QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("photo.jpg"));
        box.addSeparator();
        box.addOption(QStringLiteral("date"), QStringLiteral("Date"), QStringLiteral("2026-12-12.jpg"));
        box.setCurrentValue(QStringLiteral("name"));
        QCOMPARE(box.property("type").toString(), QStringLiteral("tldropdownbox"));
        QCOMPARE(box.menu()->property("type").toString(), QStringLiteral("tldropdownboxinlinehelp-menu"));
        QCOMPARE(box.selectedItemButton()->property("type").toString(), QStringLiteral("tldropdownboxinlinehelp-button"));
        const QList<QAction *> actions = box.menu()->actions();
        // Name, its help line, the separator, Date and its help line.
        QCOMPARE(actions.size(), 5);
        QVERIFY(!actions.at(1)->isEnabled());
        // A help line carries no value, so it could not stand for an option even if it were
        // triggered.
        QVERIFY(!actions.at(1)->data().isValid());
        TestSupport::showFocused(&box, box.selectedItemButton());
        const auto chooser = TestSupport::whenPopupOpens([](QWidget *popup) {
            // From "Name" the keyboard passes over its disabled help line and the separator.
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        // Enter on the keypad opens the menu just as Return does.
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Enter);
        QCOMPARE(box.currentValue(), QVariant(QStringLiteral("date")));
        // The keys pass over them too, in the order shown: "name" comes after "date" by value.
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Up);
        QCOMPARE(box.currentValue(), QVariant(QStringLiteral("name")));
        QTest::keyClick(box.selectedItemButton(), Qt::Key_Down);
        QCOMPARE(box.currentValue(), QVariant(QStringLiteral("date")));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDropdownBox)
#include "tst_dropdownbox.moc"
