/*
 * Drives a shown ColorSelector with synthetic mouse events and setter calls, then checks its
 * accessors, its value map and its signals. Positions are worked out in scene coordinates, mostly
 * as fractions of the scene size, and converted to viewport pixels just before an event is sent.
 * The accessors use fractions from 0 to 1, while the map holds hue on a scale of 359 and
 * saturation in percent, so 0.5 and 179.5 are the same hue. The selector is built anew before each
 * test, so no test depends on what another left behind.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/ColorSelectorHandle.h"
#include "ui/widgets/ColorSelectorRange.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

class TestColorSelector : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ColorSelector> m_selector;

    QWidget *viewport() const { return m_selector->boardView()->viewport(); }
    QPoint toView(const QPointF &scene) const { return m_selector->boardView()->mapFromScene(scene); }
    double sceneWidth() const { return m_selector->boardView()->scene()->sceneRect().width(); }
    double sceneHeight() const { return m_selector->boardView()->scene()->sceneRect().height(); }

    // Follows Qt's convention for mouse events: a move names no button but reports the left one as
    // held, and a release names the button but reports none held. sendEvent delivers at once, so
    // the outcome can be read when the call returns.
    void mouse(QEvent::Type type, const QPoint &pos) const
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, pos, viewport()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }

    // The fifth move already lands on the target, so the release adds no further distance.
    void drag(const QPointF &from, const QPointF &to) const
    {
        mouse(QEvent::MouseButtonPress, toView(from));
        for (int step = 1; step <= 5; ++step)
            mouse(QEvent::MouseMove, toView(from + (to - from) * step / 5.0));
        mouse(QEvent::MouseButtonRelease, toView(to));
    }

    // Returns null when no handle has the role; the tests ask for 0 (top), 1 (right) and 3 (left).
    ColorSelectorHandle *handle(int role) const
    {
        for (ColorSelectorHandle *candidate : m_selector->handles()) {
            if (candidate->role() == role)
                return candidate;
        }
        return nullptr;
    }

private slots:
    // QtTest runs this before each test function and cleanup() after it. The widget has to be on
    // screen first, as the tests read the scene size and map positions through its view.
    void init()
    {
        m_selector = std::make_unique<ColorSelector>();
        m_selector->resize(360, 200);
        m_selector->show();
        QVERIFY(TestLimits::waitForWindowExposed(m_selector.get()));
    }

    void cleanup() { m_selector.reset(); }

    void defaultsAndRoundTrip()
    {
        const QVariantMap fresh = m_selector->values();
        QCOMPARE(fresh.value(QStringLiteral("hue")).toDouble(), 179.5);
        // A sixth of the hue scale: 0.16667 * 359 is about 59.8345.
        QVERIFY(qAbs(fresh.value(QStringLiteral("hueSpan")).toDouble() - 59.83453) < 1e-4);
        QCOMPARE(fresh.value(QStringLiteral("minSaturation")).toDouble(), 10.0);
        QCOMPARE(fresh.value(QStringLiteral("maxSaturation")).toDouble(), 100.0);
        QCOMPARE(fresh.value(QStringLiteral("softness")).toDouble(), 20.0);
        QCOMPARE(fresh.value(QStringLiteral("invert")).toBool(), false);
        QCOMPARE(fresh.value(QStringLiteral("preview")).toBool(), true);

        ColorSelector other;
        QSignalSpy changing(&other, &ColorSelector::valuesChanging);
        QSignalSpy changed(&other, &ColorSelector::valuesChanged);
        QVariantMap loaded = fresh;
        loaded.insert(QStringLiteral("invert"), true);
        loaded.insert(QStringLiteral("softness"), 35.0);
        other.setValues(loaded);
        // Loading a value stays silent, unlike the setters tested further down.
        QCOMPARE(changing.count() + changed.count(), 0);
        const QVariantMap read = other.values();
        // Loading rounds to whole numbers: 179.5 comes back as 180, and the span of 59.83 as 60.
        QVERIFY(qAbs(read.value(QStringLiteral("hue")).toDouble() - 180) < 1e-9);
        QVERIFY(qAbs(read.value(QStringLiteral("hueSpan")).toDouble() - 60) < 1e-9);
        QCOMPARE(read.value(QStringLiteral("invert")).toBool(), true);
        QVERIFY(qAbs(read.value(QStringLiteral("softness")).toDouble() - 35) < 1e-9);

        other.setMaxSaturation(0.3);
        // The new minimum of 50 % lies above the old maximum of 30 %, so it is not taken and the
        // minimum stays at 10 %; the maximum still moves to 80 %.
        other.setValues({{QStringLiteral("minSaturation"), 50}, {QStringLiteral("maxSaturation"), 80}});
        QVERIFY(qAbs(other.minSaturation() - 0.1) < 1e-9);
        QVERIFY(qAbs(other.maxSaturation() - 0.8) < 1e-9);
    }

    // Dragging the band sideways scrolls the hue under the range; a click centres the clicked hue.
    void boardDragAndClick()
    {
        QSignalSpy changing(m_selector.get(), &ColorSelector::valuesChanging);
        QSignalSpy changed(m_selector.get(), &ColorSelector::valuesChanged);
        const double w = sceneWidth();
        const double y = sceneHeight() * 0.05;
        // The range covers about 0.42 to 0.58 of the width, so this press lands on the band beside
        // it. Moving right by 0.2 lowers the offset by 0.2, which wraps round to 0.8.
        drag(QPointF(w * 0.2, y), QPointF(w * 0.4, y));
        QVERIFY(qAbs(m_selector->hueOffset() - (1 - 0.2)) < 0.01);
        QVERIFY(changing.count() >= 1);
        QCOMPARE(changed.count(), 1);

        // Gives the click a known starting hue; clear() then drops whatever was reported up to
        // here, so the count below covers the click alone.
        m_selector->setHue(0.5);
        changed.clear();
        mouse(QEvent::MouseButtonPress, toView(QPointF(w * 0.75, y)));
        mouse(QEvent::MouseButtonRelease, toView(QPointF(w * 0.75, y)));
        QCOMPARE(changed.count(), 1);
        // The expected hue is 0.75 * 359 = 269.25. The tolerance is one scene unit, since the
        // click falls on a whole pixel.
        QVERIFY(qAbs(changed.at(0).at(0).toMap().value(QStringLiteral("hue")).toDouble() - 0.75 * 359) < 359.0 / w + 1e-6);
    }

    // The edges of the range: the right edge widens the span symmetrically, the top edge sets the
    // maximum saturation and never comes within 10 px of the bottom edge.
    void handleDrags()
    {
        QSignalSpy changed(m_selector.get(), &ColorSelector::valuesChanged);
        const double w = sceneWidth();
        const double h = sceneHeight();
        ColorSelectorHandle *right = handle(1);
        const QPointF rightGrab = right->scenePos() + QPointF(1, h * 0.5);
        drag(rightGrab, rightGrab + QPointF(w * 0.1, 0));
        // The centre stays put, so moving one edge by 0.1 of the width adds 0.2 to the span:
        // 0.16667 becomes about 0.36667.
        QVERIFY(qAbs(m_selector->hueSpan() - (0.16667 + 0.2)) < 0.02);
        const QRectF range = m_selector->range()->sceneBoundingRect();
        QVERIFY(qAbs(range.center().x() - w / 2) < 1.0);
        QCOMPARE(changed.count(), 1);

        ColorSelectorHandle *top = handle(0);
        const QPointF topGrab = top->scenePos() + QPointF(range.width() / 2, 1);
        // Pulls the top edge to the very bottom of the scene, past the bottom edge, so that the
        // minimum gap has to stop it.
        drag(topGrab, QPointF(topGrab.x(), h));
        // Saturation grows upwards while y grows downwards: a minimum of 0.1 puts the bottom edge
        // at 0.9 of the height.
        const double bottomEdge = h - h * m_selector->minSaturation();
        const double topEdge = h - h * m_selector->maxSaturation();
        QVERIFY(bottomEdge - topEdge >= 10 - 1e-6);
        QVERIFY(m_selector->maxSaturation() > m_selector->minSaturation());

        // The left edge can close the span to nothing but not past the right edge.
        ColorSelectorHandle *left = handle(3);
        // Outside the range, where the top and bottom edges' grab areas do not reach.
        const QPointF leftGrab = left->scenePos() + QPointF(-4, left->rect().height() / 2);
        // Ends at the scene's right border, beyond the range's right edge, where an unlimited span
        // would turn negative.
        drag(leftGrab, QPointF(w, leftGrab.y()));
        QVERIFY(m_selector->hueSpan() >= 0);
        QVERIFY(m_selector->hueSpan() < 0.02);
    }

    // Each setter call reports once through valuesChanged, and the signal carries the value map
    // with the new setting already in it.
    void invertPreviewAndDisabled()
    {
        QSignalSpy changed(m_selector.get(), &ColorSelector::valuesChanged);
        m_selector->setInvert(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toMap().value(QStringLiteral("invert")).toBool(), true);
        m_selector->setPreviewVisible(false);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toMap().value(QStringLiteral("preview")).toBool(), false);
        m_selector->setEnabled(false);
        QVERIFY(m_selector->disabledOverlay()->isVisible());
        m_selector->setEnabled(true);
        QVERIFY(!m_selector->disabledOverlay()->isVisible());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestColorSelector)
#include "tst_colorselector.moc"
