/*
 * Renders small synthetic images through the loaded key effect and holds the pixels against a
 * separate double-precision evaluation of the same maths. cdkTestFixture makes the input,
 * cdkValues turns a CdkSettings into the effect's parameter map, render runs the effect and
 * cdkReference computes what should come back. One environment and one plugin, set up in
 * initTestCase, serve each render call. For degenerate input the demand is finite output within
 * range, plus a fixed matte where the pixels decide it.
 */
#include "render/RenderContext.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QOpenGLTexture>
#include <QUuid>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

// The colour difference key as the program loads it, keying on the real OpenCL device; its
// mattes are checked against the key's formulas evaluated here.
class TestColorDifferenceKeyEffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryIsOffered();
    void matteFollowsTheFormula_data();
    void matteFollowsTheFormula();
    void automaticScreenColor_data();
    void automaticScreenColor();
    void degenerateInputsStayFinite_data();
    void degenerateInputsStayFinite();
    void cleanupTestCase();

private:
    using Result = PluginTestEnvironment::Rendered;
    Result render(const QVariantMap &values, const std::vector<float> &input, QSize size, qint32 renderFlags = 0);

    std::unique_ptr<PluginTestEnvironment> m_environment;
    // Qt Test runs no test function when initTestCase fails, so the tests use this pointer without
    // checking it again.
    EffectPluginInstance *m_plugin = nullptr;
    const QString m_id = QStringLiteral("com.tallux.brelvo.effects.ColorDifferenceKey");
};

namespace {

using CdkPixel = std::array<float, 4>;

// A foreground of several colours on the left, a screen of the key channel on the right with a
// little noise, a soft edge between them, and screen colour spilled onto the foreground near it.
std::vector<float> cdkTestFixture(QSize size, int keyChannel)
{
    std::vector<float> pixels;
    // At a width of 32 the edge starts at x = 13: t is 0 up to there, 0.5 at x = 16 and 1 from x =
    // 19 on. At a width of 1 the start is -3, so the only pixel has t = 0.5.
    const int edgeStart = size.width() / 2 - 3;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The lower bound keeps an image of one row from dividing by zero; fy is then 0.
            const float fy = float(y) / float(std::max(1, size.height() - 1));
            CdkPixel foreground = {0.75f - 0.4f * fy, 0.45f + 0.1f * fy, 0.35f + 0.3f * fy, 1.0f};
            if ((x + y) % 5 == 0)
                foreground = {0.8f, 0.15f, 0.1f, 1.0f};
            CdkPixel screen = {0.12f, 0.12f, 0.12f, 1.0f};
            // The key channel steps through 0.65 to 0.77 while the others stay at 0.12, so the
            // difference varies from 0.53 to 0.65 and the range has a spread to measure.
            screen[size_t(keyChannel)] = 0.65f + 0.03f * float((x * 7 + y * 3) % 5);
            const float t = std::min(1.0f, std::max(0.0f, float(x - edgeStart) / 6.0f));
            CdkPixel p;
            for (size_t c = 0; c < 4; ++c)
                p[c] = foreground[c] * (1.0f - t) + screen[c] * t;
            // Spill goes only on pure foreground close to the edge, x = 9 to 13 at width 32. It
            // can lift a slightly negative difference above zero, which lowers the bottom of the
            // range that cdkReference measures.
            if (t == 0.0f && x >= edgeStart - 4)
                p[size_t(keyChannel)] += 0.08f;
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    }
    return pixels;
}

// Percentages, except key, a channel index from red = 0 to blue = 2, and crush, whose reciprocal
// is the matte's exponent. matteFollowsTheFormula fills the struct by position, so the field order
// must match its initialiser list.
struct CdkSettings {
    int key = 1;
    float removal = 0.0f;
    float soften = 67.0f;
    float detail = 100.0f;
    float crush = 1.0f;
    float spill = 100.0f;
};

// Gives the key channel k and the other two. The order of o1 and o2 matters to the spill step of
// cdkReference, which treats them unequally. Any key but 0 and 2 counts as green.
void cdkChannels(int key, int &k, int &o1, int &o2)
{
    if (key == 0) {
        k = 0; o1 = 2; o2 = 1;
    } else if (key == 2) {
        k = 2; o1 = 0; o2 = 1;
    } else {
        k = 1; o1 = 0; o2 = 2;
    }
}

// The keyed image (or its matte) by the effect's formulas, in double precision.
std::vector<float> cdkReference(const std::vector<float> &input, const CdkSettings &s, bool matte)
{
    const size_t count = input.size() / 4;
    int k = 0, o1 = 0, o2 = 0;
    cdkChannels(s.key, k, o1, o2);
    std::vector<double> diff(count);
    double low = 2.0, top = -2.0, sum = 0.0, n = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const float *p = &input[i * 4];
        // Positive only where the key channel exceeds both others: keyed on green, a screen pixel
        // (0.12, 0.65, 0.12) gives 0.53 and the red (0.8, 0.15, 0.1) gives -0.65. Negative
        // differences stay out of the statistics.
        diff[i] = double(p[k] - std::max(p[o1], p[o2]));
        if (diff[i] >= 0.0) {
            low = std::min(low, diff[i]);
            top = std::max(top, diff[i]);
            sum += diff[i];
            n += 1.0;
        }
    }
    double high = 1.0;
    if (n > 0.0) {
        // detail moves the upper limit from the middle of the range at 0 to the mean at 100. With
        // low 0.1, top 0.7 and mean 0.6, a detail of 30 gives 0.4 + 0.3 * 0.2 = 0.46.
        const double mid = (low + top) / 2.0;
        high = mid + s.detail * 0.01 * (sum / n - mid);
    } else {
        // No pixel leans towards the key colour. With the range 0 to 1 each negative difference
        // ends as d = 0, so the matte is 1 throughout.
        low = 0.0;
    }
    const double r = 1.0 - s.removal * 0.01;
    const double soft = 1.0 - s.soften * 0.01;
    const double sr = soft * r;
    // Infinite when soften is 0 or removal is 100, but not used then: with soften 0 sr equals r,
    // so a chroma below r is also below sr, and with removal 100 r is 0 and no chroma lies below
    // it.
    const double ramp = 1.0 / ((1.0 - soft) * r);

    std::vector<float> out(input.size());
    for (size_t i = 0; i < count; ++i) {
        const float *p = &input[i * 4];
        double d = diff[i];
        const double chroma = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        // Below r the difference is scaled by a linear ramp, 0 at sr and 1 at r. Removal 40 and
        // soften 50 give r = 0.6 and sr = 0.3, so a chroma of 0.45 halves d. The limits low and
        // high were taken before this scaling, so a weakened screen pixel can drop under low and
        // be kept.
        if (chroma < r)
            d = chroma < sr ? 0.0 : d * (1.0 - std::abs((chroma - sr) * ramp - 1.0));
        // So narrow a range would make the division below blow up, so the matte becomes a plain
        // step at low.
        if (high - low <= 1e-6) {
            d = d >= low ? 1.0 : 0.0;
        } else {
            // Taken before d is zeroed, so that a rejected pixel stays at 0 and is not stretched
            // as if it lay in the range.
            const bool atLeastLow = d >= low;
            if (!atLeastLow)
                d = 0.0;
            if (d >= high)
                d = 1.0;
            else if (atLeastLow)
                d = (d - low) / (high - low);
        }
        // crush 2 takes the square root, so d = 0.25 becomes 0.5 and more is removed; crush 0.5
        // squares d and removes less.
        d = std::pow(std::min(1.0, std::max(0.0, d)), 1.0 / s.crush);
        const double m = 1.0 - d;
        float *o = &out[i * 4];
        if (matte) {
            o[0] = o[1] = o[2] = float(m);
            o[3] = 1.0f;
            continue;
        }
        double channels[3] = {p[0], p[1], p[2]};
        const double average = (p[o1] + p[o2]) / 2.0;
        // A key channel at or above the average of the other two is lowered to it, and o1 is
        // raised to it unless o2 is the smaller. Keyed on green, (0.2, 0.6, 0.4) has the average
        // 0.3 and becomes (0.3, 0.3, 0.4) at spill 100 or (0.26, 0.42, 0.4) at spill 60.
        if (p[k] >= average) {
            channels[k] = average;
            if (p[o2] >= p[o1])
                channels[o1] = average;
        }
        for (int c = 0; c < 3; ++c)
            o[c] = float(p[c] + s.spill * 0.01 * (channels[c] - p[c]));
        // The matte goes into alpha alone; the colour is not multiplied by it.
        o[3] = float(p[3] * m);
    }
    return out;
}

// The key colour is a separate argument and s.key is left out of the map, so a caller can ask for
// "auto" while the reference works with a fixed channel.
QVariantMap cdkValues(const CdkSettings &s, const QString &key, bool viewMatte)
{
    return {{QStringLiteral("keyColor"), key},
            {QStringLiteral("removal"), s.removal},
            {QStringLiteral("soften"), s.soften},
            {QStringLiteral("detail"), s.detail},
            {QStringLiteral("crush-transp"), s.crush},
            {QStringLiteral("viewMatte"), viewMatte},
            {QStringLiteral("spill-suppression-removal"), s.spill}};
}

} // namespace

void TestColorDifferenceKeyEffect::initTestCase()
{
    // Qt must know the type by this name before a queued signal can carry it, so the registration
    // comes before the environment exists.
    qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>("std::shared_ptr<QOpenGLTexture>");
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(m_id);
    QVERIFY(m_plugin);
}

void TestColorDifferenceKeyEffect::cleanupTestCase()
{
    m_environment.reset();
}

TestColorDifferenceKeyEffect::Result TestColorDifferenceKeyEffect::render(const QVariantMap &values,
                                                                          const std::vector<float> &input, QSize size,
                                                                          qint32 renderFlags)
{
    EffectRenderParams params;
    params.canvasWidth = params.inputWidth = params.layerWidth = size.width();
    params.canvasHeight = params.inputHeight = params.layerHeight = size.height();
    params.effect.effectId = QUuid::createUuid();
    params.effect.values = values;
    params.effect.renderFlags = renderFlags;

    return m_environment->render(m_plugin, params, size, input, size);
}

void TestColorDifferenceKeyEffect::libraryIsOffered()
{
    // A library the factory does not list gives an empty object here, and the IID comparison then
    // fails on an empty string.
    const QJsonObject library = EffectFactory::instance().pluginMetadata().value(
        QStringLiteral("libcolor-difference-key-plugin.so"));
    QCOMPARE(library.value(QStringLiteral("IID")).toString(), m_id);
    const QJsonObject metaData = library.value(QStringLiteral("MetaData")).toObject();
    QCOMPARE(metaData.value(QStringLiteral("layerTypesSupported")).toArray(), QJsonArray{QStringLiteral("Image")});
    QCOMPARE(metaData.value(QStringLiteral("uiKeyboardModifiers")).toArray(), QJsonArray{QStringLiteral("Alt")});
    QCOMPARE(metaData.value(QStringLiteral("ui")).toArray().size(), 9);
}

void TestColorDifferenceKeyEffect::matteFollowsTheFormula_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<float>("removal");
    QTest::addColumn<float>("soften");
    QTest::addColumn<float>("detail");
    QTest::addColumn<float>("crush");
    QTest::addColumn<float>("spill");
    QTest::addColumn<bool>("viewMatte");
    QTest::addColumn<int>("flags");
    QTest::newRow("defaults, green, result") << 1 << 0.0f << 67.0f << 100.0f << 1.0f << 100.0f << false << 0;
    QTest::newRow("defaults, green, matte") << 1 << 0.0f << 67.0f << 100.0f << 1.0f << 100.0f << true << 0;
    // Only the flag differs from the first row, yet the matte is expected. The value is that of
    // Qt::AltModifier, the modifier libraryIsOffered finds in the metadata.
    QTest::newRow("Alt shows the matte") << 1 << 0.0f << 67.0f << 100.0f << 1.0f << 100.0f << false << 0x08000000;
    QTest::newRow("removal, soften, detail, crush") << 1 << 40.0f << 50.0f << 30.0f << 2.0f << 60.0f << false << 0;
    QTest::newRow("crush below 1, no spill removal") << 1 << 10.0f << 0.0f << 0.0f << 0.5f << 0.0f << true << 0;
    QTest::newRow("blue screen") << 2 << 0.0f << 67.0f << 100.0f << 1.0f << 100.0f << false << 0;
    QTest::newRow("red screen, full removal") << 0 << 100.0f << 67.0f << 100.0f << 1.0f << 100.0f << true << 0;
}

void TestColorDifferenceKeyEffect::matteFollowsTheFormula()
{
    QFETCH(int, key);
    QFETCH(float, removal);
    QFETCH(float, soften);
    QFETCH(float, detail);
    QFETCH(float, crush);
    QFETCH(float, spill);
    QFETCH(bool, viewMatte);
    QFETCH(int, flags);
    const CdkSettings settings{key, removal, soften, detail, crush, spill};
    const QString names[3] = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
    const QSize size(32, 12);
    const std::vector<float> input = cdkTestFixture(size, key);
    const Result result = render(cdkValues(settings, names[key], viewMatte), input, size, flags);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    const bool matteShown = viewMatte || flags != 0;
    QCOMPARE(result.status.code, int(matteShown ? EffectRenderStatus::RenderedAndStop : EffectRenderStatus::Rendered));

    const std::vector<float> expected = cdkReference(input, settings, matteShown);
    // The spill colour passes through a half-float image.
    const double tolerance = 2e-3;
    int removed = 0;
    int kept = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(double(result.pixels[i]) - double(expected[i])) > tolerance)
            QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                 .arg(int(i / 4) % size.width()).arg(int(i / 4) / size.width()).arg(i % 4)
                                 .arg(result.pixels[i]).arg(expected[i])));
        // Counted on alpha alone. The exact comparison with 1 in the next check works because a
        // pixel below low has d = 0 without rounding.
        if (i % 4 == 3 && expected[i] < 0.5f)
            ++removed;
        if (i % 4 == 3 && expected[i] == 1.0f)
            ++kept;
    }
    // The fixture is no trivial case: part of it is mostly removed, part kept whole.
    if (!matteShown)
        QVERIFY(removed > 0 && kept > 0);
}

void TestColorDifferenceKeyEffect::automaticScreenColor_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("green") << 1;
    QTest::newRow("blue") << 2;
    QTest::newRow("red") << 0;
}

void TestColorDifferenceKeyEffect::automaticScreenColor()
{
    QFETCH(int, key);
    const QSize size(32, 12);
    const std::vector<float> input = cdkTestFixture(size, key);
    // The effect is told only "auto" and has to arrive at the channel the fixture was built with,
    // while the reference below is given that channel outright.
    const Result result = render(cdkValues(CdkSettings{}, QStringLiteral("auto"), true), input, size);
    QVERIFY(result.errors.isEmpty());
    CdkSettings settings;
    settings.key = key;
    const std::vector<float> expected = cdkReference(input, settings, true);
    for (size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(result.pixels[i] - expected[i]) < 2e-3, qPrintable(QString::number(i)));
}

void TestColorDifferenceKeyEffect::degenerateInputsStayFinite_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVariantMap>("values");
    // Selects the pixels: 0 leaves the fixture as it is, 1 clears colour and alpha to zero, 2
    // paints red and 3 paints one even green.
    QTest::addColumn<int>("fill");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("1x1") << QSize(1, 1) << cdkValues(CdkSettings{}, QStringLiteral("auto"), false) << 0;
    QTest::newRow("one row") << QSize(9, 1) << cdkValues(CdkSettings{}, QStringLiteral("green"), false) << 0;
    QTest::newRow("fully transparent") << QSize(8, 4) << cdkValues(CdkSettings{}, QStringLiteral("auto"), false) << 1;
    // Red everywhere: no pixel carries green above the others, so the statistics are empty.
    QTest::newRow("no key colour present") << QSize(8, 4) << cdkValues(CdkSettings{}, QStringLiteral("green"), true)
                                           << 2;
    // Uniform screen: the smallest and the mean difference coincide.
    CdkSettings noChromaRamp;
    // With the default removal the formulas would keep this screen: its chroma of 0.7 is under r =
    // 1, so d falls from 0.7 to about 0.39, below low. Removal 100 switches the ramp off, d equals
    // low and the step removes it.
    noChromaRamp.removal = 100.0f;
    QTest::newRow("uniform screen") << QSize(8, 4) << cdkValues(noChromaRamp, QStringLiteral("green"), true) << 3;
    // Wrong types, a NaN and a huge negative number go in together; the result need only be finite
    // and in range.
    QTest::newRow("zero crush, full soften, from a file")
        << QSize(8, 4)
        << QVariantMap{{QStringLiteral("keyColor"), 7},
                       {QStringLiteral("crush-transp"), 0},
                       {QStringLiteral("soften"), 100},
                       {QStringLiteral("removal"), QStringLiteral("lots")},
                       {QStringLiteral("detail"), double(nan)},
                       {QStringLiteral("spill-suppression-removal"), -1e30}}
        << 0;
    QTest::newRow("nothing set") << QSize(8, 4) << QVariantMap() << 0;
}

void TestColorDifferenceKeyEffect::degenerateInputsStayFinite()
{
    QFETCH(QSize, size);
    QFETCH(QVariantMap, values);
    QFETCH(int, fill);
    std::vector<float> input = cdkTestFixture(size, 1);
    for (size_t i = 0; i < input.size(); i += 4) {
        if (fill == 1)
            std::fill(input.begin() + long(i), input.begin() + long(i) + 4, 0.0f);
        else if (fill == 2)
            input[i] = 0.9f, input[i + 1] = 0.2f, input[i + 2] = 0.1f, input[i + 3] = 1.0f;
        else if (fill == 3)
            input[i] = 0.1f, input[i + 1] = 0.8f, input[i + 2] = 0.1f, input[i + 3] = 1.0f;
    }
    const Result result = render(values, input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));
    for (size_t i = 0; i < result.pixels.size(); ++i)
        QVERIFY2(result.pixels[i] >= -1e-6f && result.pixels[i] <= 1.0f + 1e-3f,
                 qPrintable(QStringLiteral("pixel %1, channel %2: %3").arg(i / 4).arg(i % 4).arg(double(result.pixels[i]))));
    if (fill == 2) {
        // Nothing to remove: the matte keeps everything.
        for (size_t i = 0; i < result.pixels.size(); ++i)
            QVERIFY2(std::abs(result.pixels[i] - 1.0f) < 1e-6f,
                     qPrintable(QStringLiteral("pixel %1, channel %2: %3").arg(i / 4).arg(i % 4).arg(double(result.pixels[i]))));
    }
    // Only the first channel of each pixel is read, since the matte view has an alpha of 1 even
    // where everything is removed.
    if (fill == 3) {
        // Every pixel is the screen: all of it goes.
        for (size_t i = 0; i < result.pixels.size(); i += 4)
            QVERIFY2(result.pixels[i] < 1e-6f,
                     qPrintable(QStringLiteral("pixel %1: %2").arg(i / 4).arg(double(result.pixels[i]))));
    }
}

// The Q_OBJECT class is defined in a source file, so its moc file is included after it; without
// that the meta-object would be missing at link time.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestColorDifferenceKeyEffect)
#include "tst_colordifferencekeyeffect.moc"
