/*
 * Feeds synthetic pictures through the plug-in and judges the float pixels that come back against
 * the input, against statistics of the input, or against a second render. Qt Test runs each test
 * function once per row that its _data twin adds. The environment and the plug-in pointer are set
 * up once in initTestCase and shared by the tests, so a failure there leaves nothing to run.
 * Pictures are packed RGBA floats, four per pixel, with row 0 at the bottom, and the index
 * arithmetic throughout relies on that layout.
 */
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
#include <functional>
#include <memory>

// The clarity plug-in as the program loads it, on the real OpenCL device: flat pictures stay as
// they are, a texture's local contrast rises or falls without its mean moving, pictures with values
// above 1 or too small to filter come through intact, and part of a larger input, given with as much
// around it as the plug-in says it reads, comes out as the whole input gives it.
class TestClarity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void neutralOrFlatLeavesThePicture_data();
    void neutralOrFlatLeavesThePicture();
    void localContrastFollowsTheSettings_data();
    void localContrastFollowsTheSettings();
    void smallLayersPassUnchanged_data();
    void smallLayersPassUnchanged();
    void partOfALargerInputAsTheWholeGivesIt_data();
    void partOfALargerInputAsTheWholeGivesIt();
    void cleanupTestCase();

private:
    // Tests look at errors first, because the pixels mean nothing when the render reported a
    // failure.
    struct Result {
        QStringList errors;
        std::vector<float> pixels;
    };
    Result render(const QVariantMap &values, const std::vector<float> &input, QSize size);

    std::unique_ptr<PluginTestEnvironment> m_environment;
    // Set by initTestCase and used until cleanupTestCase; nothing here deletes it.
    EffectPluginInstance *m_plugin = nullptr;
};

namespace {

using ClarityTestPattern = std::function<float(int x, int y)>;

// A grey picture whose linear value at each pixel the pattern gives, opaque.
std::vector<float> clarityTestGrey(QSize size, const ClarityTestPattern &pattern)
{
    std::vector<float> pixels;
    // Rows outside, columns inside: pixel (x, y) starts at 4 * (y * width + x), which the
    // comparison of a part with the whole depends on.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const float v = pattern(x, y);
            pixels.insert(pixels.end(), {v, v, v, 1.0f});
        }
    }
    return pixels;
}

// A product of two sine waves around base. On whole pixels a period of 6 reaches sines of at most
// 0.866, so the swing is 0.75 of depth: base 0.3 and depth 0.5 give 0.1875 to 0.4125. A period of
// 16 reaches the full depth. Depth must stay below 1 to keep the values positive.
float clarityTestTexture(int x, int y, float base, float depth, double period = 6.0)
{
    const double pi = 3.14159265358979;
    return base * float(1.0 + depth * std::sin(2.0 * pi * x / period) * std::sin(2.0 * pi * y / period));
}

double clarityTestEncode(double v)
{
    return SrgbTransfer::encode(v);
}

// Mean and standard deviation of the display-encoded luminance.
std::pair<double, double> clarityTestStatistics(const std::vector<float> &pixels)
{
    std::vector<double> luma;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The weights add up to 1, so for a grey pixel this is simply its encoded value.
        luma.push_back(0.299 * clarityTestEncode(pixels[i]) + 0.587 * clarityTestEncode(pixels[i + 1]) +
                       0.114 * clarityTestEncode(pixels[i + 2]));
    }
    // The variance needs the finished mean, hence two passes over the values. Both divisions are
    // by the pixel count, so the picture must not be empty.
    double mean = 0.0;
    for (double v : luma)
        mean += v;
    mean /= double(luma.size());
    double variance = 0.0;
    for (double v : luma)
        variance += (v - mean) * (v - mean);
    return {mean, std::sqrt(variance / double(luma.size()))};
}

// Takes variants rather than numbers so that rows can also pass text, lists and infinity as
// settings.
QVariantMap clarityTestValues(const QVariant &amount, const QVariant &structure)
{
    return QVariantMap{{QStringLiteral("amount"), amount}, {QStringLiteral("structure"), structure}};
}

} // namespace

void TestClarity::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    // Checked before the plug-in is loaded, since loading goes through the environment.
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(QStringLiteral("com.tallux.brelvo.effects.Clarity"));
    QVERIFY(m_plugin);
}

void TestClarity::cleanupTestCase()
{
    // Frees the environment while the test run is still in progress, not when the test object is
    // destroyed. No test uses m_plugin after this.
    m_environment.reset();
}

// Renders a picture as a complete layer: input, layer and output share one size, so there is
// nothing outside the picture to read. Each call makes a new effect id, so no two renders share
// one.
TestClarity::Result TestClarity::render(const QVariantMap &values, const std::vector<float> &input, QSize size)
{
    EffectRenderParams params;
    params.inputWidth = params.layerWidth = size.width();
    params.inputHeight = params.layerHeight = size.height();
    params.effect.effectId = QUuid::createUuid();
    params.effect.values = values;
    const auto rendered = m_environment->render(m_plugin, params, size, input, size);
    Result result;
    result.errors = rendered.errorsAndStatus();
    result.pixels = rendered.pixels;
    return result;
}

void TestClarity::neutralOrFlatLeavesThePicture_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<std::vector<float>>("input");
    // The size is not a column of the table, so it must equal the one in
    // neutralOrFlatLeavesThePicture, which renders these vectors at 30 x 22.
    const QSize size(30, 22);
    const std::vector<float> texture = clarityTestGrey(size, [](int x, int y) { return clarityTestTexture(x, y, 0.3f, 0.5f); });
    // Luminance above 1 everywhere: no reference interval holds it but the last.
    const std::vector<float> bright = clarityTestGrey(size, [](int x, int y) { return clarityTestTexture(x, y, 2.5f, 0.3f); });
    // Three different channels and an alpha of 0.8, so a shift in hue or a changed alpha would
    // show as well as a change in brightness.
    std::vector<float> flatColour;
    for (int i = 0; i < size.width() * size.height(); ++i)
        flatColour.insert(flatColour.end(), {0.3f, 0.2f, 0.05f, 0.8f});
    QTest::newRow("neutral, texture") << clarityTestValues(0, 0) << texture;
    QTest::newRow("neutral, above 1") << clarityTestValues(0, 0) << bright;
    // Text and a list cannot be read as numbers; the row expects the picture back as it was, just
    // as with both settings at 0.
    QTest::newRow("unreadable values, texture") << clarityTestValues(QStringLiteral("much"), QVariantList{3}) << texture;
    // Strong settings this time, but a flat picture has no local contrast to raise or lower.
    QTest::newRow("flat colour") << clarityTestValues(80, -60) << flatColour;
    QTest::newRow("flat, above 1") << clarityTestValues(-100, 100)
                                   << clarityTestGrey(size, [](int, int) { return 3.0f; });
}

void TestClarity::neutralOrFlatLeavesThePicture()
{
    QFETCH(QVariantMap, values);
    QFETCH(std::vector<float>, input);
    const QSize size(30, 22);
    const Result result = render(values, input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    // Guards the loop below, which indexes both vectors by the input's size.
    QCOMPARE(result.pixels.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // The tolerance is 0.002 up to a value of 1 and relative beyond it, so 3.0 may be off by
        // 0.006. Writing the test as a negated "within" makes a NaN fail, as every comparison with
        // NaN is false.
        if (!(std::abs(result.pixels[i] - input[i]) <= 2e-3f * std::max(1.0f, std::abs(input[i]))))
            QFAIL(qPrintable(QStringLiteral("pixel %1 channel %2: %3, expected %4")
                                 .arg(i / 4).arg(i % 4).arg(result.pixels[i]).arg(input[i])));
    }
}

void TestClarity::localContrastFollowsTheSettings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<float>("base");
    // Coarse textures answer to "amount", fine ones to "structure".
    QTest::addColumn<double>("period");
    // +1: contrast rises, -1: it falls.
    QTest::addColumn<int>("direction");
    QTest::newRow("amount +60") << clarityTestValues(60, 0) << 0.2f << 16.0 << 1;
    QTest::newRow("amount -100") << clarityTestValues(-100, 0) << 0.2f << 16.0 << -1;
    QTest::newRow("structure +100") << clarityTestValues(0, 100) << 0.2f << 6.0 << 1;
    QTest::newRow("structure -100") << clarityTestValues(0, -100) << 0.2f << 6.0 << -1;
    // With depth 0.4 the values run from 0.66 to 1.54, so the texture crosses 1 rather than lying
    // wholly above it.
    QTest::newRow("amount +80, above 1") << clarityTestValues(80, 0) << 1.1f << 16.0 << 1;
    // A huge number and infinity must still give finite pixels and a raised contrast.
    QTest::newRow("out of range") << clarityTestValues(1e9, qInf()) << 0.2f << 16.0 << 1;
}

void TestClarity::localContrastFollowsTheSettings()
{
    QFETCH(QVariantMap, values);
    QFETCH(float, base);
    QFETCH(double, period);
    QFETCH(int, direction);
    const QSize size(64, 64);
    const std::vector<float> input =
        clarityTestGrey(size, [base, period](int x, int y) { return clarityTestTexture(x, y, base, 0.4f, period); });
    const Result result = render(values, input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    // Comes before the statistics, because one NaN would spoil both the mean and the deviation and
    // hide where the trouble lies.
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));
    const auto before = clarityTestStatistics(input);
    const auto after = clarityTestStatistics(result.pixels);
    // The mean may move by less than 1 percent of itself, while the contrast below must move by
    // more than 5 percent. That separates a change in local contrast from a change in brightness.
    QVERIFY2(std::abs(after.first - before.first) < 0.01 * before.first,
             qPrintable(QStringLiteral("mean %1, was %2").arg(after.first).arg(before.first)));
    // The ratio of the standard deviations: 1.2 means a fifth more contrast. The input is always
    // textured here, so the divisor is not 0.
    const double change = after.second / before.second;
    QVERIFY2(direction > 0 ? change > 1.05 : change < 0.95,
             qPrintable(QStringLiteral("contrast %1, was %2").arg(after.second).arg(before.second)));
    // Grey stays grey and opaque stays opaque.
    for (size_t i = 0; i < result.pixels.size(); i += 4) {
        QCOMPARE(result.pixels[i + 3], 1.0f);
        QVERIFY2(std::abs(result.pixels[i] - result.pixels[i + 2]) < 1e-4f * std::max(1.0f, result.pixels[i]),
                 qPrintable(QStringLiteral("pixel %1: red %2, blue %3")
                                .arg(i / 4)
                                .arg(double(result.pixels[i]))
                                .arg(double(result.pixels[i + 2]))));
    }
}

void TestClarity::smallLayersPassUnchanged_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("8 x 8") << QSize(8, 8);
    QTest::newRow("1 x 1") << QSize(1, 1);
    // One side is long enough and the other is not, so a check that looked at a single side would
    // be caught by this row or the next.
    QTest::newRow("40 x 2") << QSize(40, 2);
    QTest::newRow("3 x 40") << QSize(3, 40);
}

void TestClarity::smallLayersPassUnchanged()
{
    QFETCH(QSize, size);
    // Values above 1 and a texture, so that any filtering would show.
    const std::vector<float> input =
        clarityTestGrey(size, [](int x, int y) { return clarityTestTexture(x, y, 1.2f, 0.5f); });
    const Result result = render(clarityTestValues(100, 100), input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    // QCOMPARE on floats allows a relative difference of about 1 in 100,000, far tighter than the
    // tolerance for neutral settings.
    for (size_t i = 0; i < input.size(); ++i)
        QCOMPARE(result.pixels[i], input[i]);
}

void TestClarity::partOfALargerInputAsTheWholeGivesIt_data()
{
    QTest::addColumn<QSize>("whole");
    // The part of the whole whose result is compared, rows from the bottom.
    QTest::addColumn<QRect>("shown");
    // 400 x 120: five levels of half-resolution luminance, the coarsest one's pixels 32 input pixels apart;
    // the 92 pixels the plug-in reads around a pixel take in all of the rows.
    QTest::newRow("wide, in its middle, off the coarsest grid") << QSize(400, 120) << QRect(150, 0, 80, 120);
    QTest::newRow("wide, at its start") << QSize(400, 120) << QRect(0, 0, 60, 120);
    QTest::newRow("wide, at its end") << QSize(400, 120) << QRect(341, 0, 59, 120);
    // Odd sides, which the first halving rounds up.
    QTest::newRow("wide and odd, at its end") << QSize(401, 121) << QRect(341, 0, 60, 121);
    // The same case turned by a quarter, so that the reach and the offset along y are tested too.
    QTest::newRow("tall, in its middle") << QSize(120, 400) << QRect(0, 171, 120, 50);
}

// Renders the whole once as the reference, then renders a cut-out again and compares the pixels of
// the shown rectangle. A reach that is too small, or a pyramid laid out from the part's own
// corner, would show as a difference.
void TestClarity::partOfALargerInputAsTheWholeGivesIt()
{
    QFETCH(QSize, whole);
    QFETCH(QRect, shown);
    // Waves at the coarse levels' scales and a fine texture, which clarity changes at every level.
    const std::vector<float> input = clarityTestGrey(whole, [](int x, int y) {
        const double pi = 3.14159265358979;
        // The amplitudes 0.15 and 0.05 around 0.2 keep the values between 0 and 0.4.
        return float(0.2 + 0.15 * std::sin(2.0 * pi * x / 97.0) * std::cos(2.0 * pi * y / 53.0) +
                     0.05 * std::sin(2.0 * pi * (x + y) / 5.0));
    });
    const QVariantMap values = clarityTestValues(70, 60);
    const Result all = render(values, input, whole);
    QVERIFY2(all.errors.isEmpty(), qPrintable(all.errors.join(QLatin1Char('\n'))));

    // The part shown with what the plug-in reads around it, as far as the whole reaches.
    EffectRenderParams params;
    params.inputWidth = params.layerWidth = whole.width();
    params.inputHeight = params.layerHeight = whole.height();
    params.effect.effectId = QUuid::createUuid();
    params.effect.values = values;
    // Asked while params still describes the whole; the input size is changed to the part's
    // further down.
    const EffectPadding reach = m_plugin->reach(params);
    // QRect's top is its smallest y, which is the lowest row here, so the bottom reach moves the
    // top edge and the top reach the bottom edge.
    const QRect part =
        shown.adjusted(-reach.left, -reach.bottom, reach.right, reach.top).intersected(QRect(QPoint(0, 0), whole));
    // If the reach covered the whole picture, both renders would be the same and the comparison
    // would prove nothing.
    QVERIFY2(part.width() < whole.width() || part.height() < whole.height(),
             qPrintable(QStringLiteral("the part %1 x %2 is the whole").arg(part.width()).arg(part.height())));
    std::vector<float> partInput;
    // QRect::bottom() is the last row inside the rectangle, hence the <=. The rows are packed
    // without gaps, as the render takes an input exactly part.width() wide.
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto row = input.begin() + 4 * (y * whole.width() + part.left());
        partInput.insert(partInput.end(), row, row + 4 * part.width());
    }
    // The input shrinks to the part while the layer size stays that of the whole. The render call
    // also gets the whole's size and the part's corner, which place the part within it.
    params.inputWidth = part.width();
    params.inputHeight = part.height();
    const auto rendered = m_environment->render(m_plugin, params, part.size(), partInput, part.size(), QPoint(), {},
                                                whole, part.topLeft());
    QVERIFY2(rendered.errorsAndStatus().isEmpty(), qPrintable(rendered.errorsAndStatus().join(QLatin1Char('\n'))));

    double changed = 0.0;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        for (int x = shown.left(); x <= shown.right(); ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                // The same pixel has a different index in each result. For x = 150 in row 0 with
                // the part starting at 58, it is 4 * 150 = 600 in the whole and 4 * 92 = 368 in
                // the part.
                const float expected = all.pixels[size_t(4 * (y * whole.width() + x) + channel)];
                const float got =
                    rendered.pixels[size_t(4 * ((y - part.top()) * part.width() + x - part.left()) + channel)];
                // Keeps the largest change from the input, so that a plug-in that returned its
                // input untouched could not pass.
                changed = std::max(changed, double(std::abs(expected - input[size_t(4 * (y * whole.width() + x) + channel)])));
                if (!(std::abs(got - expected) <= 1e-5f * std::max(1.0f, std::abs(expected))))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) from the bottom left of the whole, channel %3: "
                                                    "%4, the whole gives %5")
                                         .arg(x).arg(y).arg(channel).arg(double(got)).arg(double(expected))));
            }
        }
    }
    // Clarity did change what is compared.
    QVERIFY2(changed > 0.01, qPrintable(QStringLiteral("at most %1 from the input").arg(changed)));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestClarity)
#include "tst_clarity.moc"
