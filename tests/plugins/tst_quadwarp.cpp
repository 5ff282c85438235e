/*
 * Warps an image whose red and green hold each pixel's own position, so an output pixel shows
 * which place of the layer it came from. The environment and the plug-in instance are set up once
 * and used by all tests, mostly through a render helper that builds this image. Convex quads are
 * compared with Qt's quad-to-quad transform, a folded quad with the roots of a bilinear patch
 * found by Newton's method. Padding is also asked for directly, without rendering, and collapsed
 * quads need only give finite pixels in a bounded frame. Corner settings are percentages with y
 * down, while pixels have y up, so y is mirrored on the way.
 */
#include "EffectPadding.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QPolygonF>
#include <QTransform>
#include <QUuid>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

// The quad warp plug-in as the program loads it, on the real OpenCL device. The input's pixels hold
// their own centre coordinates, so every output pixel tells where it was sampled from; the expected
// places come from the projective mapping of the target quad onto the layer.
class TestQuadWarp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void warpFollowsTheProjectiveMapping_data();
    void warpFollowsTheProjectiveMapping();
    void foldedQuadShowsBothLayers();
    void paddingFollowsTheCorners_data();
    void paddingFollowsTheCorners();
    void degenerateQuadsStayFinite_data();
    void degenerateQuadsStayFinite();
    void cleanupTestCase();

private:
    using Result = PluginTestEnvironment::PaddedRender;
    Result render(const QVariantMap &values, QSize layer);

    // Made once in initTestCase; both render() and the plug-in instance depend on it until
    // cleanupTestCase.
    std::unique_ptr<PluginTestEnvironment> m_environment;
    EffectPluginInstance *m_plugin = nullptr;
};

namespace {

// Corners in percent of the layer, x right and y down: TL, TR, BL, BR.
QVariantMap quadWarpTestValues(const QPolygonF &corners, bool perspective, bool flip = false)
{
    // A corner is stored as a pair with the keys left and right, which carry x and y.
    const auto corner = [](QPointF p) {
        return QVariantMap{{QStringLiteral("left"), p.x()}, {QStringLiteral("right"), p.y()}};
    };
    return QVariantMap{{QStringLiteral("quad"), QVariantMap{{QStringLiteral("topLeft"), corner(corners.at(0))},
                                                            {QStringLiteral("topRight"), corner(corners.at(1))},
                                                            {QStringLiteral("bottomLeft"), corner(corners.at(2))},
                                                            {QStringLiteral("bottomRight"), corner(corners.at(3))}}},
                       {QStringLiteral("perspective"), perspective},
                       {QStringLiteral("flipOverlapOrder"), flip}};
}

// Each pixel holds its centre: (x + 0.5, y + 0.5), opaque.
std::vector<float> quadWarpTestCoordinates(QSize size)
{
    // Values go past 1, up to 39.5 for a layer 40 wide, so the comparison depends on the pipeline
    // passing such floats on unclamped.
    std::vector<float> pixels;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            pixels.insert(pixels.end(), {float(x) + 0.5f, float(y) + 0.5f, 0.0f, 1.0f});
    }
    return pixels;
}

// A corner given in percent (y down) as a point of the output, y up from its bottom row.
QPointF quadWarpTestTarget(QPointF percent, QSize layer, const EffectPadding &padding)
{
    // For a 40 x 30 layer without padding, the corner (25, 0) becomes (10, 30): a quarter of the
    // way along the top edge.
    return QPointF(padding.left + layer.width() * percent.x() / 100.0,
                   padding.bottom + layer.height() * (1.0 - percent.y() / 100.0));
}

} // namespace

void TestQuadWarp::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(QStringLiteral("com.tallux.brelvo.effects.QuadWarp"));
    QVERIFY(m_plugin);
}

void TestQuadWarp::cleanupTestCase()
{
    m_environment.reset();
}

// Fills the layer with coordinates matching its size, so the colours read back are positions in
// layer pixels.
TestQuadWarp::Result TestQuadWarp::render(const QVariantMap &values, QSize layer)
{
    EffectRenderParams params;
    params.inputWidth = layer.width();
    params.inputHeight = layer.height();
    params.layerWidth = layer.width();
    params.layerHeight = layer.height();
    params.effect.effectId = QUuid::createUuid();
    params.effect.values = values;

    return m_environment->renderPadded(m_plugin, params, layer, quadWarpTestCoordinates(layer));
}

// The expected mapping is projective in every row. The row without perspective fits it only
// because its corners form a parallelogram, for which the bilinear and the projective mapping are
// the same; any other shape with perspective off would need a different expectation.
void TestQuadWarp::warpFollowsTheProjectiveMapping_data()
{
    QTest::addColumn<QPolygonF>("corners");
    QTest::addColumn<bool>("perspective");
    QTest::newRow("default") << QPolygonF({{0, 0}, {100, 0}, {0, 100}, {100, 100}}) << true;
    QTest::newRow("sheared") << QPolygonF({{10, 0}, {110, 0}, {0, 100}, {100, 100}}) << true;
    QTest::newRow("sheared, no perspective") << QPolygonF({{10, 0}, {110, 0}, {0, 100}, {100, 100}}) << false;
    QTest::newRow("enlarged past the layer") << QPolygonF({{-50, -20}, {150, -20}, {-50, 120}, {150, 120}}) << true;
    QTest::newRow("turned parallelogram") << QPolygonF({{20, -10}, {110, 20}, {-10, 70}, {80, 100}}) << true;
    QTest::newRow("top edge half as long") << QPolygonF({{25, 0}, {75, 0}, {0, 100}, {100, 100}}) << true;
    QTest::newRow("right edge shorter") << QPolygonF({{0, 10}, {100, 30}, {0, 90}, {100, 70}}) << true;
    QTest::newRow("shrunk trapezoid") << QPolygonF({{30, 20}, {70, 20}, {10, 80}, {90, 80}}) << true;
}

void TestQuadWarp::warpFollowsTheProjectiveMapping()
{
    QFETCH(QPolygonF, corners);
    QFETCH(bool, perspective);
    const QSize layer(40, 30);
    const Result result = render(quadWarpTestValues(corners, perspective), layer);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));

    // The target quad in output pixels, mapped onto the layer's rectangle (both y up).
    QPolygonF target;
    // Reorders the corners to bottom left, bottom right, top right, top left, the order in which
    // source lists the layer's corners below. A different order would turn or mirror the expected
    // picture.
    for (int i : {2, 3, 1, 0})
        target << quadWarpTestTarget(corners.at(i), layer, result.padding);
    const QPolygonF source({{0, 0}, {double(layer.width()), 0}, {double(layer.width()), double(layer.height())},
                            {0, double(layer.height())}});
    QTransform toSource;
    // quadToQuad() returns false when no such mapping exists, so quads that collapse do not belong
    // in this test's rows.
    QVERIFY(QTransform::quadToQuad(target, source, toSource));

    const int width = result.size.width();
    const auto pixel = [&](int x, int y) { return &result.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    int covered = 0;
    for (int y = 0; y < result.size.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const float *p = pixel(x, y);
            // Pixels cut by the quad's border are left out; their colour need not be that of the
            // pixel's centre.
            if (p[3] < 1.0f)
                continue;
            ++covered;
            // Samples belong to pixel centres, hence the 0.5, the same convention as in the input
            // image.
            const QPointF expected = toSource.map(QPointF(x + 0.5, y + 0.5));
            if (std::abs(p[0] - expected.x()) > 0.5 || std::abs(p[1] - expected.y()) > 0.5)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) sampled (%3, %4), expected (%5, %6)")
                                     .arg(x).arg(y).arg(p[0]).arg(p[1]).arg(expected.x()).arg(expected.y())));
        }
    }
    // Makes sure that the loop compared something: more than 150 pixels for this layer. The
    // smallest quad here, the shrunk trapezoid, covers about 432.
    QVERIFY(covered > layer.width() * layer.height() / 8);

    // Each corner: just inside it the layer's own corner shows, just outside nothing does.
    const QPointF centre = (target.at(0) + target.at(1) + target.at(2) + target.at(3)) / 4.0;
    // The mean of the corners lies inside these convex quads, so stepping 1.5 pixels towards it
    // enters the quad and stepping away leaves it.
    for (int i = 0; i < 4; ++i) {
        const QPointF corner = target.at(i);
        const QPointF towardsCentre = (centre - corner) / std::hypot(centre.x() - corner.x(), centre.y() - corner.y());
        const QPointF inside = corner + towardsCentre * 1.5;
        const QPointF outside = corner - towardsCentre * 1.5;
        const float *in = pixel(int(inside.x()), int(inside.y()));
        QVERIFY2(in[3] > 0.0f, qPrintable(QStringLiteral("corner %1 not covered").arg(i)));
        // The pixel shows what lies at its centre, not at the exact point, so the expectation is
        // moved to that centre too.
        const QPointF expected = toSource.map(QPointF(std::floor(inside.x()) + 0.5, std::floor(inside.y()) + 0.5));
        QVERIFY2(std::abs(in[0] - expected.x()) < 1.0 && std::abs(in[1] - expected.y()) < 1.0,
                 qPrintable(QStringLiteral("corner %1 shows (%2, %3)").arg(i).arg(in[0]).arg(in[1])));
        // The range is tested before the conversion to int, since int(-0.5) is 0 and would probe a
        // pixel on the border. Where the corner touches the frame, as in the default quad, the
        // outer probe is skipped.
        if (outside.x() >= 0 && outside.y() >= 0 && outside.x() < width && outside.y() < result.size.height())
            QCOMPARE(pixel(int(outside.x()), int(outside.y()))[3], 0.0f);
    }
}

namespace {

// Every distinct (u, v) in the unit square where the bilinear patch through the corners (unit
// coordinates, y up) reaches q, by Newton's method from a grid of starts.
QVector<QPointF> quadWarpTestPreimages(const QPolygonF &unit, QPointF q)
{
    // The corners must come in the order of quadWarpTestValues(), already scaled to 0..1 with y
    // up.
    const QPointF tl = unit.at(0), tr = unit.at(1), bl = unit.at(2), br = unit.at(3);
    // u runs from left to right and v from bottom to top, so (0, 0) gives the bottom left corner
    // and (1, 1) the top right one.
    const auto at = [&](double u, double v) {
        return (1 - u) * (1 - v) * bl + u * (1 - v) * br + (1 - u) * v * tl + u * v * tr;
    };
    QVector<QPointF> found;
    // A folded patch can reach q twice, and one start finds at most one of the roots; 49 starts
    // spread over the square give both a chance to be found.
    for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 6; ++j) {
            double u = i / 6.0, v = j / 6.0;
            for (int step = 0; step < 50; ++step) {
                const QPointF r = at(u, v) - q;
                // The derivatives of the patch by u and by v, the columns of the matrix solved in
                // this step.
                const QPointF du = (1 - v) * (br - bl) + v * (tr - tl);
                const QPointF dv = (1 - u) * (tl - bl) + u * (tr - br);
                const double det = du.x() * dv.y() - du.y() * dv.x();
                // On the fold the derivatives are parallel and the step has no solution. The start
                // is given up, though its last point still counts if it already meets q.
                if (std::abs(det) < 1e-12)
                    break;
                // Cramer's rule for du * a + dv * b = r. Both steps use the r and the derivatives
                // from before the update.
                u -= (r.x() * dv.y() - r.y() * dv.x()) / det;
                v -= (du.x() * r.y() - du.y() * r.x()) / det;
            }
            const QPointF r = at(u, v) - q;
            // Drops starts that did not converge, and roots outside the unit square, which are not
            // part of the layer. The slack of 1e-6 keeps roots on the border.
            if (std::hypot(r.x(), r.y()) > 1e-9 || u < -1e-6 || v < -1e-6 || u > 1 + 1e-6 || v > 1 + 1e-6)
                continue;
            // Several starts end at the same root, so one within 1e-4 of a known root is not added
            // again.
            const bool known = std::any_of(found.begin(), found.end(), [&](QPointF f) {
                return std::abs(f.x() - u) < 1e-4 && std::abs(f.y() - v) < 1e-4;
            });
            if (!known)
                found.append(QPointF(u, v));
        }
    }
    return found;
}

} // namespace

void TestQuadWarp::foldedQuadShowsBothLayers()
{
    // TL and TR swapped, BR raised: the patch folds over itself.
    const QPolygonF corners({{100, 0}, {0, 0}, {0, 100}, {100, 40}});
    const QSize layer(40, 30);
    // The two renders differ only in the flip setting; perspective is off in both, which matches
    // the bilinear patch used for the expectation.
    const Result below = render(quadWarpTestValues(corners, false, false), layer);
    const Result above = render(quadWarpTestValues(corners, false, true), layer);
    QVERIFY(below.errors.isEmpty() && above.errors.isEmpty());
    // Needed because one index, i, reads both outputs below.
    QCOMPARE(below.size, above.size);
    QPolygonF unit;
    for (QPointF c : corners)
        unit << QPointF(c.x() / 100.0, 1.0 - c.y() / 100.0);

    int folded = 0;
    for (int y = 0; y < below.size.height(); ++y) {
        for (int x = 0; x < below.size.width(); ++x) {
            const size_t i = (size_t(y) * size_t(below.size.width()) + size_t(x)) * 4;
            // The pixel's centre in the layer's unit coordinates, without the padding, so that it
            // can be compared with the patch.
            const QPointF q((x + 0.5 - below.padding.left) / layer.width(),
                            (y + 0.5 - below.padding.bottom) / layer.height());
            const QVector<QPointF> roots = quadWarpTestPreimages(unit, q);
            // Two roots mean that two parts of the layer lie over this pixel; the alpha test drops
            // pixels that are not fully covered.
            if (roots.size() != 2 || below.pixels[i + 3] < 1.0f || above.pixels[i + 3] < 1.0f)
                continue;
            // Only pixels wholly inside the overlap: every sub-sample finds both layers.
            const QPointF halfPixel(0.5 / layer.width(), 0.5 / layer.height());
            const QPointF halfPixelFlipped(halfPixel.x(), -halfPixel.y());
            // Tries the four corners of the pixel as well, each of which must have two roots of
            // its own.
            if (quadWarpTestPreimages(unit, q + halfPixel).size() != 2 ||
                quadWarpTestPreimages(unit, q - halfPixel).size() != 2 ||
                quadWarpTestPreimages(unit, q + halfPixelFlipped).size() != 2 ||
                quadWarpTestPreimages(unit, q - halfPixelFlipped).size() != 2)
                continue;
            const QPointF s1(roots[0].x() * layer.width(), roots[0].y() * layer.height());
            const QPointF s2(roots[1].x() * layer.width(), roots[1].y() * layer.height());
            // Near the fold the two places almost meet and could not be told apart. At a distance
            // of 4 or more, no colour can be within 1 pixel of both.
            if (std::hypot(s1.x() - s2.x(), s1.y() - s2.y()) < 4.0)
                continue;
            const QPointF shownBelow(below.pixels[i], below.pixels[i + 1]);
            const QPointF shownAbove(above.pixels[i], above.pixels[i + 1]);
            const auto near = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1.0; };
            // Either order is accepted, since the roots come in no particular stacking order. What
            // counts is that each render shows one of the places and the flip shows the other.
            QVERIFY2((near(shownBelow, s1) && near(shownAbove, s2)) || (near(shownBelow, s2) && near(shownAbove, s1)),
                     qPrintable(QStringLiteral("pixel (%1, %2): (%3, %4) and (%5, %6), layers at (%7, %8) and (%9, %10)")
                                    .arg(x).arg(y).arg(shownBelow.x()).arg(shownBelow.y()).arg(shownAbove.x())
                                    .arg(shownAbove.y()).arg(s1.x()).arg(s1.y()).arg(s2.x()).arg(s2.y())));
            ++folded;
        }
    }
    // Keeps the test from passing when the filters above let hardly any pixel through.
    QVERIFY(folded > 10);
}

void TestQuadWarp::paddingFollowsTheCorners_data()
{
    QTest::addColumn<QVariantMap>("values");
    // top, right, bottom, left
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("default") << quadWarpTestValues(QPolygonF({{0, 0}, {100, 0}, {0, 100}, {100, 100}}), true)
                             << QList<int>{0, 0, 0, 0};
    // Corners a full layer size outside give 100 percent of each side: 40 pixels in x and 30 in y.
    QTest::newRow("full extension")
        << quadWarpTestValues(QPolygonF({{-100, -100}, {200, -100}, {-100, 200}, {200, 200}}), false)
        << QList<int>{30, 40, 30, 40};
    // Padding may be negative: 25 percent of 40 and 10 percent of 30 shrink the frame by 10 and 3
    // pixels on each side.
    QTest::newRow("moved inward") << quadWarpTestValues(QPolygonF({{25, 10}, {75, 10}, {25, 90}, {75, 90}}), false)
                                  << QList<int>{-3, -10, -3, -10};
    // Corners are expected to stop at -100 and 200 percent, so even a billion gives only 40 pixels
    // on either side.
    QTest::newRow("beyond the range")
        << quadWarpTestValues(QPolygonF({{-1e9, 0}, {1e9, 0}, {0, 100}, {100, 100}}), false)
        << QList<int>{0, 40, 0, 40};
    QVariantMap damaged = quadWarpTestValues(QPolygonF({{0, 0}, {100, 0}, {0, 100}, {100, 100}}), false);
    // Replaces the whole quad: one corner is text, two are absent and one has NaN for x. The y of
    // 150 percent is still used, half of the 30 rows below the layer, which gives the 15 at the
    // bottom.
    damaged.insert(QStringLiteral("quad"), QVariantMap{{QStringLiteral("topLeft"), QStringLiteral("corner")},
                                                       {QStringLiteral("bottomRight"),
                                                        QVariantMap{{QStringLiteral("left"), qQNaN()},
                                                                    {QStringLiteral("right"), 150}}}});
    QTest::newRow("damaged corners take the default") << damaged << QList<int>{0, 0, 15, 0};
}

void TestQuadWarp::paddingFollowsTheCorners()
{
    QFETCH(QVariantMap, values);
    QFETCH(QList<int>, expected);
    EffectRenderParams params;
    params.inputWidth = params.layerWidth = 40;
    params.inputHeight = params.layerHeight = 30;
    params.effect.values = values;
    // Asks the plug-in directly, so the sizes and the values are all that is set; no pixels are
    // rendered.
    const EffectPadding padding = m_plugin->padding(params);
    QCOMPARE((QList<int>{padding.top, padding.right, padding.bottom, padding.left}), expected);
}

void TestQuadWarp::degenerateQuadsStayFinite_data()
{
    // A point, a line, a triangle and a sliver 0.02 percent of the height, quads for which the
    // mapping back to the layer breaks down or nearly does.
    QTest::addColumn<QPolygonF>("corners");
    QTest::newRow("coincident") << QPolygonF({{50, 50}, {50, 50}, {50, 50}, {50, 50}});
    QTest::newRow("collinear") << QPolygonF({{0, 0}, {50, 50}, {25, 25}, {100, 100}});
    QTest::newRow("two corners coincide") << QPolygonF({{0, 0}, {100, 0}, {0, 100}, {0, 100}});
    QTest::newRow("nearly a line") << QPolygonF({{0, 50}, {100, 50}, {0, 50.01}, {100, 50.02}});
}

void TestQuadWarp::degenerateQuadsStayFinite()
{
    QFETCH(QPolygonF, corners);
    // Both modes run on every quad, as each has its own way of mapping back to the layer.
    for (bool perspective : {true, false}) {
        const Result result = render(quadWarpTestValues(corners, perspective), QSize(40, 30));
        // With corners limited to one layer size beyond each side, the frame can be at most three
        // times the layer in each direction.
        QVERIFY(result.size.width() <= 40 * 3 && result.size.height() <= 30 * 3);
        QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
        QVERIFY(PluginTestEnvironment::allFinite(result.pixels));
    }
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestQuadWarp)
#include "tst_quadwarp.moc"
