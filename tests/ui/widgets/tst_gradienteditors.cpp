// Drags go through the window system layer, so moves carry the held button.
#define QTEST_QPA_MOUSE_HANDLING

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/GradientSlider.h"
#include "ui/widgets/GradientSliderHandle.h"
#include "ui/widgets/LinearGradientEditor.h"
#include "ui/widgets/RadialGradientEditor.h"
#include "ui/widgets/RotationDialSpinBox.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Position is a double parameter, so a whole number passed here is still stored as a double. A
// test that needs an integer position has to overwrite the key afterwards.
QVariantMap gradientStop(double position, int r, int g, int b, int a)
{
    return QVariantMap{{"position", position}, {"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

// Takes variants rather than doubles so that the caller's literal decides the stored type:
// point(12.5f, -30.0f) keeps floats, point(12.5, -30.0) keeps doubles.
QVariantMap point(const QVariant &x, const QVariant &y)
{
    return QVariantMap{{"x", x}, {"y", y}};
}

// The middle stop has four different channel values, so a mix-up between r, g, b and a in an
// editor would show in the comparison.
const QVariantList gradientTestStops = {gradientStop(0.0, 0, 0, 0, 255), gradientStop(0.25, 10, 20, 30, 40),
                                        gradientStop(1.0, 255, 255, 255, 0)};

} // namespace

// Tests the two gradient editors through their value maps, their signals and real mouse input.
// Each test builds its own editors, so no state passes from one to the next. Child widgets are
// found by object name, which means that renaming "gradientSlider", "to_x", "from_y" or a "label_"
// child breaks these tests.
class TestGradientEditors : public QObject
{
    Q_OBJECT

private slots:
    // The editors give back the whole value they were given, numbers converted as the readers do:
    // the on-canvas editors write floats and the integers 0 and 1 as end positions.
    void linearRoundTrip_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("expected");

        // The coordinates and the position 0.25 are exact in binary, so the float row further down
        // can be expected to give the very same doubles.
        const QVariantMap full{{"from", point(12.5, -30.0)}, {"to", point(80.0, 50.0)}, {"stops", gradientTestStops}};
        QTest::newRow("panel value") << full << full;
        QVariantList canvasStops = gradientTestStops;
        QVariantMap firstCanvasStop = gradientStop(0, 0, 0, 0, 255);
        // Replaces the double 0.0 with the integer 0, which gradientStop cannot store itself.
        firstCanvasStop.insert("position", 0);
        canvasStops[0] = firstCanvasStop;
        canvasStops[2] = QVariantMap{{"position", 1}, {"r", 255}, {"g", 255}, {"b", 255}, {"a", 0}};
        QTest::newRow("canvas value")
            << QVariantMap{{"from", point(12.5f, -30.0f)}, {"to", point(80.0f, 50.0f)}, {"stops", canvasStops}}
            << full;
        // Only to.y is given. A missing point or coordinate has to come back as 0.0, and missing
        // stops as an empty list under a key that is still present.
        QTest::newRow("missing points and stops")
            << QVariantMap{{"to", QVariantMap{{"y", 5.0}}}}
            << QVariantMap{{"from", point(0.0, 0.0)}, {"to", point(0.0, 5.0)}, {"stops", QVariantList()}};
    }

    void linearRoundTrip()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, expected);
        LinearGradientEditor editor;
        // Both spies exist before setValues, so a signal sent while loading is counted. Counts are
        // not negative, so a sum of 0 proves that neither signal fired.
        QSignalSpy changing(&editor, &LinearGradientEditor::valuesChanging);
        QSignalSpy changed(&editor, &LinearGradientEditor::valuesChanged);
        editor.setValues(stored);
        QCOMPARE(editor.values(), expected);
        QCOMPARE(changing.count() + changed.count(), 0);
    }

    void radialRoundTrip_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("expected");
        // Rotation 360 is the upper limit and has to stay 360, not wrap round to 0.
        const QVariantMap full{{"center", point(25.0, 75.0)}, {"width", 40.0}, {"height", 60.0},
                               {"rotation", 360}, {"stops", gradientTestStops}};
        QTest::newRow("panel value") << full << full;
        QVariantMap canvas = full;
        canvas.insert("center", point(25.0f, 75.0f));
        canvas.insert("rotation", 360.0);
        QTest::newRow("canvas value") << canvas << full;
        QVariantMap tooFar = full;
        // A rotation past the limit is cut, not wrapped: 400 has to give 360, where a remainder
        // would give 40.
        tooFar.insert("rotation", 400);
        QTest::newRow("rotation limited") << tooFar << full;
    }

    void radialRoundTrip()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, expected);
        RadialGradientEditor editor;
        editor.setValues(stored);
        QCOMPARE(editor.values(), expected);
    }

    // A stop drag makes a change in progress: the owner's echo is ignored until the release.
    void echoIgnoredDuringDrag()
    {
        LinearGradientEditor editor;
        // One stop lies strictly between the ends, so the search for a handle that is not an end
        // stop can find just one candidate.
        editor.setValues(QVariantMap{{"from", point(0.0, 50.0)}, {"to", point(100.0, 50.0)},
                                     {"stops", QVariantList{gradientStop(0, 0, 0, 0, 255), gradientStop(0.5, 0, 0, 255, 255),
                                                            gradientStop(1, 255, 255, 255, 255)}}});
        editor.resize(400, 144);
        editor.show();
        QVERIFY(TestLimits::waitForWindowExposed(&editor));
        auto *slider = editor.findChild<GradientSlider *>("gradientSlider");
        GradientSliderHandle *middle = nullptr;
        // The scene may hold other items as well, so the cast picks out the handles and isEndStop
        // leaves the one at 0.5.
        for (QGraphicsItem *item : slider->scene()->items())
            if (auto *handle = dynamic_cast<GradientSliderHandle *>(item))
                if (!handle->isEndStop())
                    middle = handle;
        QVERIFY(middle);
        QSignalSpy changing(&editor, &LinearGradientEditor::valuesChanging);
        QSignalSpy changed(&editor, &LinearGradientEditor::valuesChanged);
        // The mouse calls take viewport coordinates, while pos() is in scene coordinates. The
        // offset of 13 moves the point down from the handle's origin onto its body.
        const QPoint start = slider->mapFromScene(middle->pos() + QPointF(0, 13));
        QTest::mousePress(slider->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(slider->viewport(), start + QPoint(40, 0));
        QVERIFY(changing.count() > 0);
        // The last live value is what the editor should hold from here until the release.
        const QVariantMap live = changing.last().at(0).toMap();
        // This map has another start point and no stops, so if the editor took it in, the next
        // comparison would fail on both.
        editor.setValues(QVariantMap{{"from", point(1.0, 2.0)}});
        QCOMPARE(editor.values(), live);
        // Released where the last move ended, so the release adds no movement of its own and the
        // final value has to equal the last live one.
        QTest::mouseRelease(slider->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toMap(), live);
        // The same map that was ignored a moment ago is now taken, which shows that the release
        // ended the change in progress.
        editor.setValues(QVariantMap{{"from", point(1.0, 2.0)}});
        QCOMPARE(editor.values().value("from").toMap(), point(1.0, 2.0));
    }

    void typedNumbersAndLabelResets()
    {
        LinearGradientEditor linear;
        linear.setValues(QVariantMap{{"from", point(10.0, 10.0)}, {"to", point(20.0, 20.0)}, {"stops", gradientTestStops}});
        QSignalSpy linearChanged(&linear, &LinearGradientEditor::valuesChanged);
        // 33.33 has no exact float form. The editor passes the number through a float, so the
        // value read back is about 33.3300018, and comparing with plain 33.33 would fail.
        linear.findChild<DoubleSpinBox *>("to_x")->setValue(33.33);
        QCOMPARE(linear.values().value("to").toMap().value("x").toDouble(), double(float(33.33)));
        linear.show();
        QVERIFY(TestLimits::waitForWindowExposed(&linear));
        QTest::mouseDClick(linear.findChild<QLabel *>("label_from"), Qt::LeftButton);
        // The spy was already there when to_x was set, so a count of 1 also shows that setting the
        // spin box from code did not report a finished change.
        QCOMPARE(linearChanged.count(), 1);
        // Resetting the start point must leave the rest alone: the typed to.x and the stops are
        // still in the reported map, and the spin box shows the new number too.
        const QVariantMap reset = linearChanged.at(0).at(0).toMap();
        QCOMPARE(reset.value("from").toMap(), point(0.0, 50.0));
        QCOMPARE(reset.value("to").toMap().value("x").toDouble(), double(float(33.33)));
        QCOMPARE(reset.value("stops"), QVariant(gradientTestStops));
        QCOMPARE(linear.findChild<DoubleSpinBox *>("from_y")->value(), 50.0);

        RadialGradientEditor radial;
        radial.setValues(QVariantMap{{"center", point(10.0, 10.0)}, {"width", 5.0}, {"height", 6.0}, {"rotation", 90}});
        radial.show();
        QVERIFY(TestLimits::waitForWindowExposed(&radial));
        QSignalSpy radialChanged(&radial, &RadialGradientEditor::valuesChanged);
        // The size label resets width and height together in one signal and the rotation label
        // sends a second, hence the count of 2. The last map carries both resets, because the
        // second builds on the first.
        QTest::mouseDClick(radial.findChild<QLabel *>("label_size"), Qt::LeftButton);
        QTest::mouseDClick(radial.findChild<QLabel *>("label_rotation"), Qt::LeftButton);
        QCOMPARE(radialChanged.count(), 2);
        const QVariantMap last = radialChanged.last().at(0).toMap();
        QCOMPARE(last.value("width").toDouble(), 50.0);
        QCOMPARE(last.value("height").toDouble(), 50.0);
        QCOMPARE(last.value("rotation").toInt(), 0);
        QCOMPARE(last.value("center").toMap(), point(10.0, 10.0));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestGradientEditors)
#include "tst_gradienteditors.moc"
