/*
 * Checks how sliders, and the boxes that pair a slider with a number field, keep both halves in
 * step and report edits. Values are set by code, typed, stepped by keys or dragged, and signal
 * spies then tell changes in progress (valueChanging) from final values (valueChanged). Setting a
 * value by code gives no final value; Return on a changed value and the end of a drag do. The
 * static helpers build the drag and wheel input and send it straight to the widget. Tests that
 * type or drag show the box first, because focus and handle geometry depend on it.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/DoubleSlider.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SpinBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

class TestSlider : public QObject
{
    Q_OBJECT

    // Where the style draws the handle of a horizontal slider standing at `position`.
    static QPoint handleCentre(QSlider *slider, int position)
    {
        // The option is filled by hand so that the style can be asked about a position the slider
        // does not have yet. A drag can thus be aimed at 70 while the slider still stands at 50.
        // The result is in the slider's own coordinates.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        // initFrom() copies general widget state only, so the direction has to be entered in the
        // state flags as well as in option.orientation.
        option.state |= QStyle::State_Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = position;
        option.sliderValue = position;
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    }

    static void moveWithButton(QWidget *widget, const QPoint &local)
    {
        // In a move event the causing button is NoButton and the held one stands in the buttons
        // argument; without LeftButton there the move would not count as a drag. sendEvent()
        // returns once the event is handled, so a caller can compare values at once.
        QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    static bool wheelIsPassedOn(QWidget *widget)
    {
        // 120 is one wheel notch in Qt's eighths of a degree.
        QWheelEvent event(QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        // An ignored wheel event goes on to the parents, so true means that neither the widget nor
        // a parent took it.
        return !event.isAccepted();
    }

private slots:
    void slidersLeaveTheWheelToThePanel()
    {
        Slider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        // 40 lies away from both ends, so a step in either direction would show as a changed
        // value.
        slider.setValue(40);
        DoubleSlider doubleSlider;
        doubleSlider.setRange(0, 100);
        doubleSlider.setValue(40);
        TestSupport::showActive(&slider);
        // This slider has the focus and the other is not even shown; the wheel must be passed on
        // in both states.
        slider.setFocus();
        QVERIFY(wheelIsPassedOn(&slider));
        QVERIFY(wheelIsPassedOn(&doubleSlider));
        QCOMPARE(slider.value(), 40);
        QCOMPARE(doubleSlider.value(), 40);
    }

    void valuesMapToExactSliderPositions_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("shown");
        // With two decimals the slider counts hundredths: 0.256 * 100 is 25.6, which rounds to 26,
        // and the field then shows 0.26.
        QTest::newRow("rounded up") << 0.256 << 26 << 0.26;
        // In binary floating point 0.29 * 100 comes out just under 29 and 0.57 * 100 just under
        // 57. Cutting off the fraction would give 28 and 56, so these rows catch a missing
        // rounding.
        QTest::newRow("0.29") << 0.29 << 29 << 0.29;
        QTest::newRow("0.57") << 0.57 << 57 << 0.57;
        QTest::newRow("above the maximum") << 1.5 << 100 << 1.0;
        QTest::newRow("below the minimum") << -0.5 << 0 << 0.0;
    }

    void valuesMapToExactSliderPositions()
    {
        QFETCH(double, value);
        QFETCH(int, position);
        QFETCH(double, shown);
        DoubleSliderSpinBox box;
        box.setDecimals(2);
        box.setMinimum(0);
        box.setMaximum(1);
        // The slider's range is the box's range scaled by the decimals: 0 to 1 with two decimals
        // gives 0 to 100.
        QCOMPARE(box.slider()->minimum(), 0);
        QCOMPARE(box.slider()->maximum(), 100);
        QSignalSpy finals(&box, &DoubleSliderSpinBox::valueChanged);
        box.setValue(value);
        QCOMPARE(box.slider()->value(), position);
        QCOMPARE(box.spinBox()->value(), shown);
        QCOMPARE(finals.count(), 0);
    }

    void typedValueBecomesFinalOnReturn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("0.29") << "0.29" << 0.29;
        QTest::newRow("0.57") << "0.57" << 0.57;
        QTest::newRow("one") << "1" << 1.0;
    }

    void typedValueBecomesFinalOnReturn()
    {
        QFETCH(QString, typed);
        QFETCH(double, expected);
        DoubleSliderSpinBox box;
        box.setDecimals(2);
        box.setMinimum(0);
        box.setMaximum(1);
        // 0.5 differs from every row's typed value, so the first Return has a change to report.
        box.setValue(0.5);
        TestSupport::showActive(&box);
        QSignalSpy changing(&box, &DoubleSliderSpinBox::valueChanging);
        QSignalSpy finals(&box, &DoubleSliderSpinBox::valueChanged);
        QSignalSpy finished(&box, &DoubleSliderSpinBox::editingFinished);
        QLineEdit *edit = box.spinBox()->spinBox()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(changing.count() >= 1);
        QCOMPARE(finals.count(), 1);
        QCOMPARE(finals.at(0).at(0).toDouble(), expected);
        QCOMPARE(box.slider()->value(), qRound(expected * 100));
        // Return again without a change only finishes editing; a number above the range is taken as
        // typed and becomes the maximum, which the field and the slider then show.
        QTest::keyClick(edit, Qt::Key_Return);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("7"));
        QCOMPARE(edit->text(), QStringLiteral("7"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(box.spinBox()->value(), 1.0);
        // The text drops trailing zeros: with two decimals the field shows 1, not 1.00.
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QCOMPARE(box.slider()->value(), 100);
        // In the row "one" the value is already 1.0, so holding 7 at the maximum changes nothing
        // and adds no final value. The other rows go from 0.29 or 0.57 to 1.0 and report a second
        // one.
        const bool moved = expected < 1.0;
        QCOMPARE(finals.count(), moved ? 2 : 1);
        QCOMPARE(finals.last().at(0).toDouble(), moved ? 1.0 : expected);
        // Three Returns were pressed, and each finishes editing whether or not the value changed.
        QCOMPARE(finished.count(), 3);
    }

    void sliderDragReportsStepsThenOneFinalValue()
    {
        DoubleSliderSpinBox box;
        box.setDecimals(2);
        box.setMinimum(0);
        box.setMaximum(1);
        box.setValue(0.5);
        box.resize(400, box.sizeHint().height());
        TestSupport::showActive(&box);
        Slider *slider = box.slider();
        QSignalSpy started(&box, &DoubleSliderSpinBox::editingStarted);
        QSignalSpy changing(&box, &DoubleSliderSpinBox::valueChanging);
        QSignalSpy finals(&box, &DoubleSliderSpinBox::valueChanged);
        QSignalSpy finished(&box, &DoubleSliderSpinBox::editingFinished);
        QStringList order;
        // Both signals write to one list, because separate spies count them but cannot tell which
        // came first.
        connect(&box, &DoubleSliderSpinBox::editingFinished, this, [&order] { order << "finished"; });
        connect(&box, &DoubleSliderSpinBox::valueChanged, this, [&order] { order << "final"; });

        const QPoint from = handleCentre(slider, 50);
        const QPoint to = handleCentre(slider, 70);
        // If both positions fell on one pixel, the loop below would send no move at all.
        QVERIFY(to.x() > from.x());
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        QCOMPARE(started.count(), 1);
        // Pressing the handle readies the number field for typing.
        QVERIFY(box.spinBox()->spinBox()->hasFocus());
        // The whole text is selected, so the first typed character replaces the old number.
        QCOMPARE(box.spinBox()->spinBox()->lineEdit()->selectedText(),
                 box.spinBox()->spinBox()->lineEdit()->text());
        // Moving one pixel at a time keeps the slider from jumping over values, which the exact
        // count of steps below relies on.
        for (int x = from.x() + 1; x <= to.x(); ++x)
            moveWithButton(slider, QPoint(x, from.y()));
        QCOMPARE(finals.count(), 0);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);

        QCOMPARE(slider->value(), 70);
        QCOMPARE(box.spinBox()->value(), 0.7);
        // From 50 to 70 the slider passes 20 positions; at two reports each, 40 are expected.
        const int steps = 20;
        QCOMPARE(changing.count(), 2 * steps); // the slider's step and the number field's echo of it
        QCOMPARE(changing.last().at(0).toDouble(), 0.7);
        QCOMPARE(finals.count(), 1);
        QCOMPARE(finals.at(0).at(0).toDouble(), 0.7);
        QCOMPARE(order, (QStringList{"finished", "final"}));

        // Return afterwards without a change finishes editing only.
        QTest::keyClick(box.spinBox()->spinBox(), Qt::Key_Return);
        QCOMPARE(finals.count(), 1);
        // The release was the first finish and this Return the second.
        QCOMPARE(finished.count(), 2);
    }

    void numberFieldKeysMoveTheSliderWithoutAFinalValue()
    {
        DoubleSliderSpinBox box;
        box.setDecimals(1);
        box.setMinimum(0);
        box.setMaximum(10);
        box.setSingleStep(0.5);
        box.setValue(9);
        TestSupport::showActive(&box);
        box.spinBox()->spinBox()->setFocus();
        BRELVO_TRY_VERIFY(box.spinBox()->spinBox()->hasFocus());
        QSignalSpy changing(&box, &DoubleSliderSpinBox::valueChanging);
        QSignalSpy finals(&box, &DoubleSliderSpinBox::valueChanged);
        QTest::keyClick(box.spinBox()->spinBox(), Qt::Key_Up);
        // With one decimal a slider step is 0.1, so 9 + 0.5 stands at 95.
        QCOMPARE(box.slider()->value(), 95);
        // The first of these presses reaches 10.0 and the other four change nothing. Together with
        // the step to 9.5 that makes two changes, each reported once.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(box.spinBox()->spinBox(), Qt::Key_Up);
        QCOMPARE(box.value(), 10.0); // held at the maximum
        QCOMPARE(box.slider()->value(), 100);
        QCOMPARE(changing.count(), 2);
        QCOMPARE(finals.count(), 0);
        box.spinBox()->spinBox()->clearFocus(); // losing focus emits nothing final
        QCOMPARE(finals.count(), 0);
    }

    void integerSliderSpinBoxProtocol()
    {
        IntSliderSpinBox box;
        box.setMinimum(0);
        box.setMaximum(255);
        QSignalSpy changing(&box, &IntSliderSpinBox::valueChanging);
        QSignalSpy finals(&box, &IntSliderSpinBox::valueChanged);
        box.setValue(128);
        QCOMPARE(box.slider()->value(), 128);
        QCOMPARE(box.value(), 128);
        QCOMPARE(changing.count(), 1); // the slider moved
        QCOMPARE(finals.count(), 0);
        box.setValue(300);
        QCOMPARE(box.value(), 255);

        box.resize(400, box.sizeHint().height());
        TestSupport::showActive(&box);
        // Clearing the spy makes the typed digits the first entries read below.
        changing.clear();
        QLineEdit *edit = box.spinBox()->spinBox()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        edit->selectAll();
        // After the first digit the field already holds a valid 6, so two changes in progress
        // follow each other: 6, then 64. Only Return makes 64 final.
        QTest::keyClicks(edit, QStringLiteral("64"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(box.slider()->value(), 64);
        QCOMPARE(finals.count(), 1);
        QCOMPARE(finals.at(0).at(0).toInt(), 64);
        // Every typed change arrives twice: from the number field and from the slider it moved.
        QVERIFY(changing.count() >= 4);
        QCOMPARE(changing.at(0).at(0).toInt(), 6);
        QCOMPARE(changing.at(1).at(0).toInt(), 6);
        QCOMPARE(changing.at(2).at(0).toInt(), 64);
        QCOMPARE(changing.at(3).at(0).toInt(), 64);
        QVERIFY(wheelIsPassedOn(box.slider()));
        QCOMPARE(box.value(), 64);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestSlider)
#include "tst_slider.moc"
