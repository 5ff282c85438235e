/*
 * Renders a colour ramp through the levels plug-in and checks the pixels against the levels
 * formula written out on the CPU. Each data row pairs a stored value, which may be damaged, with
 * the complete value it must act as; the stored one goes to the plug-in and the meant one to the
 * formula. Another test compares the published histogram texture with one counted from the input
 * pixels. The tests share one environment and plug-in pointer, created before the first of them
 * and released after the last.
 */
#include "PluginUITextures.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "tests/plugins/HistogramReference.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QOpenGLTexture>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

// The levels plug-in as the program loads it, rendering a ramp on the real OpenCL device; the
// expected pixels come from the levels formula evaluated here.
class TestLevelsEffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rampFollowsTheFormula_data();
    void rampFollowsTheFormula();
    void publishedHistogramIsTheLayers();
    void watchModePassesThrough();
    void cleanupTestCase();

private:
    using Result = PluginTestEnvironment::Rendered;
    // The value is a plain QVariant, not a map, so a test can also store something of the wrong
    // type.
    Result render(const QVariant &levels, const std::vector<float> &input, QSize size,
                  const QString &watchProperty = QString());

    std::unique_ptr<PluginTestEnvironment> m_environment;
    EffectPluginInstance *m_plugin = nullptr;
};

namespace {

double levelsTestLinear(double display)
{
    return SrgbTransfer::decode(display);
}

// Finds the place of v between the two input points and applies the gamma. With black 0.2, white
// 0.6, gamma 2 and v 0.3 the place is 0.1 / 0.4 = 0.25 and the result 0.5. Nothing is clamped, so
// v above white gives more than 1. The gamma must not be 0.
double levelsTestLevel(double inBlack, double inWhite, double gamma, double v)
{
    double t = v - inBlack;
    // Equal points would divide by zero, so they act as a threshold: 1 above the point, 0 at or
    // below it.
    if (inWhite - inBlack != 0.0)
        t /= inWhite - inBlack;
    else
        t = t > 0.0 ? 1.0 : 0.0;
    // A negative place keeps its linear value, since pow of a negative base with a fractional
    // exponent is not a number.
    if (t > 0.0)
        t = std::pow(t, 1.0 / gamma);
    return t;
}

// The order matters: entry 0 is the whole picture and entry ch + 1 belongs to colour channel ch.
const char *const levelsTestGroups[4] = {"all", "red", "green", "blue"};

// Every key present: the neutral value with the given overrides ("key/group" -> value).
QVariantMap levelsTestValue(const QVariantMap &overrides)
{
    const QStringList keys{QStringLiteral("inputBlack"), QStringLiteral("inputWhite"), QStringLiteral("outputBlack"),
                           QStringLiteral("outputWhite"), QStringLiteral("outputGamma")};
    const double neutral[5] = {0.0, 1.0, 0.0, 1.0, 1.0};
    QVariantMap value{{QStringLiteral("channelView"), QStringLiteral("all")}};
    for (int k = 0; k < keys.size(); ++k) {
        QVariantMap groups;
        for (const char *group : levelsTestGroups) {
            // Gives paths such as inputBlack/red; an override whose path matches none of these is
            // silently left out.
            const QString path = keys[k] + QLatin1Char('/') + QLatin1String(group);
            groups.insert(QLatin1String(group), overrides.value(path, neutral[k]));
        }
        value.insert(keys[k], groups);
    }
    return value;
}

// A missing key or group reads as 0, even where the neutral number is 1, so pass a complete map
// from levelsTestValue.
double levelsTestNumber(const QVariantMap &value, const char *key, const char *group)
{
    return value.value(QLatin1String(key)).toMap().value(QLatin1String(group)).toDouble();
}

// Red rises, green at half of it, blue as a square: pixel 0 is black.
std::vector<float> levelsTestRamp(int width)
{
    std::vector<float> pixels;
    for (int i = 0; i < width; ++i) {
        // At width 256, pixel 51 has v = 0.2 and holds 0.2, 0.1, 0.04 and 1. The width must be at
        // least 2.
        const float v = float(i) / float(width - 1);
        pixels.insert(pixels.end(), {v, 0.5f * v, v * v, 1.0f});
    }
    return pixels;
}

} // namespace

void TestLevelsEffect::initTestCase()
{
    // The spy needs the type under this name to store the texture argument of textureChanged.
    qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>("std::shared_ptr<QOpenGLTexture>");
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(QStringLiteral("com.tallux.brelvo.effects.Levels"));
    QVERIFY(m_plugin);
}

void TestLevelsEffect::cleanupTestCase()
{
    m_environment.reset();
}

TestLevelsEffect::Result TestLevelsEffect::render(const QVariant &levels, const std::vector<float> &input, QSize size,
                                                  const QString &watchProperty)
{
    EffectRenderParams params;
    params.inputWidth = size.width();
    params.inputHeight = size.height();
    params.effect.effectId = QUuid::createUuid();
    params.effect.values.insert(QStringLiteral("levels"), levels);
    params.effect.watchProperty = watchProperty;

    return m_environment->render(m_plugin, params, size, input, size);
}

void TestLevelsEffect::rampFollowsTheFormula_data()
{
    QTest::addColumn<QVariant>("stored");
    // What the stored value means: every number present, in range.
    QTest::addColumn<QVariantMap>("meant");
    const QVariantMap neutral = levelsTestValue({});
    QTest::newRow("default") << QVariant(neutral) << neutral;
    const QVariantMap points = levelsTestValue({{QStringLiteral("inputBlack/all"), 0.1},
                                                {QStringLiteral("inputWhite/all"), 0.8},
                                                {QStringLiteral("outputBlack/all"), 0.05},
                                                {QStringLiteral("outputGamma/all"), 1.6}});
    QTest::newRow("whole picture") << QVariant(points) << points;
    const QVariantMap channels = levelsTestValue({{QStringLiteral("outputGamma/red"), 2.2},
                                                  {QStringLiteral("outputBlack/red"), 0.1},
                                                  {QStringLiteral("outputWhite/red"), 0.9},
                                                  {QStringLiteral("inputBlack/green"), 0.2},
                                                  {QStringLiteral("inputWhite/green"), 0.6},
                                                  {QStringLiteral("outputGamma/blue"), 0.5},
                                                  {QStringLiteral("outputWhite/blue"), 0.7}});
    QTest::newRow("per channel") << QVariant(channels) << channels;
    // Both red input points decode to about 0.214. Up to pixel 54 (0.212) red becomes the output
    // black, about 0.033, and from pixel 55 (0.216) it becomes 1.
    const QVariantMap threshold = levelsTestValue({{QStringLiteral("inputBlack/red"), 0.5},
                                                   {QStringLiteral("inputWhite/red"), 0.5},
                                                   {QStringLiteral("outputBlack/red"), 0.2}});
    QTest::newRow("equal points threshold") << QVariant(threshold) << threshold;
    // The formula divides by gamma, so 0 and -3 must both act as 0.01, which gives the exponent
    // 100.
    QTest::newRow("gamma 0 and negative")
        << QVariant(levelsTestValue({{QStringLiteral("outputGamma/all"), 0}, {QStringLiteral("outputGamma/red"), -3}}))
        << levelsTestValue({{QStringLiteral("outputGamma/all"), 0.01}, {QStringLiteral("outputGamma/red"), 0.01}});
    // Numbers that are too large must act as 1 here and values of a wrong type as the neutral
    // number, so the whole row means the neutral value.
    QTest::newRow("out of range and wrong types")
        << QVariant(levelsTestValue({{QStringLiteral("inputWhite/red"), 7},
                                     {QStringLiteral("inputBlack/green"), QStringLiteral("dark")},
                                     {QStringLiteral("outputGamma/blue"), QVariantList{1, 2}},
                                     {QStringLiteral("outputWhite/all"), 1e30}}))
        << levelsTestValue({});
    // The removed gamma and output white must count as 1 in each group, while the input white set
    // for blue still applies.
    QVariantMap missing = levelsTestValue({{QStringLiteral("inputWhite/blue"), 0.5}});
    missing.remove(QStringLiteral("outputGamma"));
    missing.remove(QStringLiteral("outputWhite"));
    QTest::newRow("missing keys") << QVariant(missing) << levelsTestValue({{QStringLiteral("inputWhite/blue"), 0.5}});
    QTest::newRow("not a map") << QVariant(QStringLiteral("levels")) << neutral;
}

void TestLevelsEffect::rampFollowsTheFormula()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariantMap, meant);
    const int width = 256;
    const std::vector<float> input = levelsTestRamp(width);
    const Result result = render(stored, input, QSize(width, 2));
    QCOMPARE(result.status.code, int(EffectRenderStatus::Rendered));
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));

    // Row 0 holds the whole picture, rows 1 to 3 the colours. The four points are decoded to
    // linear light; the gamma is a plain exponent and stays as it is.
    double settings[4][5];
    for (int g = 0; g < 4; ++g) {
        const char *group = levelsTestGroups[g];
        settings[g][0] = levelsTestLinear(levelsTestNumber(meant, "inputBlack", group));
        settings[g][1] = levelsTestLinear(levelsTestNumber(meant, "inputWhite", group));
        settings[g][2] = levelsTestLinear(levelsTestNumber(meant, "outputBlack", group));
        settings[g][3] = levelsTestLinear(levelsTestNumber(meant, "outputWhite", group));
        settings[g][4] = levelsTestNumber(meant, "outputGamma", group);
    }
    for (int x = 0; x < width; ++x) {
        const double *in = nullptr;
        double c[3] = {input[size_t(x) * 4], input[size_t(x) * 4 + 1], input[size_t(x) * 4 + 2]};
        const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        const double *all = settings[0];
        const double t = levelsTestLevel(all[0], all[1], all[4], y) * (all[3] - all[2]);
        // One factor for all three colours keeps their proportions: with gamma 2 and otherwise
        // neutral settings, y = 0.25 gives t = 0.5 and k = 2. For the black pixel 0, k = 1 avoids
        // 0 / 0.
        const double k = y != 0.0 ? t / y : 1.0;
        for (int ch = 0; ch < 3; ++ch) {
            in = settings[ch + 1];
            // The whole picture's output black is added after the scaling, and the sum is what the
            // channel's own levels start from.
            const double v = c[ch] * k + all[2];
            const double expected = levelsTestLevel(in[0], in[1], in[4], v) * (in[3] - in[2]) + in[2];
            const double actual = result.pixels[size_t(x) * 4 + size_t(ch)];
            // The allowance grows with the value because results can pass 1: in the per-channel
            // row green reaches about 1.64 at the last pixel.
            if (std::abs(actual - expected) > 1e-3 + 1e-3 * std::abs(expected))
                QFAIL(qPrintable(QStringLiteral("pixel %1 channel %2: %3, expected %4").arg(x).arg(ch).arg(actual).arg(expected)));
        }
        QCOMPARE(result.pixels[size_t(x) * 4 + 3], 1.0f);
    }
}

void TestLevelsEffect::publishedHistogramIsTheLayers()
{
    // Display values at bin centres, so that the device's and this test's transfer curves agree on
    // every bin; some pixels half transparent, some fully.
    const QSize size(61, 23);
    std::vector<float> pixels;
    for (int i = 0; i < size.width() * size.height(); ++i) {
        // The factors are odd, so each channel runs through all 256 bins within the first 256
        // pixels.
        const int bins[3] = {(i * 7) % 256, (i * 13 + 5) % 256, (i * 29 + 11) % 256};
        for (int bin : bins)
            pixels.push_back(float(levelsTestLinear((bin + 0.5) / 256.0)));
        // The test for 11 comes first: pixel 55 is fully transparent, pixel 5 half and pixel 1
        // opaque.
        pixels.push_back(i % 11 == 0 ? 0.0f : i % 5 == 0 ? 0.5f : 1.0f);
    }
    QSignalSpy published(static_cast<QObject *>(m_plugin->uiTextures()),
                         SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
    const Result result = render(QVariant(levelsTestValue({})), pixels, size);
    QVERIFY(result.errors.isEmpty());
    QCOMPARE(published.count(), 1);
    QCOMPARE(published.first().at(1).toString(), QStringLiteral("levels"));
    const auto texture = published.first().at(2).value<std::shared_ptr<QOpenGLTexture>>();
    const std::vector<float> shown = m_environment->readTexture(texture);
    const std::vector<float> expected =
        HistogramReference::published(HistogramReference::counts(pixels, size.width(), size.height(), 2, true));
    // The sizes are compared first, since the loop uses one index for both lists. Four values make
    // one bin, so index 6 is bin 1, channel 2.
    QCOMPARE(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (std::abs(shown[i] - expected[i]) > 1e-4)
            QFAIL(qPrintable(QStringLiteral("bin %1 channel %2: %3, expected %4")
                                 .arg(i / 4).arg(i % 4).arg(shown[i]).arg(expected[i])));
    }
}

// Asked to watch its own property, the plug-in must report Stop and publish no histogram, although
// the stored value is complete.
void TestLevelsEffect::watchModePassesThrough()
{
    QSignalSpy published(static_cast<QObject *>(m_plugin->uiTextures()),
                         SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
    const Result result = render(QVariant(levelsTestValue({})), levelsTestRamp(8), QSize(8, 2), QStringLiteral("levels"));
    QCOMPARE(result.status.code, int(EffectRenderStatus::Stop));
    QCOMPARE(published.count(), 0);
}

// QGuiApplication is needed for the OpenGL textures that the histogram test reads back.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestLevelsEffect)
#include "tst_levelseffect.moc"
