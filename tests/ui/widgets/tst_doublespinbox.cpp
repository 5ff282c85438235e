/*
 * Checks the number fields DoubleSpinBox and SpinBox through the events a user would cause:
 * dragging over the number, clicking into it, typing, stepping by key or wheel, and undo. The
 * frame is what the tests configure and read, while most events go to the inner spin box or its
 * line edit. The inner field's read-only state tells the two modes apart: it is read-only at rest
 * and during a drag, and writable while text is edited. Tests that depend on focus first wait
 * until their window is active, since key input and focus changes need that. The last test calls
 * the number formatter directly, without a widget.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <functional>

class TestDoubleSpinBox : public QObject
{
    Q_OBJECT

    // Presses at the centre of the field, then moves `pixels` up in single-pixel steps with the modifiers held.
    static void drag(QLineEdit *edit, int pixels, Qt::KeyboardModifiers modifiers)
    {
        // Starting at the centre puts the press on the number itself and leaves the same way to go
        // up and down.
        const QPoint start = edit->rect().center();
        QTest::mousePress(edit, Qt::LeftButton, modifiers, start);
        // Widget y grows downwards, so a positive count moves towards smaller y. For 10 pixels the
        // last point is 10 above the start, for -4 it is 4 below.
        const int direction = pixels >= 0 ? -1 : 1;
        for (int i = 1; i <= qAbs(pixels); ++i) {
            const QPoint local = start + QPoint(0, direction * i);
            // A move has no button of its own, hence NoButton, but reports the left one as held;
            // without that the field could not tell a drag from hovering.
            QMouseEvent move(QEvent::MouseMove, local, edit->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QApplication::sendEvent(edit, &move);
        }
        // The same point as the last move, so the release adds no distance to the drag.
        const QPoint end = start + QPoint(0, direction * qAbs(pixels));
        QTest::mouseRelease(edit, Qt::LeftButton, modifiers, end);
    }

private slots:
    void scrubbing_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("pixels");
        // Holds the modifier flags as an int; they are turned back into Qt::KeyboardModifiers for
        // the call to drag().
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("expected");
        // With the step of 0.5 set in scrubbing(), 10 pixels give 10 * 0.5 = 5. Ctrl divides that
        // by ten (0.5) and Shift multiplies it by ten (50), which makes 15, 10.5 and 60 from a
        // start of 10.
        QTest::newRow("plain") << 10.0 << 10 << int(Qt::NoModifier) << 15.0;
        QTest::newRow("ctrl tenth") << 10.0 << 10 << int(Qt::ControlModifier) << 10.5;
        QTest::newRow("shift ten") << 10.0 << 10 << int(Qt::ShiftModifier) << 60.0;
        QTest::newRow("down") << 10.0 << -4 << int(Qt::NoModifier) << 8.0;
        // With Alt the result does not depend on the single step: 2 pixels up or down from 12 land
        // on the neighbouring tens, 20 and 10.
        QTest::newRow("alt up snaps above") << 12.0 << 2 << int(Qt::AltModifier) << 20.0;
        QTest::newRow("alt down snaps below") << 12.0 << -2 << int(Qt::AltModifier) << 10.0;
        // Unclamped, 100 pixels would be 50 units: 90 + 50 = 140 is cut to 100, and 1 - 50 = -49
        // in the next row is cut to -5.
        QTest::newRow("clamped at maximum") << 90.0 << 100 << int(Qt::NoModifier) << 100.0;
        QTest::newRow("clamped at minimum") << 1.0 << -100 << int(Qt::NoModifier) << -5.0;
    }

    void scrubbing()
    {
        QFETCH(double, start);
        QFETCH(int, pixels);
        QFETCH(int, modifiers);
        QFETCH(double, expected);
        DoubleSpinBox box;
        box.setMinimum(-5);
        box.setMaximum(100);
        box.setDecimals(2);
        box.setSingleStep(0.5);
        box.setValue(start);
        box.show();
        QVERIFY(TestLimits::waitForWindowExposed(&box));
        // The spies are created after setValue(), so they count signals of the drag alone.
        QSignalSpy changes(&box, &DoubleSpinBox::valueChanged);
        QSignalSpy finished(&box, &DoubleSpinBox::editingFinished);
        drag(box.spinBox()->lineEdit(), pixels, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(box.value(), expected);
        // How many steps are signalled on the way is left open; that the drag reports no
        // editingFinished is not.
        QVERIFY(changes.count() >= 1);
        QCOMPARE(finished.count(), 0);
        // A drag never enters text editing.
        QVERIFY(box.spinBox()->isReadOnly());
    }

    void atTheMaximumOutwardMovementIsNotKept()
    {
        DoubleSpinBox box;
        box.setMaximum(10);
        box.setValue(9);
        box.show();
        QVERIFY(TestLimits::waitForWindowExposed(&box));
        QLineEdit *edit = box.spinBox()->lineEdit();
        const QPoint start = edit->rect().center();
        QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, start);
        // Sends one move straight to a position, so a single event can cover several pixels.
        auto moveTo = [edit](QPoint local) {
            QMouseEvent move(QEvent::MouseMove, local, edit->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(edit, &move);
        };
        moveTo(start + QPoint(0, -1)); // 10, at the maximum
        // Were the 5 extra pixels added up, the drag would stand at 9 + 6 = 15, and one pixel back
        // would give 14, still shown as 10. The check after the next move would then fail.
        moveTo(start + QPoint(0, -6)); // outward: not accumulated
        QCOMPARE(box.value(), 10.0);
        moveTo(start + QPoint(0, -5)); // the first pixel back lowers it at once
        QCOMPARE(box.value(), 9.0);
        QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, start);
    }

    void clickEntersEditingAndTypedTextIsValidated()
    {
        DoubleSpinBox box;
        box.setDecimals(3);
        box.setMaximum(50);
        box.setValue(1.5);
        box.show();
        box.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&box));
        QLineEdit *edit = box.spinBox()->lineEdit();
        // At rest the number is padded to its three decimals; entering the editing mode below
        // trims it to "1.5" and selects it.
        QCOMPARE(edit->text(), QStringLiteral("1.500"));
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        QVERIFY(!box.spinBox()->isReadOnly());
        QCOMPARE(edit->text(), QStringLiteral("1.5"));
        QCOMPARE(edit->selectedText(), QStringLiteral("1.5"));

        QSignalSpy finished(&box, &DoubleSpinBox::editingFinished);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QCOMPARE(box.value(), 1.5); // letters are refused, no accidental 0
        // The 7 replaces the selected text and the 0 would make 70, past the maximum. The value
        // has to stay in range while typing, whatever the text shows.
        QTest::keyClicks(edit, QStringLiteral("70"));
        QVERIFY(box.value() <= 50.0);
        // Selecting everything makes the next keys replace what the previous attempt left in the
        // field.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("12.25"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(box.value(), 12.25);
        QCOMPARE(finished.count(), 1);
    }

    void plainClickAnywhereInTheFieldEditsIt_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("integer with a suffix, as the opacity") << true << QString() << "%";
        QTest::newRow("floating point with a prefix and a suffix") << false << "W" << "px";
    }

    // In the program's style, with another control holding the keys: a plain click on any pixel of the
    // field, its prefix, its suffix and the margins around its number included, gives it the keys with
    // its number selected for typing over, and what is typed then becomes its value.
    void plainClickAnywhereInTheFieldEditsIt()
    {
        QFETCH(bool, integer);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QWidget panel;
        // The style sheet decides the margins around the number, which are part of the area to be
        // clicked.
        panel.setStyleSheet(StyleHelper::shared()->styleSheet());
        auto *row = new QHBoxLayout(&panel);
        auto *other = new QLineEdit(&panel);
        row->addWidget(other);
        SpinBoxFrame *field = nullptr;
        QAbstractSpinBox *inner = nullptr;
        QLineEdit *edit = nullptr;
        // These two functions hide whether the box is an int or a double one, so the click loop
        // below is written once for both.
        std::function<double()> value;
        std::function<void()> reset;
        if (integer) {
            auto *box = new SpinBox(&panel);
            box->setMaximum(100);
            field = box;
            inner = box->spinBox();
            edit = box->spinBox()->lineEdit();
            value = [box] { return double(box->value()); };
            // Starts from 100, as the other branch does from 12.5: neither is 50, so a 50 read
            // back at the end can only have been typed in this round.
            reset = [box] { box->setValue(100); };
        } else {
            auto *box = new DoubleSpinBox(&panel);
            box->setDecimals(2);
            box->setMaximum(1000);
            field = box;
            inner = box->spinBox();
            edit = box->spinBox()->lineEdit();
            value = [box] { return box->value(); };
            reset = [box] { box->setValue(12.5); };
        }
        if (!prefix.isEmpty())
            field->setPrefix(prefix);
        field->setSuffix(suffix);
        // Keeps the field at the size it asks for, so the layout does not stretch it to fill the
        // row.
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(field);
        TestSupport::showActive(&panel);

        QList<QPoint> points;
        for (int x = 0; x < field->width(); ++x)
            points << QPoint(x, field->height() / 2);
        // The loop above covers each column at mid-height; these add the topmost and the
        // bottommost pixel of the middle column. The last row is height() - 1.
        points << QPoint(field->width() / 2, 0) << QPoint(field->width() / 2, field->height() - 1);
        for (const QPoint &point : points) {
            const QString where = QStringLiteral("clicked at %1,%2 of a field %3 x %4")
                                      .arg(point.x()).arg(point.y()).arg(field->width()).arg(field->height());
            // Each round starts with the focus elsewhere, so a field that kept it from the
            // previous click cannot pass.
            other->setFocus(Qt::OtherFocusReason);
            BRELVO_TRY_VERIFY2(other->hasFocus(), qPrintable(where));
            reset();
            // Through the window system, as a click comes: it is what gives a widget the keys.
            QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, field->mapTo(&panel, point));
            QVERIFY2(edit->hasFocus() && !inner->isReadOnly(), qPrintable(where));
            // With everything selected, "50" replaces the number; with only a cursor set it would
            // be inserted into "100".
            QVERIFY2(!edit->text().isEmpty() && edit->selectedText() == edit->text(), qPrintable(where));
            QVERIFY(TestSupport::typeInFocus(QStringLiteral("50")));
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Return));
            QVERIFY2(value() == 50.0, qPrintable(where));
        }
    }

    void keysAndWheelStep()
    {
        DoubleSpinBox box;
        box.setDecimals(2);
        box.setSingleStep(1);
        box.setMaximum(1000);
        // The amount stepped with Alt, separate from the single step of 1 that the other keys
        // scale.
        box.setSmartStep(25);
        box.show();
        box.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&box));
        box.spinBox()->setFocus(Qt::MouseFocusReason);
        BRELVO_TRY_VERIFY(box.spinBox()->hasFocus());
        // The steps run 0 + 1 = 1, Shift + 10 = 11, Ctrl + 0.1 = 11.1, Alt + 25 = 36.1, and Page
        // Down - 10 = 26.1. QCOMPARE compares doubles with a tolerance, so the tenths need not be
        // exact.
        QTest::keyClick(box.spinBox(), Qt::Key_Up);
        QCOMPARE(box.value(), 1.0);
        QTest::keyClick(box.spinBox(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(box.value(), 11.0);
        QTest::keyClick(box.spinBox(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(box.value(), 11.1);
        QTest::keyClick(box.spinBox(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(box.value(), 36.1);
        QTest::keyClick(box.spinBox(), Qt::Key_PageDown);
        QCOMPARE(box.value(), 26.1);

        auto wheel = [&box](int delta) {
            QWheelEvent event(QPointF(5, 5), QPointF(box.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box.spinBox(), &event);
        };
        // A wheel notch is 120 units. The first 60 changes nothing but is remembered, and the
        // second completes the notch and steps by 1.
        wheel(60);
        QCOMPARE(box.value(), 26.1);
        wheel(60);
        QCOMPARE(box.value(), 27.1);
    }

    void wheelOverUnfocusedFieldLeavesIt()
    {
        QWidget panel;
        auto *box = new DoubleSpinBox(&panel);
        auto *other = new QLineEdit(&panel);
        // There is no layout here, so the second field is moved down by hand to keep it from
        // covering the box.
        other->move(0, 60);
        panel.show();
        panel.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&panel));
        other->setFocus();
        BRELVO_TRY_VERIFY(other->hasFocus());
        // A full notch of 120, which would step a focused field; here the value must stay at 0.
        QWheelEvent event(QPointF(5, 5), QPointF(box->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box->spinBox(), &event);
        QCOMPARE(box->value(), 0.0);
        // Leaving the event unaccepted lets the widget behind, such as a scrolling panel, have the
        // wheel.
        QVERIFY(!event.isAccepted());
    }

    void integerFieldCtrlStepsTen()
    {
        SpinBox box;
        box.setMaximum(500);
        box.show();
        box.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&box));
        box.setFocus(Qt::MouseFocusReason);
        BRELVO_TRY_VERIFY(box.hasFocus() || box.focusProxy()->hasFocus());
        // In an integer field Ctrl means ten steps, where the floating point field goes by a
        // tenth: 0 becomes 10.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Up, Qt::ControlModifier));
        QCOMPARE(box.value(), 10);
    }

    void undoKeyWithoutProjectOnlyLeavesTheField()
    {
        DoubleSpinBox box;
        box.show();
        box.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&box));
        // The window's activation gave the field the focus (the number stays read-only); it takes the
        // focus again as code gives it.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        box.setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(!box.spinBox()->isReadOnly());
        QVERIFY(ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global) == nullptr);
        QTest::keyClick(box.spinBox()->lineEdit(), Qt::Key_Z, Qt::ControlModifier);
        // With no Undo action bound, Ctrl+Z has just one visible effect: the field leaves the
        // editing mode.
        BRELVO_TRY_VERIFY(box.spinBox()->isReadOnly());

        // With a project open, the bound Undo action (the project's undo stack) runs.
        QAction undo;
        int undone = 0;
        connect(&undo, &QAction::triggered, [&undone]() { ++undone; });
        ActionController::shared()->bindAction(ActionController::Undo, &undo, ActionController::Global);
        // The first Ctrl+Z ended the editing, so the field has to be entered again before the
        // second one.
        box.setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(!box.spinBox()->isReadOnly());
        QTest::keyClick(box.spinBox()->lineEdit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone, 1);
        // The controller is shared by the whole process and `undo` lives on the stack, so the
        // binding is removed before the action goes out of scope.
        ActionController::shared()->unbindAction(ActionController::Undo, ActionController::Global);
    }

    void everyDigitTypedStaysInSight_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::addColumn<double>("maximum");
        // Typed one key at a time; "<" is the Home key.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("finished");
        QTest::newRow("three digits past a three-digit end") << true << 500.0 << "123456" << 500.0;
        QTest::newRow("two digits past a five-digit end") << true << 30000.0 << "1234567" << 30000.0;
        // Types 3456, goes to the front and adds 1 and 2 there, giving "123456".
        QTest::newRow("digits put in front") << true << 500.0 << "3456<12" << 500.0;
        QTest::newRow("floating point past its end") << false << 100.0 << "12345.25" << 100.0;
    }

    // However far past its end a number is typed, and wherever in it the digits arrive, the field widens
    // to show all of it; finished, it becomes the end and the field is as wide as before.
    void everyDigitTypedStaysInSight()
    {
        QFETCH(bool, integer);
        QFETCH(double, maximum);
        QFETCH(QString, keys);
        QFETCH(double, finished);
        QWidget panel;
        auto *row = new QHBoxLayout(&panel);
        QWidget *field = nullptr;
        QLineEdit *edit = nullptr;
        if (integer) {
            auto *box = new SpinBox(&panel);
            box->setMinimum(10);
            box->setMaximum(int(maximum));
            box->setValue(100);
            field = box;
            edit = box->spinBox()->lineEdit();
        } else {
            auto *box = new DoubleSpinBox(&panel);
            box->setDecimals(2);
            box->setMaximum(maximum);
            box->setValue(10);
            field = box;
            edit = box->spinBox()->lineEdit();
        }
        // As beside a slider: as wide as the field asks to be, no wider.
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(field);
        // The stretch takes up the spare width, so the field can grow without pushing the last
        // line edit out of the panel. That line edit gives Tab somewhere to go.
        row->addStretch();
        row->addWidget(new QLineEdit(&panel));
        panel.resize(600, 60);
        panel.show();
        QVERIFY(TestSupport::clickToReplace(edit));
        // Measured with the editing already begun but nothing typed, as the width to come back to.
        const int restWidth = field->width();

        QString typed;
        for (const QChar key : keys) {
            if (key == QLatin1Char('<')) {
                QTest::keyClick(edit, Qt::Key_Home);
                continue;
            }
            QTest::keyClick(edit, key.toLatin1());
            // After a key the cursor stands behind the new character, hence the - 1. After "3456"
            // and Home, "1" leaves the cursor at 1 and goes in at index 0, then "2" goes in at
            // index 1.
            typed.insert(edit->cursorPosition() - 1, key);
            // Also shows that no digit is refused or cut, though the number is already past the
            // maximum.
            QCOMPARE(edit->text(), typed);
            BRELVO_TRY_VERIFY2(DialogTest::showsWholeText(edit), qPrintable(QStringLiteral("\"%1\" does not show whole in a field %2 pixels wide")
                                                                    .arg(typed).arg(edit->width())));
        }
        // Leaving the field ends the editing, and the number is then cut to the maximum.
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(integer ? double(static_cast<SpinBox *>(field)->value()) : static_cast<DoubleSpinBox *>(field)->value(),
                 finished);
        // Waits, because the layout may settle only after the value has changed.
        BRELVO_TRY_COMPARE(field->width(), restWidth);
    }

    void trimmedNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("maxDecimals");
        QTest::addColumn<int>("minDecimals");
        QTest::addColumn<QString>("expected");
        // The first count is the decimals to round to, the second the decimals to keep even if
        // they are zeros: 5 with 2 and 2 is "5.00", with 2 and 0 it is "5", without a trailing
        // point.
        QTest::newRow("rest") << 5.0 << 2 << 2 << "5.00";
        QTest::newRow("edit whole") << 5.0 << 2 << 0 << "5";
        QTest::newRow("edit half") << 2.5 << 2 << 0 << "2.5";
        QTest::newRow("three decimals") << 1.5 << 3 << 3 << "1.500";
        QTest::newRow("no decimals") << 7.0 << 0 << 0 << "7";
        QTest::newRow("negative") << -0.25 << 3 << 0 << "-0.25";
    }

    void trimmedNumbers()
    {
        QFETCH(double, value);
        QFETCH(int, maxDecimals);
        QFETCH(int, minDecimals);
        QFETCH(QString, expected);
        QCOMPARE(ScrollBlockedDoubleSpinBox::formatTrimmedNumber(value, maxDecimals, minDecimals), expected);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDoubleSpinBox)
#include "tst_doublespinbox.moc"
