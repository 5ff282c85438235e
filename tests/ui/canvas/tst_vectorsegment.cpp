/*
 * Checks the nearest-point search, the splitting and the stroke hit test of a cubic segment
 * against geometry worked out separately here. Curved cases use one shared arc and compare with a
 * direct evaluation of the cubic or a dense scan of it; straight cases are built with between()
 * and have answers known by hand. Qt Test runs a function once per row of its _data partner.
 * Nothing is drawn, so no window system is needed.
 */
#include "ui/canvas/hud/VectorSegment.h"

#include <QtTest>

#include <cmath>

using Hud::VectorSegment;

namespace {

// The cubic written out from its control points, independently of the class.
QPointF bezier(const VectorSegment &s, double t)
{
    // The four weights sum to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, which puts the top of
    // arc at (100, -75).
    const double u = 1.0 - t;
    return u * u * u * s.p0() + 3 * u * u * t * s.p1() + 3 * u * t * t * s.p2() + t * t * t * s.p3();
}

// The nearest point of the curve found by a dense scan.
QPointF denseNearest(const VectorSegment &s, const QPointF &p)
{
    // Ties keep the smaller parameter because the comparison is strict. On arc, neighbouring
    // samples are at most 600 / 200000 = 0.003 apart, far below the 0.05 allowed by the test that
    // uses this.
    QPointF best = s.p0();
    double bestDistance = 1e300;
    for (int i = 0; i <= 200000; ++i) {
        const QPointF q = bezier(s, i / 200000.0);
        const double d = QLineF(p, q).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

// False for NaN as well as for infinities, the usual results of a division by a zero length.
bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Symmetric about x = 100. The last argument is the straight flag, so false sends the calls
// through the curved code.
const VectorSegment arc(QPointF(0, 0), QPointF(0, -100), QPointF(200, -100), QPointF(200, 0), false);

} // namespace

class TestVectorSegment : public QObject
{
    Q_OBJECT

private slots:
    void straightNearestIsTheClampedProjection_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("above the middle") << QPointF(0, 0) << QPointF(100, 0) << QPointF(40, -30) << QPointF(40, 0);
        QTest::newRow("before the start") << QPointF(0, 0) << QPointF(100, 0) << QPointF(-20, 5) << QPointF(0, 0);
        QTest::newRow("past the end") << QPointF(0, 0) << QPointF(100, 0) << QPointF(130, 5) << QPointF(100, 0);
        // (100, 0) projects onto the direction (100, 100) at 10000 / 20000 = 0.5, hence (50, 50).
        QTest::newRow("diagonal") << QPointF(0, 0) << QPointF(100, 100) << QPointF(100, 0) << QPointF(50, 50);
        // A segment of zero length has no direction to project on; the answer must be its start,
        // not NaN.
        QTest::newRow("ends coincide") << QPointF(10, 10) << QPointF(10, 10) << QPointF(50, 70) << QPointF(10, 10);
    }
    void straightNearestIsTheClampedProjection()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QPointF, pointer);
        QFETCH(QPointF, expected);
        const VectorSegment segment = VectorSegment::between(a, {}, b, {}, true);
        const QPointF nearest = segment.nearestPoint(pointer);
        QVERIFY2(QLineF(nearest, expected).length() < 1e-9,
                 qPrintable(QStringLiteral("%1,%2").arg(nearest.x()).arg(nearest.y())));
    }

    void curvedNearestMatchesADenseScan_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::newRow("above the top") << QPointF(100, -120);
        QTest::newRow("inside the arc") << QPointF(60, -40);
        QTest::newRow("beyond the end") << QPointF(260, 30);
        // 0.37 is sample 74000 of the dense scan, so the reference distance is 0 and the result
        // itself must lie within 0.05 of the pointer.
        QTest::newRow("on the curve") << bezier(arc, 0.37);
    }
    void curvedNearestMatchesADenseScan()
    {
        QFETCH(QPointF, pointer);
        const QPointF nearest = arc.nearestPoint(pointer);
        // Distances are compared, not points, because two separate places on the curve can be
        // almost equally near.
        const QPointF reference = denseNearest(arc, pointer);
        // The refinement steps 1/990 of the parameter: its distance is within a small fraction of a pixel.
        QVERIFY2(QLineF(pointer, nearest).length() - QLineF(pointer, reference).length() < 0.05,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(nearest.x()).arg(nearest.y()).arg(reference.x()).arg(reference.y())));
    }

    void curvedNearestInTheFirstPercentIsTheStart()
    {
        // Nearest to the sample at t = 0.01 but not on it: the coarse search lands on sample 1.
        const QPointF pointer = bezier(arc, 0.012) + QPointF(-3, 0);
        // The pointer is near (-2.91, -3.56): about 3.0 from the sample at 0.01 and 3.9 from the
        // one at 0.02, which is why sample 1 wins.
        QCOMPARE(arc.nearestPoint(pointer), arc.p0());
        // Without refinement the coarse sample itself.
        QVERIFY(QLineF(arc.nearestPoint(pointer, false), bezier(arc, 0.01)).length() < 1e-4);
    }

    void splitParameterIsTheSmallestOnTheClickedPixel_data()
    {
        QTest::addColumn<QPointF>("click");
        QTest::newRow("middle") << QPointF(50, 0);
        QTest::newRow("a third") << QPointF(33, 1);
        QTest::newRow("at the end") << QPointF(100, 0);
        QTest::newRow("past the end") << QPointF(104, 2);
    }
    void splitParameterIsTheSmallestOnTheClickedPixel()
    {
        QFETCH(QPointF, click);
        // A straight segment with its control points on its ends: curve(t) = P0 + (3t² - 2t³)(P3 - P0).
        const VectorSegment line = VectorSegment::between(QPointF(0, 0), {}, QPointF(100, 0), {}, true);
        // The expected step counts distance in whole pixels, so many parameters tie and the strict
        // comparison keeps the first. For (50, 0), step 497 gives x = 49.55, which already rounds
        // to distance 0, so the answer is 497 and not 500.
        int expectedStep = 0;
        int best = INT_MAX;
        for (int i = 0; i < 1000; ++i) {
            const double t = i / 1000.0;
            const QPointF q(100 * (3 * t * t - 2 * t * t * t), 0);
            const int d = (click - q).toPoint().manhattanLength();
            if (d < best) {
                best = d;
                expectedStep = i;
            }
        }
        const double c = line.splitParameter(click);
        // Rounding to a step absorbs floating-point noise in c. For both (100, 0) and (104, 2) the
        // step is 959, the first with x above 99.5.
        QCOMPARE(qRound(c * 1000), expectedStep);
        // Keeps the split short of the end, so the second part never shrinks to nothing.
        QVERIFY(c <= 0.999);
    }

    void splitHalvesTraceTheCurve()
    {
        // Includes 0.001 and 0.999, where one part is tiny and errors would show most.
        for (double c : {0.001, 0.25, 0.5, 0.8, 0.999}) {
            const VectorSegment::Split split = arc.splitAt(c);
            QVERIFY(QLineF(split.s, bezier(arc, c)).length() < 1e-9);
            const VectorSegment first(arc.p0(), split.q0, split.r0, split.s, false);
            const VectorSegment second(split.s, split.r1, split.q2, arc.p3(), false);
            for (double u : {0.1, 0.5, 0.9}) {
                // Each half must run over its own share of the parameter. With c = 0.25 and u =
                // 0.5 the first half matches the arc at 0.125 and the second at 0.625.
                QVERIFY(QLineF(bezier(first, u), bezier(arc, c * u)).length() < 1e-9);
                QVERIFY(QLineF(bezier(second, u), bezier(arc, c + (1 - c) * u)).length() < 1e-9);
            }
            // The control offsets the insertion gives the two old points: c and 1 - c of the old ones.
            QVERIFY(QLineF(split.q0 - arc.p0(), c * (arc.p1() - arc.p0())).length() < 1e-9);
            // For c = 0.25, q0 is (0, -25) and q2 is (200, -75).
            QVERIFY(QLineF(split.q2 - arc.p3(), (1 - c) * (arc.p2() - arc.p3())).length() < 1e-9);
        }
    }

    void strokeHitDependsOnTheWidth_data()
    {
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("expected");
        // Two segments: (0,0)-(100,0) then (100,0)-(100,100).
        QTest::newRow("4 px off, draw width") << QPointF(50, 4) << qreal(5) << -1;
        // Half the width is what counts: 7.5 reaches a click 4 px away, 2.5 does not.
        QTest::newRow("4 px off, select width") << QPointF(50, 4) << qreal(15) << 0;
        QTest::newRow("on the second") << QPointF(101, 60) << qreal(5) << 1;
        // The click is 1 px from both segments, so the lower index decides.
        QTest::newRow("the shared corner goes to the first") << QPointF(99, 1) << qreal(15) << 0;
        QTest::newRow("far away") << QPointF(300, 300) << qreal(15) << -1;
    }
    void strokeHitDependsOnTheWidth()
    {
        QFETCH(QPointF, click);
        QFETCH(qreal, width);
        QFETCH(int, expected);
        const QVector<VectorSegment> segments{VectorSegment::between(QPointF(0, 0), {}, QPointF(100, 0), {}, true),
                                              VectorSegment::between(QPointF(100, 0), {}, QPointF(100, 100), {}, true)};
        QCOMPARE(VectorSegment::firstContaining(segments, click, width), expected);
    }

    void degenerateSegmentsGiveFiniteResults()
    {
        const QPointF p(7, 7);
        for (bool straight : {true, false}) {
            // With four equal points each sample is equally near, so the smallest parameter, 0, is
            // expected. The click is about 26.4 px away, outside the 7.5 px half width.
            const VectorSegment point(p, p, p, p, straight);
            QCOMPARE(point.nearestPoint(QPointF(20, 30)), p);
            QCOMPARE(point.splitParameter(QPointF(20, 30)), 0.0);
            QVERIFY(finite(point.splitAt(0.5).s));
            QVERIFY(!point.strokeContains(QPointF(20, 30), 15));
        }
    }
};

QTEST_GUILESS_MAIN(TestVectorSegment)
#include "tst_vectorsegment.moc"
