/*
 * Draws a red stroke around a blue square with the outline effect and measures it by adding up
 * pixel values across the edges. The environment and the plug-in instance are set up once and
 * shared by the tests through a render helper, whose result also remembers the extra margin, so
 * that pixels can be addressed in layer coordinates. Outside the square the stroke shows as alpha,
 * inside it as the share of red over blue. Further tests look for alpha beyond the reported
 * padding and feed in settings that are out of range, of the wrong type or absent.
 */
#include "EffectPadding.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QRect>
#include <QUuid>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <memory>

// The outline plug-in as the program loads it, on the real OpenCL device, around a hard-edged blue
// square with a red stroke: where the stroke lies (outside, inside, centred), how wide it is, and
// that the padding holds all of it.
class TestOutline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void strokeFollowsTheSettings_data();
    void strokeFollowsTheSettings();
    void paddingCoversTheStroke_data();
    void paddingCoversTheStroke();
    void badValuesStayFinite_data();
    void badValuesStayFinite();
    void cleanupTestCase();

private:
    // Keeps the margin next to the pixels because the reported padding does not include it, and
    // at() needs both to find the layer's origin.
    struct Result : PluginTestEnvironment::PaddedRender {
        // A pixel given in layer coordinates (y up), inside the output.
        const float *at(int x, int y) const
        {
            // Points into this result's own pixels, so the pointer is good only while the result
            // lives. Nothing checks the range: x may run from -(padding.left + margin) to the
            // matching limit on the right, and y likewise.
            return &pixels[(size_t(y + padding.bottom + margin) * size_t(size.width()) +
                            size_t(x + padding.left + margin)) * 4];
        }
        int margin = 0;
    };
    // The fill is an int because OutlineTestFill is declared only after this class; the default 0
    // is OutlineTestShape.
    Result render(const QVariantMap &values, int fill = 0, int margin = 0);

    // Lives from initTestCase to cleanupTestCase; render() needs it in between.
    std::unique_ptr<PluginTestEnvironment> m_environment;
    EffectPluginInstance *m_plugin = nullptr;
};

namespace {

// The square leaves 8 free pixels on each side, more than the widest outside stroke measured, 4.
const QSize outlineTestLayer(28, 28);
// The opaque square, y up: columns and rows 8 to 19.
const QRect outlineTestShape(8, 8, 12, 12);

// The square on transparent ground; or nothing at all; or the whole layer opaque, so that the
// stroke starts right at the layer's border.
enum OutlineTestFill { OutlineTestShape, OutlineTestTransparent, OutlineTestOpaque };

// Blue has no red in it and the stroke has no blue, so the two channels tell stroke and layer
// apart inside the square.
std::vector<float> outlineTestPixels(OutlineTestFill fill)
{
    std::vector<float> pixels;
    for (int y = 0; y < outlineTestLayer.height(); ++y) {
        for (int x = 0; x < outlineTestLayer.width(); ++x) {
            if (fill == OutlineTestOpaque || (fill == OutlineTestShape && outlineTestShape.contains(x, y)))
                pixels.insert(pixels.end(), {0.0f, 0.0f, 1.0f, 1.0f});
            else
                pixels.insert(pixels.end(), {0.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    return pixels;
}

// Takes variants so that badValuesStayFinite_data can pass text as the thickness or a number as
// the position.
QVariantMap outlineTestValues(const QVariant &thickness, const QVariant &position)
{
    return QVariantMap{{QStringLiteral("color"), QVariantMap{{QStringLiteral("r"), 255}, {QStringLiteral("g"), 0},
                                                             {QStringLiteral("b"), 0}, {QStringLiteral("a"), 255}}},
                       {QStringLiteral("thickness"), thickness},
                       {QStringLiteral("position"), position}};
}

} // namespace

void TestOutline::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(QStringLiteral("com.tallux.brelvo.effects.Outline"));
    QVERIFY(m_plugin);
}

void TestOutline::cleanupTestCase()
{
    m_environment.reset();
}

TestOutline::Result TestOutline::render(const QVariantMap &values, int fill, int margin)
{
    EffectRenderParams params;
    params.inputWidth = params.layerWidth = outlineTestLayer.width();
    params.inputHeight = params.layerHeight = outlineTestLayer.height();
    params.effect.effectId = QUuid::createUuid();
    params.effect.values = values;

    Result result;
    // Assigns only the base part, since renderPadded() knows nothing of the margin member; that is
    // filled in right after, and at() would read shifted pixels without it.
    static_cast<PluginTestEnvironment::PaddedRender &>(result) =
        m_environment->renderPadded(m_plugin, params, outlineTestLayer, outlineTestPixels(OutlineTestFill(fill)), margin);
    result.margin = margin;
    return result;
}

// The columns outside and inside add up to the thickness. A centred stroke is split in half, so 6
// gives 3 on either side of the edge.
void TestOutline::strokeFollowsTheSettings_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<double>("thickness");
    // How much of the stroke lies outside and inside the shape, in pixels across the edge.
    QTest::addColumn<double>("outside");
    QTest::addColumn<double>("inside");
    QTest::newRow("outside 4") << QStringLiteral("outside") << 4.0 << 4.0 << 0.0;
    QTest::newRow("outside 2.5") << QStringLiteral("outside") << 2.5 << 2.5 << 0.0;
    QTest::newRow("inside 4") << QStringLiteral("inside") << 4.0 << 0.0 << 4.0;
    QTest::newRow("center 4") << QStringLiteral("center") << 4.0 << 2.0 << 2.0;
    QTest::newRow("center 6") << QStringLiteral("center") << 6.0 << 3.0 << 3.0;
}

void TestOutline::strokeFollowsTheSettings()
{
    QFETCH(QString, position);
    QFETCH(double, thickness);
    QFETCH(double, outside);
    QFETCH(double, inside);
    const Result result = render(outlineTestValues(thickness, position));
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));

    // Used as the row for the two horizontal walks and as the column for the vertical one. That
    // works because the square has the same position and size in x and y.
    const int middle = outlineTestShape.center().y();
    const int leftEdge = outlineTestShape.left();
    // right() is the last column inside, 19, so 1 is added to get the boundary at 20; left() is 8
    // and already the boundary on its side.
    const int rightEdge = outlineTestShape.right() + 1;
    // With y up, top() gives the lowest row of the square.
    const int bottomEdge = outlineTestShape.top();
    // Along the middle row from each edge outward and inward, and down the middle column.
    struct Walk {
        int edge;
        int outwardStep;
        bool vertical;
    };
    const Walk walks[3] = {{leftEdge, -1, false}, {rightEdge, 1, false}, {bottomEdge, -1, true}};
    for (const Walk &walk : walks) {
        // Turns a distance from the edge into a pixel. At the left edge 8, distance 0 is column 7
        // and -1 is column 8; at the right edge 20 they are columns 20 and 19.
        const auto pixel = [&](int distance) {
            // distance 0 is the first pixel outside the edge, -1 the first inside.
            const int along = walk.outwardStep < 0 ? walk.edge - 1 - distance : walk.edge + distance;
            return walk.vertical ? result.at(middle, along) : result.at(along, middle);
        };
        double strokeOutside = 0.0;
        // Adding up alpha gives the width even where the rim is soft: 2.5 pixels may show as two
        // full pixels and parts of others. The left padding serves as the length of all three
        // walks, so the stroke has to fit in it.
        for (int d = 0; d < result.padding.left; ++d)
            strokeOutside += pixel(d)[3];
        double strokeInside = 0.0;
        // Goes 6 pixels in, to the middle of the square, so the stroke of the opposite edge is not
        // counted.
        for (int d = -1; d >= -outlineTestShape.width() / 2; --d) {
            const float *p = pixel(d);
            // The stroke covers the opaque square without making it transparent anywhere.
            QCOMPARE(p[3], 1.0f);
            // Red over the blue square: the share of red is the stroke's coverage.
            strokeInside += p[0];
            // Red and blue must share the pixel fully; a sum below 1 would mean that some other
            // colour was mixed in.
            QVERIFY(std::abs(p[0] + p[2] - 1.0f) < 1e-4f);
        }
        QVERIFY2(std::abs(strokeOutside - outside) < 0.1 && std::abs(strokeInside - inside) < 0.1,
                 qPrintable(QStringLiteral("stroke %1 outside, %2 inside").arg(strokeOutside).arg(strokeInside)));
        // Inside the stroke it is red (the slight softening aside), beyond it there is nothing or
        // the layer.
        if (outside >= 2.0) {
            // Probes a pixel clear of the stroke's rim: for 4 pixels it is distance 2, the third
            // of the four. Strokes narrower than 2 on this side are skipped, as the index would
            // fall on the wrong side of the edge.
            QVERIFY(pixel(int(outside) - 2)[3] > 0.95f);
            QVERIFY(pixel(int(outside) - 2)[0] > 0.95f);
        }
        // Two whole pixels are left free for the softened rim before nothing at all is expected;
        // for 2.5 the probe is at distance 5.
        QCOMPARE(pixel(int(std::ceil(outside)) + 2)[3], 0.0f);
        if (inside >= 2.0)
            QVERIFY(pixel(-int(inside) + 1)[0] > 0.95f);
        // Looks for pure blue only where the probe is still in this half of the square: 3 inside
        // gives distance -6, the last one allowed, while 4 would give -7 and is left out.
        if (int(std::ceil(inside)) + 3 <= outlineTestShape.width() / 2)
            QVERIFY(std::abs(pixel(-int(std::ceil(inside)) - 3)[2] - 1.0f) < 1e-3f);
    }
}

void TestOutline::paddingCoversTheStroke_data()
{
    QTest::addColumn<QVariantMap>("values");
    // Covers whole and fractional widths, a centred stroke that reaches out by 2.5, and an inside
    // stroke that should not leave the layer.
    QTest::newRow("outside 3") << outlineTestValues(3, QStringLiteral("outside"));
    QTest::newRow("outside 1.3") << outlineTestValues(1.3, QStringLiteral("outside"));
    QTest::newRow("center 5") << outlineTestValues(5, QStringLiteral("center"));
    QTest::newRow("inside 6") << outlineTestValues(6, QStringLiteral("inside"));
}

void TestOutline::paddingCoversTheStroke()
{
    QFETCH(QVariantMap, values);
    // Room beyond the reported padding, in which a stroke wider than the padding would show up.
    const int margin = 5;
    // An opaque layer puts the edge on the layer's border, so the whole outward part of the stroke
    // has to fit in the padding.
    const Result result = render(values, OutlineTestOpaque, margin);
    QVERIFY(result.errors.isEmpty());
    const QRect padded(margin, margin, result.size.width() - 2 * margin, result.size.height() - 2 * margin);
    for (int y = 0; y < result.size.height(); ++y) {
        for (int x = 0; x < result.size.width(); ++x) {
            const float alpha = result.pixels[(size_t(y) * size_t(result.size.width()) + size_t(x)) * 4 + 3];
            if (alpha > 0.0f && !padded.contains(x, y))
                QFAIL(qPrintable(QStringLiteral("alpha %1 at (%2, %3) outside the padding").arg(alpha).arg(x).arg(y)));
        }
    }
}

void TestOutline::badValuesStayFinite_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<int>("padding");
    QTest::newRow("transparent layer") << outlineTestValues(4, QStringLiteral("outside")) << true << 6;
    // Zero is expected to give the same padding as a missing thickness, 3, not an empty frame.
    QTest::newRow("zero thickness") << outlineTestValues(0, QStringLiteral("outside")) << false << 3;
    // The expected 502 is half of a thickness limited to 1000, plus the 2 pixels that also turn 4
    // into 6 in the first row.
    QTest::newRow("huge thickness") << outlineTestValues(1e12, QStringLiteral("center")) << false << 502;
    // Neither value fits its setting: text as the thickness and a number as the position. No
    // padding is expected.
    QTest::newRow("not a number") << outlineTestValues(QStringLiteral("wide"), 12) << false << 0;
    QTest::newRow("missing") << QVariantMap() << false << 3;
}

void TestOutline::badValuesStayFinite()
{
    QFETCH(QVariantMap, values);
    QFETCH(bool, transparent);
    QFETCH(int, padding);
    const Result result = render(values, transparent ? OutlineTestTransparent : OutlineTestShape);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QCOMPARE(result.padding.left, padding);
    QCOMPARE(result.padding.top, padding);
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));
    // An empty layer has no edge, so neither stroke nor leftover colour may appear.
    if (transparent)
        QVERIFY(std::all_of(result.pixels.begin(), result.pixels.end(), [](float v) { return v == 0.0f; }));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestOutline)
#include "tst_outline.moc"
