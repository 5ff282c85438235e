/*
 * Drives the font-size box and its validator with data tables, key clicks, wheel events and menu
 * popups. The validator tests come first: validate() decides which typed texts are let through,
 * and fixup() turns a text with a unit into plain points. The box tests build on both and compare
 * currentValue(), the editor's text and the signals seen by spies. Menu tests arm a callback with
 * whenPopupOpens() before the key or click that opens the menu, so that it acts while the menu is
 * up. Test functions build their own box or validator and share just the pointer position set in
 * init().
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/EditableDropdownBox.h"
#include "ui/widgets/FontSizeDropdownBox.h"
#include "ui/widgets/FontSizeValidator.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot named without that ending, and the column names there must match the QFETCH names.
class TestDropdownEditable : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Menus open where the pointer would otherwise hover over them and pick an entry of their own.
        QCursor::setPos(1900, 1060);
    }

    // A line edit refuses a key that makes its text Invalid but lets typing go on while it is
    // Intermediate. So "12p" has to be Intermediate, or "12px" could not be typed. Zero is Invalid
    // from its first digit, which keeps "0.5" from being typed, although fixup() takes "0.5pt" and
    // raises it to 1. Both ends of the range, 1 and 6000, are Acceptable.
    void validatorStates_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        QTest::newRow("zero") << "0" << int(QValidator::Invalid);
        QTest::newRow("zero fraction") << "0.5" << int(QValidator::Invalid);
        QTest::newRow("one") << "1" << int(QValidator::Acceptable);
        QTest::newRow("fraction") << "12.5" << int(QValidator::Acceptable);
        QTest::newRow("trailing point") << "12." << int(QValidator::Acceptable);
        QTest::newRow("largest") << "6000" << int(QValidator::Acceptable);
        QTest::newRow("too large") << "6001" << int(QValidator::Invalid);
        QTest::newRow("p") << "12p" << int(QValidator::Intermediate);
        QTest::newRow("space px") << "12 px" << int(QValidator::Intermediate);
        QTest::newRow("pt") << "12pt" << int(QValidator::Intermediate);
        QTest::newRow("upper-case unit") << "12PX" << int(QValidator::Invalid);
        QTest::newRow("other unit") << "12em" << int(QValidator::Invalid);
        QTest::newRow("negative") << "-5" << int(QValidator::Invalid);
        QTest::newRow("letters") << "abc" << int(QValidator::Invalid);
    }

    void validatorStates()
    {
        QFETCH(QString, input);
        QFETCH(int, expected);
        FontSizeValidator validator;
        // validate() takes the position by reference and so needs a variable. The end of the text
        // is where the cursor stands after typing.
        int pos = input.size();
        QCOMPARE(int(validator.validate(input, pos)), expected);
    }

    // Expected sizes are pixels × 72 / dpi, bounded to 1..6000.
    void fixupConvertsUnits_data()
    {
        // Fractions are kept here: 24px at 300 dpi is 24 × 72 / 300 = 5.76. The bounds apply after
        // the conversion, so 1px at 300 dpi gives 0.24 and is raised to 1, while 90000px at 72 dpi
        // stays 90000 and is lowered to 6000.
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("expected");
        QTest::newRow("px at 72") << "24px" << 72 << "24";
        QTest::newRow("pt dropped") << "24 pt" << 72 << "24";
        QTest::newRow("p dropped") << "12p" << 72 << "12";
        QTest::newRow("below one pt") << "0.5pt" << 72 << "1";
        QTest::newRow("above 6000 pt") << "9000pt" << 72 << "6000";
        QTest::newRow("px at 96") << "30px" << 96 << "22.5";
        QTest::newRow("px at 300") << "100px" << 300 << "24";
        QTest::newRow("px at 300 small") << "24px" << 300 << "5.76";
        QTest::newRow("px at 144") << "25px" << 144 << "12.5";
        QTest::newRow("px below 72 dpi") << "30px" << 36 << "60";
        QTest::newRow("zero px") << "0px" << 72 << "1";
        QTest::newRow("px bounded above") << "90000px" << 72 << "6000";
        QTest::newRow("px bounded below") << "1px" << 300 << "1";
        QTest::newRow("space before px") << "48 px" << 144 << "24";
    }

    void fixupConvertsUnits()
    {
        QFETCH(QString, input);
        QFETCH(int, dpi);
        QFETCH(QString, expected);
        FontSizeValidator validator;
        validator.setDpi(dpi);
        // fixup() rewrites the text in place, so input holds the result from here on. That result
        // must also pass validate(), or the editor would be left with a text it cannot accept.
        validator.fixup(input);
        QCOMPARE(input, expected);
        int pos = input.size();
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
    }

    // Unlike fixup(), a commit gives whole points, and halves go up: 25px at 144 dpi is 12.5 and
    // commits 13, 30px at 96 dpi is 22.5 and commits 23. In the refused rows a single key is
    // dropped: the 0 of "05" is Invalid, which leaves 5, and the last digit of "60001" would pass
    // the upper bound, which leaves 6000.
    void typedSizesCommitWholePoints_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        QTest::newRow("whole") << 72 << "50" << 50;
        QTest::newRow("fraction rounds") << 72 << "12.5" << 13;
        QTest::newRow("fraction rounds down") << 72 << "12.4" << 12;
        QTest::newRow("pixels at 144") << 144 << "25px" << 13;
        QTest::newRow("pixels at 96") << 96 << "30px" << 23;
        QTest::newRow("pixels at 300") << 300 << "100px" << 24;
        QTest::newRow("points") << 72 << "12pt" << 12;
        QTest::newRow("leading zero refused") << 72 << "05" << 5;
        QTest::newRow("too large refused") << 72 << "60001" << 6000;
    }

    void typedSizesCommitWholePoints()
    {
        QFETCH(int, dpi);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        FontSizeDropdownBox box;
        box.setDpi(dpi);
        box.setCurrentValue(24);
        TestSupport::showFocused(&box, box.editor());
        QSignalSpy values(&box, &EditableDropdownBox::valueChanged);
        QSignalSpy texts(&box, &EditableDropdownBox::textChanged);
        // Emptying the field works because the validator rates an empty text Intermediate. The new
        // text then arrives key by key, so its partial forms meet the validator too.
        box.editor()->selectAll();
        QTest::keyClick(box.editor(), Qt::Key_Backspace);
        QTest::keyClicks(box.editor(), typed);
        QTest::keyClick(box.editor(), Qt::Key_Return);
        // One signal for the whole entry: neither emptying the field nor the typed keys may report
        // a value ahead of Return.
        QCOMPARE(values.count(), 1);
        QCOMPARE(values.at(0).at(0), QVariant(expected));
        QCOMPARE(texts.at(0).at(0).toString(), QString::number(expected));
        QCOMPARE(box.editor()->text(), QString::number(expected));
        // Return in the editor commits; it never opens the preset menu.
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // From a size that is no preset, a key goes to the nearest preset on its side: 50 lies between
    // 48 and 56, so Up gives 48 and Down gives 56. With no preset on that side the size stays, as
    // for 5000 with Down and 10 with Up. A box without a value goes to 20 on Down, not to the 16
    // that a typed 10 reaches.
    void keysStepThroughPresets_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("preset down") << QVariant(24) << int(Qt::Key_Down) << QVariant(28);
        QTest::newRow("preset page up") << QVariant(24) << int(Qt::Key_PageUp) << QVariant(20);
        QTest::newRow("typed down") << QVariant(50) << int(Qt::Key_Down) << QVariant(56);
        QTest::newRow("typed up") << QVariant(50) << int(Qt::Key_Up) << QVariant(48);
        QTest::newRow("first up") << QVariant(16) << int(Qt::Key_Up) << QVariant(16);
        QTest::newRow("last down") << QVariant(3136) << int(Qt::Key_Down) << QVariant(3136);
        QTest::newRow("typed above all down") << QVariant(5000) << int(Qt::Key_Down) << QVariant(5000);
        QTest::newRow("typed below all up") << QVariant(10) << int(Qt::Key_Up) << QVariant(10);
        QTest::newRow("typed below all down") << QVariant(10) << int(Qt::Key_Down) << QVariant(16);
        QTest::newRow("nothing yet down") << QVariant() << int(Qt::Key_Down) << QVariant(20);
    }

    void keysStepThroughPresets()
    {
        QFETCH(QVariant, start);
        QFETCH(int, key);
        QFETCH(QVariant, expected);
        FontSizeDropdownBox box;
        // The "nothing yet" row carries an invalid QVariant, which stands for a box left as
        // constructed and must not be set as a value.
        if (start.isValid())
            box.setCurrentValue(start);
        TestSupport::showFocused(&box, box.editor());
        QTest::keyClick(box.editor(), Qt::Key(key));
        QCOMPARE(box.currentValue(), expected);
        QCOMPARE(box.editor()->text(), expected.toString());
    }

    void valuesAndTextsAreShownAsWritten()
    {
        FontSizeDropdownBox box;
        QSignalSpy values(&box, &EditableDropdownBox::valueChanged);
        QSignalSpy texts(&box, &EditableDropdownBox::textChanged);
        // Setting a value reports it even when it is already current, so two equal calls count two
        // signals.
        box.setCurrentValue(50);
        box.setCurrentValue(50);
        QCOMPARE(values.count(), 2);
        QCOMPARE(texts.last().at(0).toString(), QStringLiteral("50"));
        // setCurrentText() changes what the editor shows without committing it: the text reads 13
        // while the value stays 50 and valueChanged is not sent.
        box.setCurrentText(QStringLiteral("13"));
        QCOMPARE(box.editor()->text(), QStringLiteral("13"));
        QCOMPARE(box.currentValue(), QVariant(50));
        QCOMPARE(values.count(), 2);
        box.reset();
        QCOMPARE(box.currentValue(), QVariant(0));
        box.selectFirstValue(); // skips the Custom entry
        QCOMPARE(box.currentValue(), QVariant(16));
        // Focus leaving an untouched editor commits the same size again.
        TestSupport::showFocused(&box, box.editor());
        // Cleared after the editor got focus, so that the count covers just the loss of focus.
        values.clear();
        box.editor()->clearFocus();
        QCOMPARE(values.count(), 1);
        QCOMPARE(box.currentValue(), QVariant(16));

        // The wheel steps only while the box has focus.
        auto wheel = [&box](int delta) {
            // A delta of 120 is one notch of an ordinary wheel. The event goes to the box itself,
            // not to its editor, and sendEvent() returns after it was handled, so the value can be
            // compared at once.
            QWheelEvent event(QPointF(5, 5), QPointF(box.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&box, &event);
        };
        wheel(120);
        QCOMPARE(box.currentValue(), QVariant(16));
        box.editor()->setFocus();
        BRELVO_TRY_VERIFY(box.editor()->hasFocus());
        wheel(120);
        wheel(120);
        wheel(-120);
        QCOMPARE(box.currentValue(), QVariant(20));
    }

    void presetMenuChoosesButNotCustom()
    {
        FontSizeDropdownBox box;
        box.setCurrentValue(50);
        TestSupport::showFocused(&box, box.arrowButton());
        const QList<QAction *> actions = box.menu()->actions();
        // Custom and a separator come before the 17 presets, so the first preset is at index 2.
        QCOMPARE(actions.size(), 2 + 17);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Custom"));
        QVERIFY(actions.at(1)->isSeparator());
        QSignalSpy values(&box, &EditableDropdownBox::valueChanged);
        // 50 is no preset, so no entry is active and Down reaches the first one, Custom.
        auto chooser = TestSupport::whenPopupOpens([](QWidget *popup) {
            QTest::keyClick(popup, Qt::Key_Down);
            QCOMPARE(static_cast<QMenu *>(popup)->activeAction()->text(), QStringLiteral("Custom"));
            QTest::keyClick(popup, Qt::Key_Return);
        });
        QTest::keyClick(box.arrowButton(), Qt::Key_Return);
        QCOMPARE(values.count(), 0);
        QCOMPARE(box.editor()->text(), QStringLiteral("50"));

        // The current value is the active entry when the menu opens: from 72 the next entry is 88.
        box.setCurrentValue(72);
        chooser = TestSupport::whenPopupOpens([](QWidget *popup) {
            QVERIFY(static_cast<QMenu *>(popup)->activeAction());
            QCOMPARE(static_cast<QMenu *>(popup)->activeAction()->text(), QStringLiteral("72"));
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        // Enter on the keypad has to open the menu just as Return did above.
        QTest::keyClick(box.arrowButton(), Qt::Key_Enter);
        QCOMPARE(box.currentValue(), QVariant(88));
    }

    // One click must not act twice: its press closes the menu, and the same press then reaches the
    // arrow, which would open the menu again. Counting the openings catches this even if the
    // second menu is gone by the time of the checks.
    void clickOnTheArrowOfAnOpenMenuClosesIt()
    {
        FontSizeDropdownBox box;
        box.setCurrentValue(24);
        TestSupport::showFocused(&box, box.editor());
        QPushButton *arrow = box.arrowButton();
        int openings = 0;
        // As the window system does it: the press reaches the open menu, which closes, and is then
        // passed on to the arrow button, where the release follows.
        const auto presser = TestSupport::whenPopupOpens([&](QWidget *popup) {
            ++openings;
            const QPoint onArrow = arrow->rect().center();
            QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, popup->mapFromGlobal(arrow->mapToGlobal(onArrow)));
            // The zero timer fires once control is back in the event loop, after the popup has
            // handled the first press. The lambda copies its values because the callback's locals
            // are gone by then, and naming arrow as context drops the call if the button is
            // destroyed.
            QTimer::singleShot(0, arrow, [arrow, onArrow] {
                QTest::mousePress(arrow, Qt::LeftButton, Qt::NoModifier, onArrow);
                QTest::mouseRelease(arrow, Qt::LeftButton, Qt::NoModifier, onArrow);
            });
        });
        QTest::mouseClick(arrow, Qt::LeftButton);
        // The press queued on the button has been handled, and a menu it opened again shows.
        QVERIFY(TestLimits::handleQueuedEvents());
        QCOMPARE(openings, 1);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        // Ignoring the press must not outlast that one click: two further clicks open the menu
        // once each, taking the count from 1 to 2 and then 3. Escape leaves the size alone, so it
        // is still 24 at the end.
        for (int expected : {2, 3}) {
            const auto closer = TestSupport::whenPopupOpens([&](QWidget *popup) {
                ++openings;
                QTest::keyClick(popup, Qt::Key_Escape);
            });
            QTest::mouseClick(arrow, Qt::LeftButton);
            BRELVO_TRY_COMPARE(openings, expected);
        }
        QCOMPARE(box.currentValue(), QVariant(24));
    }
};

// Widgets need a QApplication, so main() is built with one. The moc include has to follow the
// class because the generated code needs its full definition.
BRELVO_TEST_MAIN_WITH(QApplication, TestDropdownEditable)
#include "tst_dropdowneditable.moc"
