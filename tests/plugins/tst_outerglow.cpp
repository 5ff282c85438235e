/*
 * Renders the outer glow through a loaded plug-in and compares the output with values worked out
 * on the CPU. One environment and one plug-in instance are set up first and then shared by the
 * tests, which reach them through a common render helper until the final cleanup. The tests hold
 * the output against a full per-pixel model, a few probed pixels, a wider frame that shows alpha
 * beyond the reported padding, and fixed paddings for unusable settings. Images are flat RGBA
 * float arrays with the bottom row first, while the offset setting counts y downward, so the sign
 * of y flips between the two.
 */
#include "EffectPadding.h"
#include "plugins/framework/include/SrgbTransfer.h"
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

// The outer glow plug-in as the program loads it, on the real OpenCL device, over a hard-edged
// rectangle. The expected pixels come from the glow's definition evaluated here: the layer placed
// in the padded frame, two box passes of half the size per direction, the doubled alpha made denser
// by the spread and tinted, under the layer.
class TestOuterGlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void glowFollowsTheSettings_data();
    void glowFollowsTheSettings();
    void offsetMovesTheGlow();
    void paddingCoversTheGlow_data();
    void paddingCoversTheGlow();
    void badValuesStayFinite_data();
    void badValuesStayFinite();
    void cleanupTestCase();

private:
    using Result = PluginTestEnvironment::PaddedRender;
    // margin: extra transparent space around the reported padding, to see what lies beyond it.
    Result render(const QVariantMap &values, const std::vector<float> &layerPixels, int margin = 0);

    // Made in initTestCase and reset in cleanupTestCase; render() dereferences it without a check,
    // so it works only between those two.
    std::unique_ptr<PluginTestEnvironment> m_environment;
    // Handed out by m_environment and never deleted here; it must not be used once the environment
    // has been reset.
    EffectPluginInstance *m_plugin = nullptr;
};

namespace {

// Width and height differ, and so do the free borders around the shape (4 columns, 3 rows), so
// swapped axes lead to different pixels.
const QSize outerGlowTestLayer(20, 14);
// The opaque shape inside the layer, y up.
const QRect outerGlowTestShape(4, 3, 12, 8);
// Linear RGBA. With alpha 1 the straight and the premultiplied colour are the same numbers.
const float outerGlowTestFill[4] = {0.2f, 0.4f, 0.6f, 1.0f};

// The shape on transparent ground; or nothing at all; or the whole layer opaque, so that the glow
// starts right at the layer's border.
enum OuterGlowTestFill { OuterGlowTestShape, OuterGlowTestTransparent, OuterGlowTestOpaque };

// Appends four floats per pixel, row by row from y = 0, so pixel (x, y) starts at (y * 20 + x) *
// 4; layerAt() in glowFollowsTheSettings relies on that order. QRect::contains() includes the
// border, so the shape covers columns 4 to 15 and rows 3 to 10, 96 pixels.
std::vector<float> outerGlowTestPixels(OuterGlowTestFill fill = OuterGlowTestShape)
{
    std::vector<float> pixels;
    for (int y = 0; y < outerGlowTestLayer.height(); ++y) {
        for (int x = 0; x < outerGlowTestLayer.width(); ++x) {
            if (fill == OuterGlowTestOpaque || (fill == OuterGlowTestShape && outerGlowTestShape.contains(x, y)))
                pixels.insert(pixels.end(), outerGlowTestFill, outerGlowTestFill + 4);
            else
                pixels.insert(pixels.end(), {0.0f, 0.0f, 0.0f, 0.0f});
        }
    }
    return pixels;
}

// The offset travels under the keys left and right, which carry x and y. The colour is fixed at
// 255, 128, 0 with alpha 200; glowFollowsTheSettings and offsetMovesTheGlow repeat those numbers
// in their expectations, so they have to change together.
QVariantMap outerGlowTestValues(double size, double spread, double x, double y)
{
    return QVariantMap{{QStringLiteral("color"), QVariantMap{{QStringLiteral("r"), 255}, {QStringLiteral("g"), 128},
                                                             {QStringLiteral("b"), 0}, {QStringLiteral("a"), 200}}},
                       {QStringLiteral("size"), size},
                       {QStringLiteral("spread"), spread},
                       {QStringLiteral("offset"), QVariantMap{{QStringLiteral("left"), x}, {QStringLiteral("right"), y}}}};
}

// The colour setting holds display values, while the output is compared in linear light. Only red,
// green and blue go through this; alpha is used as it is.
double outerGlowTestLinear(double display)
{
    return SrgbTransfer::decode(display);
}

// One box pass of the given radius (a whole number) along x or y, edge pixels repeated.
std::vector<double> outerGlowTestBox(const std::vector<double> &in, QSize size, int radius, bool vertical)
{
    // The averages go to a separate array because the window still needs the unblurred values of
    // pixels already passed.
    std::vector<double> out(in.size(), 0.0);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double sum = 0.0;
            // Clamping keeps 2 * radius + 1 samples at the borders too: with radius 3 at x = 0,
            // the steps -3 to 0 all read column 0 and the sum is still divided by 7.
            for (int k = -radius; k <= radius; ++k) {
                const int sx = vertical ? x : std::clamp(x + k, 0, size.width() - 1);
                const int sy = vertical ? std::clamp(y + k, 0, size.height() - 1) : y;
                sum += in[size_t(sy) * size_t(size.width()) + size_t(sx)];
            }
            out[size_t(y) * size_t(size.width()) + size_t(x)] = sum / (2 * radius + 1);
        }
    }
    return out;
}

} // namespace

void TestOuterGlow::initTestCase()
{
    // A failed QVERIFY here makes Qt Test skip the test functions, so they can use m_plugin
    // without testing it for null.
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(QStringLiteral("com.tallux.brelvo.effects.OuterGlow"));
    QVERIFY(m_plugin);
}

void TestOuterGlow::cleanupTestCase()
{
    m_environment.reset();
}

// Input and layer size are set equal, so the effect sees the layer unscaled. Errors come back in
// the result instead of failing here, which is why the callers check result.errors before they
// look at pixels.
TestOuterGlow::Result TestOuterGlow::render(const QVariantMap &values, const std::vector<float> &layerPixels,
                                            int margin)
{
    EffectRenderParams params;
    params.inputWidth = params.layerWidth = outerGlowTestLayer.width();
    params.inputHeight = params.layerHeight = outerGlowTestLayer.height();
    // A new id per call means that no two renders share an effect id.
    params.effect.effectId = QUuid::createUuid();
    params.effect.values = values;

    return m_environment->renderPadded(m_plugin, params, outerGlowTestLayer, layerPixels, margin);
}

// The sizes are even or zero because the expected blur takes size / 2 as a whole radius. The rows
// cover plain blur, a spread with an offset to the right and up (y = -2), the full spread, and an
// offset with no blur at all.
void TestOuterGlow::glowFollowsTheSettings_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("spread");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("size 6") << 6 << 0.0 << 0 << 0;
    QTest::newRow("spread 50, offset") << 6 << 50.0 << 3 << -2;
    QTest::newRow("spread 100") << 10 << 100.0 << 0 << 0;
    QTest::newRow("size 0 shifted") << 0 << 0.0 << -4 << 5;
}

void TestOuterGlow::glowFollowsTheSettings()
{
    QFETCH(int, size);
    QFETCH(double, spread);
    QFETCH(int, x);
    QFETCH(int, y);
    const std::vector<float> layer = outerGlowTestPixels();
    const Result result = render(outerGlowTestValues(size, spread, x, y), layer);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));

    // The layer's alpha in the output frame, blurred as the definition says.
    const QSize frame = result.size;
    // Where the layer's lower left pixel lies in the output. Rows run upward, so the bottom
    // padding counts here, not the top one.
    const QPoint origin(result.padding.left, result.padding.bottom);
    // Reads the layer by output coordinates and gives 0 in the padding, as if the layer were
    // surrounded by transparent pixels.
    const auto layerAt = [&](int fx, int fy, int channel) -> double {
        const int lx = fx - origin.x(), ly = fy - origin.y();
        if (lx < 0 || ly < 0 || lx >= outerGlowTestLayer.width() || ly >= outerGlowTestLayer.height())
            return 0.0;
        return layer[(size_t(ly) * size_t(outerGlowTestLayer.width()) + size_t(lx)) * 4 + size_t(channel)];
    };
    std::vector<double> alpha(size_t(frame.width()) * size_t(frame.height()));
    for (int fy = 0; fy < frame.height(); ++fy) {
        for (int fx = 0; fx < frame.width(); ++fx)
            alpha[size_t(fy) * size_t(frame.width()) + size_t(fx)] = layerAt(fx, fy, 3);
    }
    // Size 6 gives radius 3, so two rounds spread the alpha by up to 6 pixels each way. Size 0
    // skips the blur and leaves the layer's own alpha as the glow.
    if (size > 0) {
        for (int round = 0; round < 2; ++round) {
            alpha = outerGlowTestBox(alpha, frame, size / 2, true);
            alpha = outerGlowTestBox(alpha, frame, size / 2, false);
        }
    }
    // The same colour as in outerGlowTestValues(), with its alpha left undecoded.
    const double colour[4] = {outerGlowTestLinear(1.0), outerGlowTestLinear(128 / 255.0), outerGlowTestLinear(0.0),
                              200 / 255.0};
    for (int fy = 0; fy < frame.height(); ++fy) {
        for (int fx = 0; fx < frame.width(); ++fx) {
            const double srcAlpha = layerAt(fx, fy, 3);
            // The glow is read at the pixel minus the offset (x right, y down; rows run upward).
            const int gx = fx - x, gy = fy + y;
            // Stays 0 when the offset points outside the frame; nothing is repeated from the
            // border at this step.
            double g = 0.0;
            if (gx >= 0 && gy >= 0 && gx < frame.width() && gy < frame.height())
                g = alpha[size_t(gy) * size_t(frame.width()) + size_t(gx)];
            // With spread 50, a blurred alpha of 0.2 is doubled to 0.4, divided by 0.5 to 0.8 and
            // scaled by 200 / 255 to about 0.63. The floor of 0.001 avoids a division by zero at
            // spread 100, where a blurred alpha of 0.0005 is already enough for the full glow.
            const double a = std::clamp(std::clamp(2.0 * g, 0.0, 1.0) / std::max(1.0 - spread / 100.0, 0.001), 0.0, 1.0) *
                             colour[3];
            double expected[4];
            // The layer lies over the glow, so the glow only fills what the layer leaves open: an
            // alpha of 1 keeps the layer's pixel, an alpha of 0 shows the bare glow.
            const double outAlpha = srcAlpha + a * (1.0 - srcAlpha);
            for (int c = 0; c < 3; ++c) {
                const double premultiplied = layerAt(fx, fy, c) * srcAlpha + colour[c] * a * (1.0 - srcAlpha);
                // The output holds straight colour, so the sum is divided by its alpha again; a
                // fully transparent pixel is expected to be black.
                expected[c] = outAlpha > 0.0 ? premultiplied / outAlpha : 0.0;
            }
            expected[3] = outAlpha;
            const float *actual = &result.pixels[(size_t(fy) * size_t(frame.width()) + size_t(fx)) * 4];
            for (int c = 0; c < 4; ++c) {
                if (std::abs(actual[c] - expected[c]) > 2e-3)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) channel %3: %4, expected %5")
                                         .arg(fx).arg(fy).arg(c).arg(actual[c]).arg(expected[c])));
            }
        }
    }
}

void TestOuterGlow::offsetMovesTheGlow()
{
    // Without blur the halo is the shape itself, shifted: 4 to the right and 3 down.
    const Result result = render(outerGlowTestValues(0, 0, 4, 3), outerGlowTestPixels());
    QVERIFY(result.errors.isEmpty());
    // The frame has 2 pixels on each side before the offset adds 4 on the right and 3 at the
    // bottom. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{result.padding.top, result.padding.right, result.padding.bottom, result.padding.left}),
             (QList<int>{2, 6, 5, 2}));
    // Takes layer coordinates, which may be negative or past the layer as long as they stay within
    // the padding.
    const auto alphaAt = [&](int layerX, int layerY) {
        const int fx = layerX + result.padding.left, fy = layerY + result.padding.bottom;
        return result.pixels[(size_t(fy) * size_t(result.size.width()) + size_t(fx)) * 4 + 3];
    };
    const float glow = float(200 / 255.0);
    const QRect shape = outerGlowTestShape;
    // Right of the shape and below it: glow; left of it and above it: nothing.
    QVERIFY(std::abs(alphaAt(shape.right() + 2, shape.center().y()) - glow) < 1e-3);
    // With y up, top() is the shape's lowest row, 3. The probe at (9, 1) shows the glow of (5, 4),
    // which is inside the shape.
    QVERIFY(std::abs(alphaAt(shape.center().x(), shape.top() - 2) - glow) < 1e-3);
    // The probe at column 3 would take its glow from column -1, left of the shape, and the next
    // one at row 11 from row 14, above it.
    QCOMPARE(alphaAt(shape.left() - 1, shape.center().y()), 0.0f);
    QCOMPARE(alphaAt(shape.center().x(), shape.bottom() + 1), 0.0f);
    // The layer itself is never changed where it is opaque.
    QCOMPARE(alphaAt(shape.center().x(), shape.center().y()), 1.0f);
}

void TestOuterGlow::paddingCoversTheGlow_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::newRow("size 10") << outerGlowTestValues(10, 0, 0, 0);
    // An odd size and a fractional one, neither of which halves to a whole radius. The full spread
    // makes even faint alpha at the rim of the blur visible, which is the hardest case for the
    // padding.
    QTest::newRow("odd size, full spread") << outerGlowTestValues(7, 100, 0, 0);
    QTest::newRow("fractional size, offset") << outerGlowTestValues(5.5, 100, -6, 4);
}

void TestOuterGlow::paddingCoversTheGlow()
{
    QFETCH(QVariantMap, values);
    // Six more transparent pixels around the reported frame; without them, a glow cut off by too
    // small a padding could not be told from one that ends there.
    const int margin = 6;
    const Result result = render(values, outerGlowTestPixels(OuterGlowTestOpaque), margin);
    QVERIFY(result.errors.isEmpty());
    // The frame the plug-in asked for, seen inside the enlarged output.
    const QRect padded(margin, margin, result.size.width() - 2 * margin, result.size.height() - 2 * margin);
    int lit = 0;
    for (int y = 0; y < result.size.height(); ++y) {
        for (int x = 0; x < result.size.width(); ++x) {
            const float alpha = result.pixels[(size_t(y) * size_t(result.size.width()) + size_t(x)) * 4 + 3];
            if (alpha > 0.0f && !padded.contains(x, y))
                QFAIL(qPrintable(QStringLiteral("alpha %1 at (%2, %3) outside the padding").arg(alpha).arg(x).arg(y)));
            lit += alpha > 0.0f;
        }
    }
    // Guards against an empty output, which would pass the loop above. The opaque layer alone
    // lights 280 pixels, well over the 96 asked for.
    QVERIFY(lit > outerGlowTestShape.width() * outerGlowTestShape.height());
}

void TestOuterGlow::badValuesStayFinite_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("transparent");
    // top, right, bottom, left
    QTest::addColumn<QList<int>>("padding");
    QTest::newRow("transparent layer") << outerGlowTestValues(10, 50, 0, 0) << true << QList<int>{12, 12, 12, 12};
    // Each value has the wrong type or is NaN; the expected padding equals that of size 10 without
    // an offset, as in the row with no values at all.
    QTest::newRow("not numbers") << QVariantMap{{QStringLiteral("size"), QStringLiteral("big")},
                                                {QStringLiteral("spread"), qQNaN()},
                                                {QStringLiteral("offset"), QStringLiteral("none")},
                                                {QStringLiteral("color"), 7}}
                                 << false << QList<int>{12, 12, 12, 12};
    // The offset is expected to stop at 1000 either way, plus the 2 pixels of every side. The
    // negative y moves the glow up, so the top gets the large padding and the bottom keeps 2.
    QTest::newRow("out of range") << outerGlowTestValues(-40, 500, 1e9, -1e9) << false
                                  << QList<int>{1002, 1002, 2, 2};
    QTest::newRow("missing") << QVariantMap() << false << QList<int>{12, 12, 12, 12};
}

void TestOuterGlow::badValuesStayFinite()
{
    QFETCH(QVariantMap, values);
    QFETCH(bool, transparent);
    QFETCH(QList<int>, padding);
    const Result result =
        render(values, outerGlowTestPixels(transparent ? OuterGlowTestTransparent : OuterGlowTestShape));
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QCOMPARE((QList<int>{result.padding.top, result.padding.right, result.padding.bottom, result.padding.left}), padding);
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));
    // No glow may come from nothing, and the colour channels must be zero too, not only alpha.
    if (transparent)
        QVERIFY(std::all_of(result.pixels.begin(), result.pixels.end(), [](float v) { return v == 0.0f; }));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestOuterGlow)
#include "tst_outerglow.moc"
