#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/widgets/RotationDial.h"
#include "ui/widgets/RotationDialSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTransform>
#include <QtMath>
#include <QtTest>

class TestDial : public QObject
{
    Q_OBJECT

    // The point at `degrees` clockwise from straight up, `radius` pixels from the dial's centre.
    static QPoint pointAt(const QWidget *dial, double degrees, double radius)
    {
        const QPointF centre = QRectF(dial->rect()).center();
        const double radians = qDegreesToRadians(degrees);
        return QPointF(centre.x() + radius * std::sin(radians), centre.y() - radius * std::cos(radians)).toPoint();
    }

    static void moveWithButton(QWidget *widget, const QPoint &local)
    {
        QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    // Pixels whose grey levels differ by more than a third of the range.
    static int differingPixels(const QImage &a, const QImage &b)
    {
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 85)
                    ++count;
            }
        }
        return count;
    }

private slots:
    void angleUnderThePointer_data()
    {
        QTest::addColumn<double>("direction");
        QTest::addColumn<int>("expected");
        QTest::newRow("above") << 0.0 << 359;
        QTest::newRow("right") << 90.0 << 89;
        QTest::newRow("below") << 180.0 << 179;
        QTest::newRow("left") << 270.0 << 269;
        QTest::newRow("upper right") << 45.0 << 44;
        QTest::newRow("just right of the top") << 10.0 << 9;
    }

    void angleUnderThePointer()
    {
        QFETCH(double, direction);
        QFETCH(int, expected);
        RotationDial dial;
        dial.resize(100, 100);
        dial.setRange(0, 359);
        QCOMPARE(dial.angleAt(pointAt(&dial, direction, 40)), expected);
        QCOMPARE(dial.property("type").toString(), QStringLiteral("tldial"));
    }

    void dragTurnsAndWrapsAround()
    {
        RotationDial dial;
        dial.setRange(0, 359);
        dial.resize(200, 200);
        TestSupport::showActive(&dial);
        QSignalSpy pressed(&dial, &QDial::sliderPressed);
        QSignalSpy released(&dial, &QDial::sliderReleased);
        QSignalSpy values(&dial, &QDial::valueChanged);
        QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(&dial, 330, 90));
        QCOMPARE(pressed.count(), 1);
        QVERIFY(qAbs(dial.value() - 329) <= 1);
        // Clockwise over the top: the value runs on from 359 to 0 instead of sweeping back. Pointer
        // positions are whole pixels, so an angle may come out one degree lower.
        const QList<int> expected{339, 349, 359, 9, 19, 29};
        for (int i = 0; i < expected.size(); ++i) {
            moveWithButton(&dial, pointAt(&dial, 340 + 10 * i, 90));
            QVERIFY2(qAbs(dial.value() - expected.at(i)) <= 1, qPrintable(QString::number(dial.value())));
            QCOMPARE(values.last().at(0).toInt(), dial.value());
        }
        QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(&dial, 90, 90));
        QCOMPARE(released.count(), 1);
        QCOMPARE(dial.value(), 89);

        // Neither the wheel nor a press on a dial without a range changes anything.
        QWheelEvent wheel(QPointF(50, 50), QPointF(dial.mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&dial, &wheel);
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(dial.value(), 89);
        // A range of one value while the dial stands outside it (a wrapping dial once divided by zero here).
        dial.setRange(10, 10);
        pressed.clear();
        QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(&dial, 90, 90));
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(dial.value(), 10);
    }

    void knobImageTurnsWithTheValue()
    {
        RotationDial dial;
        dial.setRange(0, 359);
        dial.setFixedSize(26, 26); // the knob image's own size; it is never enlarged
        TestSupport::showActive(&dial);
        dial.setValue(0);
        const QImage upright = dial.grab().toImage().convertToFormat(QImage::Format_RGB32);
        dial.setValue(90);
        const QImage turned = dial.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = upright.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(expected.size(), turned.size());
        // The knob is not symmetric, so turning it shows, and the turned knob is the upright one turned
        // a quarter clockwise, up to resampling at the edges.
        QVERIFY(differingPixels(upright, turned) > 20);
        QVERIFY(differingPixels(expected, turned) <= 4);
    }

    void dialSpinBoxReportsOneFinalValue()
    {
        RotationDialSpinBox box;
        box.setMinimum(0);
        box.setMaximum(359);
        QSignalSpy changing(&box, &RotationDialSpinBox::valueChanging);
        QSignalSpy finals(&box, &RotationDialSpinBox::valueChanged);
        box.setValue(120);
        QCOMPARE(box.dial()->value(), 120);
        QCOMPARE(box.spinBox()->value(), 120);
        QCOMPARE(changing.count(), 0);
        QCOMPARE(finals.count(), 0);

        box.resize(300, 80);
        TestSupport::showActive(&box);
        RotationDial *dial = box.dial();
        QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, pointAt(dial, 90, 10));
        QVERIFY(box.spinBox()->spinBox()->hasFocus());
        moveWithButton(dial, pointAt(dial, 180, 10));
        QCOMPARE(finals.count(), 0);
        QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, pointAt(dial, 270, 10));
        QCOMPARE(changing.count(), 3);
        QCOMPARE(changing.last().at(0).toInt(), 269);
        QCOMPARE(box.spinBox()->value(), 269);
        QCOMPARE(finals.count(), 1);
        QCOMPARE(finals.at(0).at(0).toInt(), 269);

        // A typed angle turns the dial and is final on Return, once.
        QLineEdit *edit = box.spinBox()->spinBox()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("15"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dial->value(), 15);
        QCOMPARE(finals.count(), 2);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(finals.count(), 2);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDial)
#include "tst_dial.moc"
