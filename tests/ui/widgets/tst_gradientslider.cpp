// Drags go through the window system layer, so moves carry the held button.
#define QTEST_QPA_MOUSE_HANDLING

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "plugins/framework/include/SrgbTransfer.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/GradientSlider.h"
#include "ui/widgets/GradientSliderHandle.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// The board's blend written out independently: sRGB decoded, mixed with a smoothstep in linear
// light (the XYZ matrix is linear, so mixing there is mixing here), encoded with exponent 0.41666.
double gradientTestDecode(double v)
{
    return SrgbTransfer::decode(v);
}

// Limits the encoded value to 0 to 1 before scaling, so the result stays within 0 to 255, and
// rounds to the nearest step instead of cutting off.
int gradientTestEncode(double v)
{
    v = SrgbTransfer::encode(v);
    return int(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
}

// Blends one channel, with f running from 0 at the first stop to 1 at the second. The smoothstep
// leaves 0, 0.5 and 1 where they are and bends the rest: f = 0.25 gives s = 2.5 * 0.0625 =
// 0.15625.
int gradientTestBlend(int from, int to, double f)
{
    const double s = (3.0 - 2.0 * f) * f * f;
    const double a = gradientTestDecode(from / 255.0);
    const double b = gradientTestDecode(to / 255.0);
    return gradientTestEncode(a + (b - a) * s);
}

} // namespace

// Tests the gradient slider at three levels: the colour function alone, the painted bar, and the
// stops as changed by clicks, drags and the colour popup. The pixel positions rest on the 400 by
// 26 size set in show(), where the gradient runs over 396 pixels with a margin of 2 at each side.
// A new default size or margin means working out those numbers again.
class TestGradientSlider : public QObject
{
    Q_OBJECT

    using Stops = QList<GradientSlider::Stop>;

    static void show(GradientSlider &slider)
    {
        slider.resize(400, 26);
        slider.show();
        QVERIFY(TestLimits::waitForWindowExposed(&slider));
    }

    // Sorts by x because the scene lists its items in stacking order, not by place. Index 0 is
    // then the leftmost handle. Handles with the same x come out in no fixed order, so a test that
    // puts two on one place should fetch its pointers beforehand.
    static QList<GradientSliderHandle *> handles(GradientSlider &slider)
    {
        QList<GradientSliderHandle *> result;
        for (QGraphicsItem *item : slider.scene()->items())
            if (auto *handle = dynamic_cast<GradientSliderHandle *>(item))
                result.append(handle);
        std::sort(result.begin(), result.end(),
                  [](GradientSliderHandle *a, GradientSliderHandle *b) { return a->pos().x() < b->pos().x(); });
        return result;
    }

    // Goes down 13 units from the handle's origin, half the height set in show(), and converts to
    // the viewport coordinates that the mouse calls need.
    static QPoint centreOf(GradientSlider &slider, GradientSliderHandle *handle)
    {
        return slider.mapFromScene(handle->pos() + QPointF(0, 13));
    }

    // The middle stop is blue, so the three colours all differ and a test can tell from a colour
    // which stop is left.
    static Stops blackToWhite()
    {
        return {{0.0, QColor(0, 0, 0)}, {0.5, QColor(0, 0, 255)}, {1.0, QColor(255, 255, 255)}};
    }

private slots:
    // Column colours as the board draws them; two stops on one place make a hard edge, never a
    // division by zero.
    void columnColours_data()
    {
        QTest::addColumn<Stops>("stops");
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("expected");

        // At t = 0 and t = 1 the expected value is exactly 0 and 255; the steps between check the
        // curve.
        const Stops grey = {{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}};
        for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            const int v = gradientTestBlend(0, 255, t);
            QTest::newRow(qPrintable(QString("black to white %1").arg(t))) << grey << t << QColor(v, v, v);
        }
        // Each row's t is turned into a fraction of its own segment: 0.25 is halfway through 0 to
        // 0.5, and 0.75 halfway through 0.5 to 1, so both use f = 0.5. At exactly 0.5 the later of
        // the two stops wins, which is blue.
        const Stops edge = {{0.0, QColor(255, 0, 0)}, {0.5, QColor(0, 255, 0)}, {0.5, QColor(0, 0, 255)},
                            {1.0, QColor(255, 255, 255)}};
        QTest::newRow("before the edge") << edge << 0.25 << QColor(gradientTestBlend(255, 0, 0.5), gradientTestBlend(0, 255, 0.5), 0);
        QTest::newRow("on the edge") << edge << 0.5 << QColor(0, 0, 255);
        QTest::newRow("after the edge") << edge << 0.75 << QColor(gradientTestBlend(0, 255, 0.5), gradientTestBlend(0, 255, 0.5), 255);
        // With no segment of any width, a place to the left takes the first colour in the list and
        // one to the right takes the last.
        const Stops allSame = {{0.3, QColor(255, 0, 0)}, {0.3, QColor(0, 255, 0)}, {0.3, QColor(0, 0, 255)}};
        QTest::newRow("all on one place, left") << allSame << 0.1 << QColor(255, 0, 0);
        QTest::newRow("all on one place, right") << allSame << 0.6 << QColor(0, 0, 255);
    }

    void columnColours()
    {
        QFETCH(Stops, stops);
        QFETCH(double, t);
        QFETCH(QColor, expected);
        const QColor actual = GradientSlider::colorAt(stops, t);
        // Checked first because an invalid QColor reads as 0, 0, 0 and could pass for an expected
        // black.
        QVERIFY(actual.isValid());
        const QString text = QString("%1,%2,%3").arg(actual.red()).arg(actual.green()).arg(actual.blue());
        // One step of difference is allowed for rounding.
        QVERIFY2(std::abs(actual.red() - expected.red()) <= 1, qPrintable(text));
        QVERIFY2(std::abs(actual.green() - expected.green()) <= 1, qPrintable(text));
        QVERIFY2(std::abs(actual.blue() - expected.blue()) <= 1, qPrintable(text));
    }

    void boardShowsTheGradient()
    {
        GradientSlider slider;
        slider.setStops({{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}});
        show(slider);
        const QImage image = slider.grab().toImage();
        // Turns a pixel into a gradient position by taking off the margin: x = 200 gives 198 / 396
        // = 0.5. The stops are grey, so reading red alone is enough.
        for (int x : {50, 200, 350}) {
            const int expected = gradientTestBlend(0, 255, (x - 2.0) / 396.0);
            const int actual = qRed(image.pixel(x, 22));
            QVERIFY2(std::abs(actual - expected) <= 2, qPrintable(QString("%1: %2 %3").arg(x).arg(actual).arg(expected)));
        }
    }

    // A click adds a stop with the mixed colour of its neighbours and opens the popup for it, a pick
    // whose first live change is the stop: accepting keeps it, cancelling takes it away again.
    void clickAddsStop()
    {
        GradientSlider slider;
        slider.setStops({{0.0, QColor(0, 0, 0)}, {1.0, QColor(200, 100, 50)}});
        show(slider);
        QSignalSpy started(&slider, &GradientSlider::pickStarted);
        QSignalSpy changing(&slider, &GradientSlider::handleColorChanging);
        QSignalSpy added(&slider, &GradientSlider::handleAdded);
        QSignalSpy cancelled(&slider, &GradientSlider::pickCancelled);
        QSignalSpy removed(&slider, &GradientSlider::handleRemoved);
        QSignalSpy colorChanged(&slider, &GradientSlider::handleColorChanged);

        QTest::mouseClick(slider.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(101, 20));
        // The click itself starts the pick and sends the first live change, before any colour is
        // chosen in the popup.
        QCOMPARE(started.count(), 1);
        QCOMPARE(changing.count(), 1);
        Stops stops = slider.stops();
        QCOMPARE(stops.size(), 3);
        // Scene x = 101 gives 99 / 396 = 0.25. The new stop's colour is a plain mix of the channel
        // numbers, not the smoothstep blend of the bar: red 200 * 0.25 = 50 and blue 50 * 0.25 =
        // 12.5, where the tolerance of 0.5 covers the rounding.
        const double t = (slider.mapToScene(QPoint(101, 20)).x() - 2.0) / 396.0;
        QVERIFY(std::abs(stops.at(1).first - t) < 1e-9);
        QVERIFY(std::abs(stops.at(1).second.red() - 200 * t) <= 0.5);
        QVERIFY(std::abs(stops.at(1).second.blue() - 50 * t) <= 0.5);
        QVERIFY(slider.colorPicker() && slider.colorPicker()->isVisible());
        slider.colorPicker()->setSelectedColor(QColor(10, 20, 30));
        slider.colorPicker()->acceptAndClose();
        // The chosen colour is part of adding the stop, so accepting reports handleAdded once and
        // no separate colour change.
        QCOMPARE(added.count(), 1);
        QCOMPARE(colorChanged.count(), 0);
        QCOMPARE(slider.stops().at(1).second, QColor(10, 20, 30));

        QTest::mouseClick(slider.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
        QCOMPARE(started.count(), 2);
        QCOMPARE(slider.stops().size(), 4);
        slider.colorPicker()->rejectAndClose();
        // Taking back a stop that was not yet accepted is reported as a cancelled pick, not as a
        // removal, so an owner listening to handleRemoved hears nothing.
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(slider.stops().size(), 3);

        // Without live preview the stop added shows in the bar, and no live change says so.
        slider.colorPicker()->setLivePreview(false);
        // The earlier picks have already sent live changes, so the checks compare with this count
        // instead of 0.
        const int changes = changing.count();
        QTest::mouseClick(slider.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
        QCOMPARE(slider.stops().size(), 4);
        QCOMPARE(changing.count(), changes);
        slider.colorPicker()->rejectAndClose();
        QCOMPARE(changing.count(), changes);
        QCOMPARE(slider.stops().size(), 3);

        // The slider already holds three stops, so the limit is reached and the click does
        // nothing. The started count stays at 3, one for each of the earlier clicks.
        slider.setMaxStops(3);
        QTest::mouseClick(slider.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
        QCOMPARE(slider.stops().size(), 3);
        QCOMPARE(started.count(), 3);
    }

    void dragStopsBetweenNeighbours()
    {
        GradientSlider slider;
        slider.setStops(blackToWhite());
        show(slider);
        QSignalSpy dragged(&slider, &GradientSlider::handleDragged);
        QSignalSpy released(&slider, &GradientSlider::handleReleased);
        // Both pointers are taken before the drag. Afterwards the two handles share one x, and
        // handles() could no longer tell them apart.
        GradientSliderHandle *middle = handles(slider).at(1);
        GradientSliderHandle *left = handles(slider).at(0);
        const QPoint start = centreOf(slider, middle);
        QTest::mousePress(slider.viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(slider.viewport(), start - QPoint(50, 0));
        QVERIFY(dragged.count() > 0);
        // The middle stop begins 198 pixels into the 396, so 50 pixels to the left gives 148 /
        // 396, about 0.374.
        QVERIFY(std::abs(slider.stops().at(1).first - (198.0 - 50.0) / 396.0) < 1e-9);
        // Moves past the left end, so that the limit and not the pointer decides where the handle
        // stops.
        QTest::mouseMove(slider.viewport(), QPoint(1, start.y()));
        QTest::mouseRelease(slider.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, start.y()));
        QCOMPARE(released.count(), 1);
        // It stops on the end stop, whose handle lies wholly inside the bar.
        QCOMPARE(middle->pos().x(), left->pos().x());
        // The end handle's x is 2 + 5 = 7, so a stop resting on it reads 5 / 396, about 0.0126,
        // and not 0. It also stays a stop of its own: the count is still three.
        QVERIFY(std::abs(slider.stops().at(1).first - 5.0 / 396.0) < 1e-9);
        QCOMPARE(slider.stops().size(), 3);

        // A resize places the stops again without reporting a drag.
        const int draggedBefore = dragged.count();
        slider.resize(300, 26);
        // The scene has to have its new width before the next checks, or they would pass without
        // the resize having taken effect.
        BRELVO_TRY_COMPARE(slider.scene()->sceneRect().width(), 300.0);
        QCOMPARE(dragged.count(), draggedBefore);
        // Still divided by the old 396, because a stop's place is a fraction of the bar and must
        // not be worked out anew when the width changes.
        QVERIFY(std::abs(slider.stops().at(1).first - 5.0 / 396.0) < 1e-9);
    }

    void rightButtonDeletesInteriorStopsOnly()
    {
        GradientSlider slider;
        slider.setStops(blackToWhite());
        show(slider);
        QSignalSpy removed(&slider, &GradientSlider::handleRemoved);
        // An end stop ignores the right button: no signal is sent and no stop is lost.
        QTest::mouseClick(slider.viewport(), Qt::RightButton, Qt::NoModifier, centreOf(slider, handles(slider).at(0)));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(slider.stops().size(), 3);
        QTest::mouseClick(slider.viewport(), Qt::RightButton, Qt::NoModifier, centreOf(slider, handles(slider).at(1)));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(slider.stops().size(), 2);
        // White at index 1 proves that the blue stop in the middle went and the right end stayed.
        QCOMPARE(slider.stops().at(1).second, QColor(255, 255, 255));
    }

    // A double click opens the popup on any stop; a cancelled pick brings back the earlier colour.
    void doubleClickPicksColour()
    {
        GradientSlider slider;
        slider.setStops(blackToWhite());
        show(slider);
        QSignalSpy started(&slider, &GradientSlider::pickStarted);
        QSignalSpy changing(&slider, &GradientSlider::handleColorChanging);
        QSignalSpy changed(&slider, &GradientSlider::handleColorChanged);
        QSignalSpy cancelled(&slider, &GradientSlider::pickCancelled);
        // Index 2 is the right end stop. It cannot be deleted, but its colour can be picked like
        // that of an inner one.
        const QPoint end = centreOf(slider, handles(slider).at(2));
        QTest::mouseDClick(slider.viewport(), Qt::LeftButton, Qt::NoModifier, end);
        QVERIFY(slider.colorPicker()->isVisible());
        QCOMPARE(started.count(), 1);
        slider.colorPicker()->setSelectedColor(QColor(255, 0, 0));
        slider.colorPicker()->acceptAndClose();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(slider.stops().at(2).second, QColor(255, 0, 0));

        // setStops keeps the popup on the stop at the same place in the list.
        QTest::mouseDClick(slider.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(slider, handles(slider).at(1)));
        QCOMPARE(started.count(), 2);
        // Replaces the list while the popup is open on stop 1. The picks below must still reach
        // index 1 of the new list.
        slider.setStops(blackToWhite());
        // With live preview on, choosing a colour goes into the stops at once, so green shows
        // before anything is accepted.
        slider.colorPicker()->setLivePreview(true);
        slider.colorPicker()->setSelectedColor(QColor(0, 128, 0));
        QVERIFY(changing.count() > 0);
        QCOMPARE(slider.stops().at(1).second, QColor(0, 128, 0));
        slider.colorPicker()->rejectAndClose();
        QCOMPARE(slider.stops().at(1).second, QColor(0, 0, 255));
        // This 1 is left from the accepted pick on the end stop. The cancelled one adds no
        // finished change, only pickCancelled.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(cancelled.count(), 1);
    }

    void setStopsMakesEndStops()
    {
        GradientSlider slider;
        show(slider);
        // A lone stop at 0.0 becomes the left end, its handle 5 inside the margin at x = 7.
        slider.setStops({{0.0, QColor(Qt::red)}});
        QCOMPARE(handles(slider).at(0)->pos().x(), 2.0 + 5.0);
        // A lone stop anywhere else becomes the right end: 0.4 lands at x = 393, not at its own
        // place in the bar.
        slider.setStops({{0.4, QColor(Qt::red)}});
        QCOMPARE(handles(slider).at(0)->pos().x(), 400.0 - 2.0 - 5.0);
        // Positions outside the bar are brought to its ends, so -3.0 reads back as 0.0 and 7.0 as
        // 1.0.
        slider.setStops({{-3.0, QColor(Qt::red)}, {0.5, QColor(Qt::green)}, {7.0, QColor(Qt::blue)}});
        QCOMPARE(slider.stops().first().first, 0.0);
        QCOMPARE(slider.stops().last().first, 1.0);
        // An empty list is accepted as it is, and no end stops are made up for it.
        slider.setStops({});
        QVERIFY(slider.stops().isEmpty());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestGradientSlider)
#include "tst_gradientslider.moc"
