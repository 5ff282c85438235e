/*
 * Samples curves into float tables with CurveSpline::sampleCurve and checks them in two steps.
 * Well-formed points are compared with an independent reference, while damaged points are compared
 * with the same sampler run on the points they must reduce to, so the second check relies on the
 * first for the shape of the curve. A last test covers writing with a stride.
 */
#include "CurveSpline.h"
#include "tests/plugins/NaturalSplineReference.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QtTest/QTest>

#include <cmath>
#include <limits>
#include <vector>

Q_DECLARE_METATYPE(QVector<QPointF>)

// The curve spline against a natural cubic spline computed independently, and the stored curves
// it must survive: unsorted points, equal tones, points that are not numbers.
class TestCurveSpline : public QObject
{
    Q_OBJECT

private slots:
    void matchesNaturalSpline_data();
    void matchesNaturalSpline();
    void damagedPointsStayFinite_data();
    void damagedPointsStayFinite();
    void strideLeavesOtherEntries();
};

// Besides ordinary curves, the rows hold edge cases: a spline that rises past 1 between its
// points, points that begin at 0.2 and end at 0.8, and lists with one point or none.
void TestCurveSpline::matchesNaturalSpline_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::newRow("identity") << QVector<QPointF>{{0, 0}, {1, 1}};
    QTest::newRow("s-curve") << QVector<QPointF>{{0, 0}, {0.25, 0.15}, {0.75, 0.85}, {1, 1}};
    QTest::newRow("overshoot clipped") << QVector<QPointF>{{0, 0}, {0.2, 0.9}, {1, 1}};
    QTest::newRow("peak") << QVector<QPointF>{{0, 0}, {0.5, 1}, {1, 0}};
    QTest::newRow("flat ends") << QVector<QPointF>{{0.2, 0.3}, {0.45, 0.5}, {0.8, 0.6}};
    QTest::newRow("twelve points") << QVector<QPointF>{{0, 0.05}, {0.05, 0.1}, {0.1, 0.3}, {0.2, 0.25}, {0.3, 0.4},
                                                       {0.4, 0.42}, {0.5, 0.6}, {0.6, 0.55}, {0.7, 0.8},
                                                       {0.8, 0.7}, {0.9, 0.95}, {1, 0.9}};
    QTest::newRow("one point") << QVector<QPointF>{{0.5, 0.3}};
    QTest::newRow("no point") << QVector<QPointF>{};
}

void TestCurveSpline::matchesNaturalSpline()
{
    QFETCH(QVector<QPointF>, points);
    const int count = 2048;
    // Prefilled with -1, so an entry that is never written stands out from the curve.
    std::vector<float> table(count, -1.0f);
    CurveSpline::sampleCurve(table.data(), count, 1, points);
    const NaturalSplineReference reference(points);
    for (int i = 0; i < count; ++i) {
        // The position is divided in float and then widened, so the reference is asked at the
        // rounded place; entry 1023 lies at 1023 / 2047, just under 0.5.
        const double expected = reference(double(float(i) / float(count - 1)));
        if (std::abs(table[size_t(i)] - expected) > 2e-6)
            QFAIL(qPrintable(QStringLiteral("entry %1: %2, expected %3").arg(i).arg(table[size_t(i)]).arg(expected)));
    }
}

// Each row pairs the stored points with the list they must act as. A point is dropped when either
// coordinate is not a number, and of equal tones the later one stays.
void TestCurveSpline::damagedPointsStayFinite_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QVector<QPointF>>("meant");
    QTest::newRow("unsorted") << QVector<QPointF>{{1, 1}, {0.3, 0.6}, {0, 0}}
                              << QVector<QPointF>{{0, 0}, {0.3, 0.6}, {1, 1}};
    QTest::newRow("equal tones keep the last")
        << QVector<QPointF>{{0, 0}, {0.5, 0.2}, {0.5, 0.7}, {1, 1}} << QVector<QPointF>{{0, 0}, {0.5, 0.7}, {1, 1}};
    QTest::newRow("two points on one tone") << QVector<QPointF>{{0.4, 0.1}, {0.4, 0.9}} << QVector<QPointF>{{0.4, 0.9}};
    QTest::newRow("not numbers") << QVector<QPointF>{{0, 0}, {nan, 0.5}, {0.5, nan}, {1, 1}}
                                 << QVector<QPointF>{{0, 0}, {1, 1}};
}

void TestCurveSpline::damagedPointsStayFinite()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(QVector<QPointF>, meant);
    const int count = 2048;
    std::vector<float> table(count), expected(count);
    CurveSpline::sampleCurve(table.data(), count, 1, points);
    CurveSpline::sampleCurve(expected.data(), count, 1, meant);
    for (int i = 0; i < count; ++i) {
        QVERIFY2(std::isfinite(table[size_t(i)]), qPrintable(QString::number(i)));
        QCOMPARE(table[size_t(i)], expected[size_t(i)]);
    }
}

void TestCurveSpline::strideLeavesOtherEntries()
{
    // Offset 1 and stride 4 touch entries 1, 5, 9 and 13, which get 0, 1/3, 2/3 and 1. The -5
    // elsewhere shows that nothing between them is overwritten.
    std::vector<float> table(16, -5.0f);
    CurveSpline::sampleCurve(table.data() + 1, 4, 4, {{0, 0}, {1, 1}});
    const std::vector<float> expected{-5, 0, -5, -5, -5, 1.0f / 3.0f, -5, -5, -5, 2.0f / 3.0f, -5, -5, -5, 1, -5, -5};
    for (size_t i = 0; i < table.size(); ++i)
        QVERIFY2(std::abs(table[i] - expected[i]) < 1e-6f, qPrintable(QString::number(i)));
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, TestCurveSpline)
#include "tst_curvespline.moc"
