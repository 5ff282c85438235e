/*
 * Renders small synthetic pictures through the chroma key plug-in and compares the pixels with a
 * CPU evaluation of the same formulas. chromaTestFixture() paints the input,
 * chromaTestPlainValues() gives settings that the tests alter, render() hands both to the shared
 * PluginTestEnvironment, and chromaTestMatte() and chromaTestDespill() predict the outcome. Images
 * hold linear values while the formulas work on display-encoded ones, so colours are converted on
 * the way in and out. Where no formula is evaluated, a test compares two renders or checks limits.
 * initTestCase() has to succeed first, since it provides the plug-in and the contexts.
 */
#include "PluginUIAPI.h"
#include "PluginUITextures.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "render/RenderContext.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "tests/plugins/ChromaKeyReference.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLTexture>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

// The chroma key as the program loads it, keying a synthetic green screen on the real OpenCL
// device. Mattes and despilled colours are checked against the key's formulas evaluated here in
// plain C++.
class TestChromaKeyEffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryIsOffered();
    void controlsFollowTheTab_data();
    void controlsFollowTheTab();
    void matteFollowsTheFormula_data();
    void matteFollowsTheFormula();
    void automaticKeyColorFindsTheScreen_data();
    void automaticKeyColorFindsTheScreen();
    void spillSuppressionFollowsTheFormula_data();
    void spillSuppressionFollowsTheFormula();
    void adaptiveColorFollowsUnevenLight();
    void lightWrapBrightensTheEdges();
    void recoverColorSpreadsTheForeground();
    void colorRangePreview();
    void colorMatchTowardsTheBackdrop();
    void watchModePassesThrough();
    void degenerateInputsStayFinite_data();
    void degenerateInputsStayFinite();
    void cleanupTestCase();

private:
    using Result = PluginTestEnvironment::Rendered;
    // Each call gets a new effect id unless one is passed. Only a test that must recognise its own
    // effect in a signal, as colorRangePreview() does, needs to pass one.
    Result render(const QVariantMap &values, const std::vector<float> &input, QSize size,
                  const std::vector<float> &backdrop = {}, const QString &watch = QString(),
                  QUuid id = QUuid::createUuid());

    // m_plugin is set up on this environment's render context, so nothing may be rendered once
    // cleanupTestCase() has reset it.
    std::unique_ptr<PluginTestEnvironment> m_environment;
    EffectPluginInstance *m_plugin = nullptr;
    const QString m_id = QStringLiteral("com.tallux.brelvo.effects.ChromaKey");
};

namespace {

using Rgb = std::array<double, 3>;

double chromaTestEncode(double x)
{
    // Linear to display value through the plug-in framework's own curve, so that a mismatch in a
    // test points at the keying and not at different curve constants.
    return SrgbTransfer::encode(x);
}

double chromaTestDecode(double x)
{
    // The way back, needed to paint the screen from its display colour and to compare despilled
    // colours with the linear values in an image.
    return SrgbTransfer::decode(x);
}

Rgb chromaTestEncodeRgb(const float *p)
{
    // Only the three colour floats are encoded; the alpha that follows them stays as it is.
    return {chromaTestEncode(p[0]), chromaTestEncode(p[1]), chromaTestEncode(p[2])};
}

// One minus the blue excess after turning the colour so that hue offset a becomes blue.
double chromaTestRawMatte(const Rgb &x, double a, double f, double hueRange)
{
    // The offset a is in turns and f scales the chroma. A green key has a = 1/3 - 2/3 = -1/3, so
    // with f = 1 u is -0.5 and v about -0.866. Pure green then gives a raw matte of about -0.32 at
    // hueRange 0.5, which is why the caller rescales from the key's own value.
    const double u = f * std::cos(2.0 * M_PI * a);
    const double v = f * std::sin(2.0 * M_PI * a);
    return ChromaKeyReference::rawMatte(x.data(), u, v, hueRange);
}

// The settings that the matte formula takes. Colours are display values from 0 to 1, and the
// initial numbers match the fallbacks in chromaTestKeyFrom().
struct ChromaTestKey {
    Rgb key{0.0, 0.0, 0.0};
    Rgb white{1.0, 1.0, 1.0};
    double sensitivity = 1.0;
    double hueRange = 0.5;
    // A fraction, not a percentage: 0 leaves the key hue alone and 1 moves it all the way to the
    // nearest of red, green and blue.
    double shift = 0.0;
    // With clipBackground below clipForeground, a matte up to the first becomes 0 and one from the
    // second upwards becomes 1.
    double clipBackground = 0.0;
    double clipForeground = 1.0;
    double gamma = 1.0;
};

// The matte of one pixel after clipping and gamma.
double chromaTestMatte(const float *pixel, const ChromaTestKey &k)
{
    // These weights only serve to keep brightness constant under the white point. They differ from
    // the ones inside rawMatte(), and using one set for both would move the expected values.
    const double lw[3] = {0.33, 0.56, 0.11};
    // The key is divided by the white point and then scaled back to its own luma, so the white
    // point changes its hue but not its brightness. The key must have colour: black makes lb 0,
    // and a grey has saturation 0, which is a divisor further down.
    Rgb b = {k.key[0] / k.white[0], k.key[1] / k.white[1], k.key[2] / k.white[2]};
    const double lb = lw[0] * b[0] + lw[1] * b[1] + lw[2] * b[2];
    const double lk = lw[0] * k.key[0] + lw[1] * k.key[1] + lw[2] * k.key[2];
    for (double &c : b)
        c *= lk / lb;
    const Rgb hsl = ChromaKeyReference::hsl(b);
    // Picks the nearest primary hue. A hue of 0.95 goes to red as 1 and not as 0, because blending
    // towards 0 would run back through the whole circle.
    const double primary = hsl[0] > 5.0 / 6.0 ? 1.0 : hsl[0] < 1.0 / 6.0 ? 0.0 : hsl[0] < 0.5 ? 1.0 / 3.0 : 2.0 / 3.0;
    // The screen colour has a hue of about 0.350, so a shift of 0.4 gives 0.6 * 0.350 + 0.4 *
    // 0.333, about 0.343.
    const double hue = (1.0 - k.shift) * hsl[0] + k.shift * primary;
    // The key colour's own raw matte is the level that counts as fully removed. Sensitivity is
    // left out here and enters only through saturation below, so a value of 1.6 strengthens the
    // pixel's chroma against an unchanged level and weaker screen colours reach it too.
    const double clip = chromaTestRawMatte(b, hue - 2.0 / 3.0, 1.0 / hsl[1], k.hueRange);
    const double saturation = hsl[1] / k.sensitivity;

    // Alpha acts only as a gate: a fully transparent pixel gets matte 0, and any other starts from
    // 1 whatever its alpha is.
    double m = pixel[3] > 0.0f ? 1.0 : 0.0;
    Rgb x = chromaTestEncodeRgb(pixel);
    // The pixel needs the same white balance as the key, with its luma restored, because clip was
    // worked out from the balanced key. A black pixel would give 0 / 0, so callers must pass
    // pixels with some light in them.
    const double l0 = lw[0] * x[0] + lw[1] * x[1] + lw[2] * x[2];
    for (int c = 0; c < 3; ++c)
        x[size_t(c)] /= k.white[size_t(c)];
    const double l1 = lw[0] * x[0] + lw[1] * x[1] + lw[2] * x[2];
    for (double &c : x)
        c *= l0 / l1;
    const double t = chromaTestRawMatte(x, hue - 2.0 / 3.0, 1.0 / saturation, k.hueRange);
    // Stretches clip..1 to 0..1: with clip = -0.2 and t = 0.4 the matte is 0.6 / 1.2 = 0.5. When
    // clip is practically 1 there is no range to divide by, and the matte becomes a step.
    m *= 1.0 - clip <= 1e-6 ? (t >= clip ? 1.0 : 0.0) : std::min(1.0, std::max(0.0, (t - clip) / (1.0 - clip)));

    const double span = k.clipForeground - k.clipBackground;
    // Equal clip points also give a step in place of a division by zero. With both at 0.4, a matte
    // of 0.4 becomes 0 and 0.41 becomes 1.
    double v = span <= 1e-6 ? (m > k.clipBackground ? 1.0 : 0.0)
                            : std::min(1.0, std::max(0.0, (m - k.clipBackground) / span));
    // A gamma of 2 lifts 0.25 to 0.5, while 0 and 1 stay put. Gamma has to be above 0.
    return std::pow(v, 1.0 / k.gamma);
}

// Spill removal of one display-encoded colour towards a replacement colour, by the formula.
Rgb chromaTestDespill(const Rgb &p, const Rgb &replacement, const Rgb &key, double shift, double offset, double rho,
                      double brightness, double amount)
{
    // Index 0 is luma, and 1 and 2 are the blue and red differences. Spill is removed in the plane
    // of the last two, so hue can be turned there without touching brightness.
    const auto yuv = [](const Rgb &c) {
        return Rgb{0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2], -0.14713 * c[0] - 0.28886 * c[1] + 0.436 * c[2],
                   0.615 * c[0] - 0.51499 * c[1] - 0.10001 * c[2]};
    };
    const auto rgb = [](const Rgb &q) {
        // Added replacement chroma can leave the range that yuv() gives for colours within 0..1,
        // so it is limited to that range before the way back.
        const double u = std::min(0.436, std::max(-0.436, q[1]));
        const double v = std::min(0.615, std::max(-0.615, q[2]));
        return Rgb{q[0] + 1.13983 * v, q[0] - 0.39465 * u - 0.58060 * v, q[0] + 2.03211 * u};
    };
    const auto direction = [](double u, double v) {
        const double length = std::sqrt(u * u + v * v);
        // A vector shorter than 0.01 is returned as it is: a nearly grey colour has no meaningful
        // direction, and grey itself would divide by 0.
        return u * u + v * v < 0.0001 ? std::array<double, 2>{u, v} : std::array<double, 2>{u / length, v / length};
    };
    Rgb c;
    // The removal works on a colour limited to 0..1, but the final blend starts from p as it was
    // passed.
    for (int i = 0; i < 3; ++i)
        c[size_t(i)] = std::min(1.0, std::max(0.0, p[size_t(i)]));
    const double l0 = 0.33 * c[0] + 0.56 * c[1] + 0.11 * c[2];
    Rgb rq = yuv(replacement), pq = yuv(c), kq = yuv(key);
    // A shift of 1 is a quarter turn of the key's chroma, so 0.2 turns it by 18 degrees.
    const double alpha = shift * M_PI * 0.5;
    const double ku = kq[1] * std::cos(alpha) + kq[2] * std::sin(alpha);
    const double kv = -kq[1] * std::sin(alpha) + kq[2] * std::cos(alpha);
    kq[1] = ku;
    kq[2] = kv;
    // The offset moves the neutral point along the key's hue. The same vector is added to pixel,
    // key and replacement, and taken off the pixel again after the removal. It is worked out
    // before the loop because the loop changes kq itself.
    const double du = kq[1] * offset * 0.95, dv = kq[2] * offset * 0.95;
    for (Rgb *q : {&pq, &kq, &rq}) {
        (*q)[1] += du;
        (*q)[2] += dv;
    }
    const auto n = direction(kq[1], kq[2]);
    const auto np = direction(pq[1], pq[2]);
    const double cosine = n[0] * np[0] + n[1] * np[1];
    // Turns the removal axis by a share of the angle between pixel and key. The cosine is limited
    // to 0..1, so colours more than 90 degrees away count as 90.
    double angle = std::min(M_PI, std::max(-M_PI, std::acos(std::min(1.0, std::max(0.0, cosine))) * rho));
    // Chooses the side so that a positive rho turns the axis away from the pixel and a negative
    // one towards it. For a pixel 40 degrees from the key, rho 0.25 puts the axis 50 degrees from
    // the pixel, and rho -0.5 puts it 20 degrees away. Less or more chroma is then taken out.
    if (n[1] * pq[1] - n[0] * pq[2] < 0.0)
        angle = -angle;
    const double nu = n[0] * std::cos(angle) - n[1] * std::sin(angle);
    const double nv = n[0] * std::sin(angle) + n[1] * std::cos(angle);
    // The part of the pixel's chroma that lies along the axis. It is 0 for colours pointing away
    // from the axis, which therefore pass unchanged.
    const double s = std::min(1.0, std::max(0.0, pq[1] * nu + pq[2] * nv));
    const Rgb original = pq;
    // A negative rho can turn the axis so far that it meets colours opposite the key, and the
    // cosine test keeps those out.
    if (s > 0.0 && !(rho < 0.0 && cosine < 0.0)) {
        pq[1] -= nu * s;
        pq[2] -= nv * s;
        double length = std::sqrt(kq[1] * kq[1] + kq[2] * kq[2]);
        // A key without chroma removes nothing meaningful, and 1 keeps the divisions below
        // defined.
        if (length == 0.0)
            length = 1.0;
        // Replacement chroma goes in at the rate s / length, which reaches the full amount when
        // the pixel carries as much key chroma as the key itself.
        pq[1] += rq[1] * s / length;
        pq[2] += rq[2] * s / length;
        const double change = std::hypot(original[1] - pq[1], original[2] - pq[2]) / length;
        // The weight is 1 up to luma 0.75 and falls to 0 at luma 1, smoothed by a cosine: at 0.875
        // it is 0.5 before and after smoothing. Very bright pixels thus keep their luma.
        double weight = std::min(1.0, std::max(0.0, 1.0 - (pq[0] - 0.75) * 4.0));
        weight = (std::cos(weight * M_PI) * -0.5 + 0.5) * brightness;
        // Luma moves by the difference between key and replacement, in proportion to how far the
        // chroma was moved.
        pq[0] -= (kq[0] - rq[0]) * change * weight;
    }
    pq[1] -= du;
    pq[2] -= dv;
    Rgb out = rgb(pq);
    // The reference has the new chroma with the old luma. Scaling by l0 / lr therefore makes up
    // for the brightness lost through the chroma change, yet keeps the deliberate luma step made
    // above. With lr at 0 there is nothing to scale by.
    const Rgb reference = rgb({original[0], pq[1], pq[2]});
    const double lr = 0.33 * reference[0] + 0.56 * reference[1] + 0.11 * reference[2];
    if (lr != 0.0) {
        for (double &v : out)
            v *= l0 / lr;
    }
    // An amount of 0.8 keeps a fifth of the original colour, and 0 returns p itself.
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = p[size_t(i)] + (out[size_t(i)] - p[size_t(i)]) * amount;
    return out;
}

// The screen's display colour (0..255) and its linear value.
const int chromaTestScreen[3] = {60, 178, 72};

// A foreground on the left (skin, a blue stripe, neutral greys, a bright patch), a green screen
// on the right with a little noise, a soft edge between them, and screen colour spilled onto the
// foreground near the edge. Linear sRGB, opaque.
std::vector<float> chromaTestFixture(QSize size, bool noisyScreen = true)
{
    std::vector<float> pixels;
    // At a width of 40 the edge starts at column 16 and is 8 wide, so t is 0 up to column 16 and 1
    // from column 24 on.
    const int edgeStart = size.width() * 2 / 5;
    // Pictures narrower than 5 pixels would otherwise have an edge width of 0, which is a divisor
    // below.
    const int edgeWidth = std::max(1, size.width() / 5);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            std::array<double, 3> foreground = {0.55, 0.28, 0.18};
            // The rows repeat in fours: skin, blue, greys, bright. Tests that pick rows or skip
            // the greys rely on this order.
            if (y % 4 == 1)
                foreground = {0.08, 0.12, 0.45};
            if (y % 4 == 2) {
                // Gives 0.1, 0.3, 0.5 and 0.7 across. None of them is black, as chromaTestMatte()
                // requires.
                const double grey = 0.1 + 0.2 * double(x % 4);
                foreground = {grey, grey, grey};
            }
            if (y % 4 == 3)
                foreground = {0.85, 0.8, 0.75};
            // Noise of -2 to 2 display steps, worked out from the position so that every run
            // paints the same picture.
            const int noise = noisyScreen ? ((x * 7 + y * 13) % 5) - 2 : 0;
            std::array<double, 3> screen;
            for (int c = 0; c < 3; ++c)
                screen[size_t(c)] = chromaTestDecode((chromaTestScreen[c] + noise) / 255.0);
            const double t = std::min(1.0, std::max(0.0, double(x - edgeStart) / double(edgeWidth)));
            for (int c = 0; c < 3; ++c) {
                // Foreground and screen are mixed in linear light, after the screen colour has
                // been decoded.
                double v = foreground[size_t(c)] * (1.0 - t) + screen[size_t(c)] * t;
                // Adds green to the last foreground columns, 13 to 16 at a width of 40. The grey
                // rows are left out because spillSuppressionFollowsTheFormula() needs them
                // neutral.
                if (c == 1 && t == 0.0 && x >= edgeStart - 3 && y % 4 != 2)
                    v += 0.07;
                pixels.push_back(float(v));
            }
            pixels.push_back(1.0f);
        }
    }
    return pixels;
}

// A colour in the form the settings use: a map of channels from 0 to 255, here with full alpha.
QVariantMap chromaTestColor(int r, int g, int b)
{
    return {{QStringLiteral("r"), r}, {QStringLiteral("g"), g}, {QStringLiteral("b"), b}, {QStringLiteral("a"), 255}};
}

// Manual key on the screen colour with every finishing stage off.
QVariantMap chromaTestPlainValues()
{
    // Settings that are not listed, such as gamma and the clip points, take their defaults both in
    // the plug-in and in chromaTestKeyFrom().
    return {{QStringLiteral("section"), QStringLiteral("basic")},
            {QStringLiteral("method"), QStringLiteral("Manual")},
            {QStringLiteral("keyColor"), chromaTestColor(chromaTestScreen[0], chromaTestScreen[1], chromaTestScreen[2])},
            {QStringLiteral("adaptiveColor"), false},
            {QStringLiteral("colorMatchBackgroundEnable"), false},
            {QStringLiteral("lightWrapEnable"), false},
            {QStringLiteral("spillSuppressionEnable"), false},
            {QStringLiteral("viewMode"), QStringLiteral("result")}};
}

ChromaTestKey chromaTestKeyFrom(const QVariantMap &values)
{
    ChromaTestKey key;
    const QVariantMap color = values.value(QStringLiteral("keyColor")).toMap();
    key.key = {color.value(QStringLiteral("r")).toDouble() / 255.0, color.value(QStringLiteral("g")).toDouble() / 255.0,
               color.value(QStringLiteral("b")).toDouble() / 255.0};
    if (values.contains(QStringLiteral("whitePoint"))) {
        const QVariantMap white = values.value(QStringLiteral("whitePoint")).toMap();
        // A white point channel of 0 is raised to 0.001, because the formula divides by it.
        Rgb w = {std::max(0.001, white.value(QStringLiteral("r")).toDouble() / 255.0),
                 std::max(0.001, white.value(QStringLiteral("g")).toDouble() / 255.0),
                 std::max(0.001, white.value(QStringLiteral("b")).toDouble() / 255.0)};
        // Scaled so that the largest channel is 1: (250, 240, 255) becomes about (0.980, 0.941,
        // 1).
        const double largest = std::max({w[0], w[1], w[2]});
        for (double &c : w)
            c /= largest;
        key.white = w;
    }
    // The fallback applies only to a missing setting. A given value is not limited here, so a row
    // with values out of range has to supply the limited ones as its reference.
    const auto number = [&values](const char *name, double fallback) {
        return values.value(QString::fromLatin1(name), fallback).toDouble();
    };
    key.sensitivity = number("keySensitivity", 1.0);
    key.hueRange = number("hueRange", 0.5);
    key.shift = number("shiftToPrimary", 0.0) * 0.01;
    key.clipBackground = number("clipBackground", 0.0);
    key.clipForeground = number("clipForeground", 1.0);
    key.gamma = number("gamma", 1.0);
    return key;
}

// Records what updateUI() asks for. Calls keep their order and their repeats, so a test can find a
// control that is reported twice, left out or misplaced.
class ChromaTestUI : public PluginUIAPI
{
public:
    void setVisible(QString propertyName, bool visible) override { calls.append({propertyName, visible}); }
    void setValue(QString propertyName, QVariant) override { values.append(propertyName); }

    QList<QPair<QString, bool>> calls;
    QStringList values;
};

} // namespace

void TestChromaKeyEffect::initTestCase()
{
    // QSignalSpy can only store the texture argument of textureChanged once its type is
    // registered, under the spelling used in the SIGNAL strings.
    qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>("std::shared_ptr<QOpenGLTexture>");
    m_environment = std::make_unique<PluginTestEnvironment>();
    // Checked before loading, because loadPlugin() hands the render context to the plug-in.
    QVERIFY(m_environment->isReady());
    m_plugin = m_environment->loadPlugin(m_id);
    QVERIFY(m_plugin);
}

void TestChromaKeyEffect::cleanupTestCase()
{
    // Only the environment is released; m_plugin is a plain pointer obtained through EffectFactory
    // and is not deleted here.
    m_environment.reset();
}

TestChromaKeyEffect::Result TestChromaKeyEffect::render(const QVariantMap &values, const std::vector<float> &input,
                                                        QSize size, const std::vector<float> &backdrop,
                                                        const QString &watch, QUuid id)
{
    // The layer fills the canvas, so layer and backdrop pixels coincide.
    EffectRenderParams params;
    params.canvasWidth = params.inputWidth = params.layerWidth = size.width();
    params.canvasHeight = params.inputHeight = params.layerHeight = size.height();
    params.effect.effectId = id;
    params.effect.values = values;
    // An empty name renders normally. The name of a colour property makes the key stop before
    // drawing, which watchModePassesThrough() checks.
    params.effect.watchProperty = watch;

    return m_environment->render(m_plugin, params, size, input, size, QPoint(), backdrop);
}

void TestChromaKeyEffect::libraryIsOffered()
{
    const QJsonObject library =
        EffectFactory::instance().pluginMetadata().value(QStringLiteral("libchroma-key-plugin.so"));
    QCOMPARE(library.value(QStringLiteral("IID")).toString(), m_id);
    const QJsonObject metaData = library.value(QStringLiteral("MetaData")).toObject();
    QCOMPARE(metaData.value(QStringLiteral("layerTypesSupported")).toArray(), QJsonArray{QStringLiteral("Image")});
    // The tab selector named section plus the 38 controls that controlsFollowTheTab() counts.
    QCOMPARE(metaData.value(QStringLiteral("ui")).toArray().size(), 39);
}

void TestChromaKeyEffect::controlsFollowTheTab_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QStringList>("shown");
    const QStringList basic = {QStringLiteral("method"), QStringLiteral("adaptiveColor"),
                               QStringLiteral("colorMatchBackground-section-header"),
                               QStringLiteral("colorMatchBackgroundEnable"), QStringLiteral("colorMatchBackgroundStrength"),
                               QStringLiteral("lightWrap-section-header"), QStringLiteral("lightWrapEnable"),
                               QStringLiteral("lightWrapSize"), QStringLiteral("lightWrapOpacity"),
                               QStringLiteral("lightWrapBlend")};
    QStringList manual = basic;
    // The key colour belongs right after the method. Its position matters because the lists are
    // compared in order.
    manual.insert(1, QStringLiteral("keyColor"));
    const QStringList spill = {QStringLiteral("spillSuppressionEnable"), QStringLiteral("spillSuppressionAmount"),
                               QStringLiteral("despillArea-section-header"), QStringLiteral("despillAreaShow"),
                               QStringLiteral("spillSuppressionHueRange"), QStringLiteral("spillSuppressionHueShift"),
                               QStringLiteral("spillSuppressionHueOffset"), QStringLiteral("spillReplacement-section-header"),
                               QStringLiteral("spillReplacementType")};
    // All three settings are given in every combination, although the replacement type matters
    // only on the spill tab, so the basic rows leave it empty.
    const auto values = [](const QString &section, const QString &method, const QString &type) {
        return QVariantMap{{QStringLiteral("section"), section},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("spillReplacementType"), type}};
    };
    QTest::newRow("basic, automatic") << values(QStringLiteral("basic"), QStringLiteral("autoMid"), QString()) << basic;
    QTest::newRow("basic, auto high") << values(QStringLiteral("basic"), QStringLiteral("autoHigh"), QString()) << basic;
    QTest::newRow("basic, manual") << values(QStringLiteral("basic"), QStringLiteral("Manual"), QString()) << manual;
    // The method is matched with its case: manual in small letters is treated like an automatic
    // method and shows no key colour.
    QTest::newRow("manual in lower case is no method")
        << values(QStringLiteral("basic"), QStringLiteral("manual"), QString()) << basic;
    // Background and colour each bring one control of their own, and both share the brightness
    // control after it.
    QTest::newRow("spill, background")
        << values(QStringLiteral("spill-suppression"), QStringLiteral("Manual"), QStringLiteral("background"))
        << (QStringList(spill) << QStringLiteral("spillReplacementBlurBackground")
                               << QStringLiteral("spillReplacementBrightness"));
    QTest::newRow("spill, colour")
        << values(QStringLiteral("spill-suppression"), QStringLiteral("Manual"), QStringLiteral("color"))
        << (QStringList(spill) << QStringLiteral("spillReplacementColor")
                               << QStringLiteral("spillReplacementBrightness"));
    QTest::newRow("refine key")
        << values(QStringLiteral("refine-key"), QStringLiteral("Manual"), QStringLiteral("color"))
        << QStringList{QStringLiteral("viewMode"), QStringLiteral("keyColorSelection-section-header"),
                       QStringLiteral("color-range-selection-view"), QStringLiteral("keySensitivity"),
                       QStringLiteral("hueRange"), QStringLiteral("shiftToPrimary"), QStringLiteral("whitePoint"),
                       QStringLiteral("matteAdjustments-section-header"), QStringLiteral("gamma"),
                       QStringLiteral("clipBackground"), QStringLiteral("clipForeground"),
                       QStringLiteral("edgeColor-section-header"), QStringLiteral("subtract"), QStringLiteral("recover"),
                       QStringLiteral("edgeSmoothing")};
    // Without a section no tab is chosen, so every control is hidden. All 38 visibility calls are
    // still expected.
    QTest::newRow("no section") << QVariantMap{{QStringLiteral("method"), QStringLiteral("Manual")}} << QStringList();
}

void TestChromaKeyEffect::controlsFollowTheTab()
{
    QFETCH(QVariantMap, values);
    QFETCH(QStringList, shown);
    ChromaTestUI ui;
    EffectParams params;
    params.values = values;
    m_plugin->updateUI(params, &ui);
    // Updating the controls may only show or hide them and must not write a value back.
    QVERIFY(ui.values.isEmpty());
    // Every control of the three tabs once, in the metadata's order.
    QCOMPARE(ui.calls.size(), 38);
    QStringList visible;
    QStringList order;
    for (const auto &call : ui.calls) {
        order.append(call.first);
        if (call.second)
            visible.append(call.first);
    }
    QCOMPARE(visible, shown);
    const QJsonArray properties = EffectFactory::instance()
                                      .pluginMetadata()
                                      .value(QStringLiteral("libchroma-key-plugin.so"))
                                      .value(QStringLiteral("MetaData")).toObject()
                                      .value(QStringLiteral("ui")).toArray();
    QStringList metadataOrder;
    for (const QJsonValue &property : properties)
        metadataOrder.append(property.toObject().value(QStringLiteral("name")).toString());
    // The tab selector gets no visibility call, so it is taken out before the orders are compared.
    metadataOrder.removeOne(QStringLiteral("section"));
    QCOMPARE(order, metadataOrder);
}

void TestChromaKeyEffect::matteFollowsTheFormula_data()
{
    QTest::addColumn<QVariantMap>("values");
    // Says what the pixels should be: 0 for the three-level status, 1 for the matte as grey, 2 for
    // the picture with the matte in its alpha.
    QTest::addColumn<int>("view");
    // The values the formula is evaluated with, when they differ from those rendered.
    QTest::addColumn<QVariantMap>("reference");
    const QVariantMap plain = chromaTestPlainValues();
    QVariantMap matte = plain;
    matte.insert(QStringLiteral("section"), QStringLiteral("refine-key"));
    matte.insert(QStringLiteral("viewMode"), QStringLiteral("matte"));
    // Moves every matte setting in ChromaTestKey other than the key colour off its default, so
    // that each term of the formula has an effect on the result.
    QVariantMap tuned = matte;
    tuned.insert(QStringLiteral("keySensitivity"), 1.6);
    tuned.insert(QStringLiteral("hueRange"), 0.3);
    tuned.insert(QStringLiteral("shiftToPrimary"), 40);
    tuned.insert(QStringLiteral("whitePoint"), chromaTestColor(250, 240, 255));
    tuned.insert(QStringLiteral("clipBackground"), 0.2);
    tuned.insert(QStringLiteral("clipForeground"), 0.8);
    tuned.insert(QStringLiteral("gamma"), 2.0);
    // The same settings on the basic tab: they still act although their controls are hidden there,
    // and only the view changes.
    QVariantMap tunedResult = tuned;
    tunedResult.insert(QStringLiteral("section"), QStringLiteral("basic"));
    QVariantMap status = tuned;
    status.insert(QStringLiteral("viewMode"), QStringLiteral("status"));
    // Takes the step branch, where the clip points leave no span to divide by.
    QVariantMap equalClips = matte;
    equalClips.insert(QStringLiteral("clipBackground"), 0.4);
    equalClips.insert(QStringLiteral("clipForeground"), 0.4);
    // The matte view asked for on the basic tab shows the result.
    QVariantMap matteOnBasic = plain;
    matteOnBasic.insert(QStringLiteral("viewMode"), QStringLiteral("matte"));

    // Values beyond their controls' ranges are limited to them; missing ones are the defaults.
    QVariantMap outOfRange = tuned;
    outOfRange.insert(QStringLiteral("keySensitivity"), 40);
    outOfRange.insert(QStringLiteral("gamma"), -2);
    outOfRange.insert(QStringLiteral("clipForeground"), 3);
    outOfRange.remove(QStringLiteral("hueRange"));
    // A sensitivity of 40 has to act as 5, a gamma of -2 as 0.01, a clipForeground of 3 as 1, and
    // the missing hueRange as 0.5.
    QVariantMap limited = tuned;
    limited.insert(QStringLiteral("keySensitivity"), 5.0);
    limited.insert(QStringLiteral("gamma"), 0.01);
    limited.insert(QStringLiteral("clipForeground"), 1.0);
    limited.insert(QStringLiteral("hueRange"), 0.5);

    QTest::newRow("matte view") << matte << 1 << matte;
    QTest::newRow("tuned matte view") << tuned << 1 << tuned;
    QTest::newRow("tuned result") << tunedResult << 2 << tunedResult;
    QTest::newRow("status view") << status << 0 << status;
    QTest::newRow("equal clip points") << equalClips << 1 << equalClips;
    QTest::newRow("matte asked for on the basic tab") << matteOnBasic << 2 << matteOnBasic;
    QTest::newRow("values out of range") << outOfRange << 1 << limited;
}

void TestChromaKeyEffect::matteFollowsTheFormula()
{
    QFETCH(QVariantMap, values);
    QFETCH(int, view);
    QFETCH(QVariantMap, reference);
    // Three repeats of the four row kinds, with the soft edge between columns 16 and 24.
    const QSize size(40, 12);
    const std::vector<float> input = chromaTestFixture(size);
    const Result result = render(values, input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    // The two views that show a matte end the rendering with RenderedAndStop, while the keyed
    // result reports Rendered.
    QCOMPARE(result.status.code, int(view == 2 ? EffectRenderStatus::Rendered : EffectRenderStatus::RenderedAndStop));

    const ChromaTestKey key = chromaTestKeyFrom(reference);
    const double tolerance = 3e-3;
    int inFront = 0;
    int offScreen = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const size_t i = (size_t(y) * size_t(size.width()) + size_t(x)) * 4;
            const double m = chromaTestMatte(&input[i], key);
            // Counted only in columns 0 to 9 and, for the screen, 31 to 39, well away from the
            // soft edge.
            if (x < size.width() / 4 && m > 0.99)
                ++inFront;
            if (x > size.width() * 3 / 4 && m < 0.01)
                ++offScreen;
            std::array<double, 4> expected = {m, m, m, 1.0};
            if (view == 0) {
                // Status shows black for removed, white for kept and mid grey for everything in
                // between.
                const double level = m <= 0.0 ? 0.0 : m >= 1.0 ? 1.0 : 0.5;
                expected = {level, level, level, 1.0};
                // Values within the tolerance of 0 or 1 may land on either level.
                if (m < tolerance || m > 1.0 - tolerance)
                    continue;
            } else if (view == 2) {
                // With the finishing stages off the key leaves the colour alone and only
                // multiplies the alpha by the matte.
                expected = {input[i], input[i + 1], input[i + 2], input[i + 3] * m};
            }
            for (size_t c = 0; c < 4; ++c) {
                if (std::abs(result.pixels[i + c] - expected[c]) > tolerance)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                         .arg(x).arg(y).arg(c).arg(result.pixels[i + c]).arg(expected[c])));
            }
        }
    }
    // The fixture is keyed as meant: the foreground stays and the screen goes.
    if (key.clipForeground > key.clipBackground && key.gamma >= 1.0) {
        // At 40 x 12 this asks for more than 90 of the 120 pixels in front, and the next line for
        // more than 96 of the 108 on the screen.
        QVERIFY(inFront > size.width() / 4 * size.height() * 3 / 4);
        QVERIFY(offScreen > size.width() / 5 * size.height());
    }
}

void TestChromaKeyEffect::automaticKeyColorFindsTheScreen_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("auto high") << QStringLiteral("autoHigh");
    QTest::newRow("auto mid") << QStringLiteral("autoMid");
}

void TestChromaKeyEffect::automaticKeyColorFindsTheScreen()
{
    // The key found is not written anywhere, but subtracting it from partly transparent edge
    // pixels reveals it: with subtract u the colour becomes (1 - u) c + u (c - k (1 - m)) / m, which
    // solves for k wherever 0 < m < 1.
    QFETCH(QString, method);
    const QSize size(48, 24);
    const std::vector<float> input = chromaTestFixture(size, true);
    QVariantMap values = chromaTestPlainValues();
    values.insert(QStringLiteral("method"), method);
    const double u = 0.1;
    values.insert(QStringLiteral("subtract"), u * 100.0);
    const Result result = render(values, input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));

    Rgb found = {0.0, 0.0, 0.0};
    int samples = 0;
    for (size_t i = 0; i < input.size(); i += 4) {
        const double m = result.pixels[i + 3];
        // Near 0 or 1 the divisions by m and 1 - m would magnify small errors. A channel at 0 may
        // have been cut off there, and then it no longer tells what was subtracted.
        if (m < 0.2 || m > 0.8 || result.pixels[i] <= 0.0f || result.pixels[i + 1] <= 0.0f || result.pixels[i + 2] <= 0.0f)
            continue;
        for (size_t c = 0; c < 3; ++c) {
            // Undoes the blend and then the subtraction. With c = 0.4, k = 0.5 and m = 0.5 the
            // subtracted colour is 0.3 and the output 0.39; from that y = (0.39 - 0.36) / 0.1 =
            // 0.3 and k = (0.4 - 0.15) / 0.5 = 0.5.
            const double y = (result.pixels[i + c] - (1.0 - u) * input[i + c]) / u;
            found[c] += (input[i + c] - y * m) / (1.0 - m);
        }
        ++samples;
    }
    // Guards the division below, and without samples the test would prove nothing.
    QVERIFY(samples > 0);
    for (double &c : found)
        c /= samples;
    double distance = 0.0;
    // The key comes back as a display value, so it is measured against the screen's display
    // colour.
    for (size_t c = 0; c < 3; ++c)
        distance += std::pow(found[c] - chromaTestScreen[c] / 255.0, 2);
    distance = std::sqrt(distance);
    // The limits are about 8 and 20 display steps; autoMid is allowed to land farther from the
    // painted colour.
    const double limit = method == QLatin1String("autoHigh") ? 0.03 : 0.08;
    QVERIFY2(distance < limit, qPrintable(QStringLiteral("key found %1 %2 %3 from %4 pixels")
                                              .arg(found[0] * 255).arg(found[1] * 255).arg(found[2] * 255).arg(samples)));
    // And it keys: the screen goes, the foreground stays.
    const size_t row = size_t(size.height() / 2) * size_t(size.width());
    // The second column from the right is pure screen, and the second from the left is skin,
    // because the middle row, 12, is a skin row.
    QVERIFY(result.pixels[(row + size_t(size.width() - 2)) * 4 + 3] < 0.05f);
    QVERIFY(result.pixels[(row + 1) * 4 + 3] > 0.95f);
}

void TestChromaKeyEffect::spillSuppressionFollowsTheFormula_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("amount");
    // All five numbers are percentages as the controls give them. A brightness of 100 means no
    // luma change, so this row tests the chroma part alone.
    QTest::newRow("defaults") << 0.0 << 0.0 << 0.0 << 100.0 << 100.0;
    QTest::newRow("range, shift, offset, luminance") << 50.0 << 20.0 << 10.0 << 40.0 << 80.0;
    // Takes the other branch of rho, with the shift turned the opposite way.
    QTest::newRow("negative range") << -60.0 << -10.0 << 0.0 << 0.0 << 100.0;
}

void TestChromaKeyEffect::spillSuppressionFollowsTheFormula()
{
    QFETCH(double, range);
    QFETCH(double, shift);
    QFETCH(double, offset);
    QFETCH(double, brightness);
    QFETCH(double, amount);
    QVariantMap values = chromaTestPlainValues();
    values.insert(QStringLiteral("spillSuppressionEnable"), true);
    values.insert(QStringLiteral("spillReplacementType"), QStringLiteral("color"));
    // The same colour appears again as the reference's replacement below, and the two have to be
    // changed together.
    values.insert(QStringLiteral("spillReplacementColor"), chromaTestColor(140, 120, 110));
    values.insert(QStringLiteral("spillSuppressionHueRange"), range);
    values.insert(QStringLiteral("spillSuppressionHueShift"), shift);
    values.insert(QStringLiteral("spillSuppressionHueOffset"), offset);
    values.insert(QStringLiteral("spillReplacementBrightness"), brightness);
    values.insert(QStringLiteral("spillSuppressionAmount"), amount);
    const QSize size(40, 12);
    const std::vector<float> input = chromaTestFixture(size);
    const Result result = render(values, input, size);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));

    const ChromaTestKey key = chromaTestKeyFrom(values);
    const Rgb replacement = {140 / 255.0, 120 / 255.0, 110 / 255.0};
    const double r = range * 0.01;
    // A range of 50 gives 0.25, and -60 gives 1 - 1 / 0.416, about -1.40. At -100 the divisor is
    // still 0.02, so it does not reach 0.
    const double rho = r >= 0.0 ? 0.5 * r : 1.0 - 1.0 / (0.99 * r + 1.01);
    int spillReduced = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const size_t i = (size_t(y) * size_t(size.width()) + size_t(x)) * 4;
            // Brightness is turned round for the reference: a setting of 40 becomes a luma weight
            // of 0.6, and 100 becomes 0. The other percentages become plain fractions.
            const Rgb encoded = chromaTestDespill(chromaTestEncodeRgb(&input[i]), replacement, key.key, shift * 0.01,
                                                  offset * 0.01, rho, 1.0 - brightness * 0.01, amount * 0.01);
            for (size_t c = 0; c < 3; ++c) {
                // The removal works on display values, while the rendered image holds linear ones.
                const double expected = chromaTestDecode(encoded[c]);
                if (std::abs(result.pixels[i + c] - expected) > 2e-3)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                         .arg(x).arg(y).arg(c).arg(result.pixels[i + c]).arg(expected)));
            }
            // Spill suppression changes colour only, so the alpha has to remain the plain matte.
            QVERIFY(std::abs(result.pixels[i + 3] - chromaTestMatte(&input[i], key)) < 3e-3);

            // An exact comparison is enough, because the fixture writes the same value to all
            // three channels where no screen is mixed in.
            const bool grey = input[i] == input[i + 1] && input[i + 1] == input[i + 2];
            // An offset moves the neutral point, after which greys do carry chroma towards the key
            // and may change.
            if (grey && offset == 0.0) {
                // Neutral greys carry no chroma towards the key and keep their colour.
                for (size_t c = 0; c < 3; ++c)
                    QVERIFY2(std::abs(result.pixels[i + c] - input[i + c]) < 1e-3, qPrintable(QString::number(x)));
            } else if (x < size.width() * 2 / 5 && x >= size.width() * 2 / 5 - 3 && range == 0.0) {
                // Green's lead over the larger of the other channels. It can be negative, as on
                // skin, so only its drop is judged, in the three columns before the edge where the
                // fixture adds green.
                const double before = input[i + 1] - std::max(input[i], input[i + 2]);
                const double after = result.pixels[i + 1] - std::max(result.pixels[i], result.pixels[i + 2]);
                if (after < before - 0.02)
                    ++spillReduced;
            }
        }
    }
    // Only the row with range 0 has to show a visible reduction; another range changes which
    // colours are taken out.
    if (range == 0.0 && amount > 0.0)
        QVERIFY(spillReduced > 0);
}

void TestChromaKeyEffect::adaptiveColorFollowsUnevenLight()
{
    // A screen lit unevenly, bright at one end and dark at the other, keyed with its mid colour:
    // the single key leaves the dark part partly opaque; the adaptive key follows the light where
    // the screen is clean and carries the nearest clean colour into the rest.
    const QSize size(48, 32);
    std::vector<float> input = chromaTestFixture(size, false);
    // Column 28 is the first with pure screen: the edge starts at column 19 and is 9 wide.
    const int screenStart = size.width() * 3 / 5;
    for (int y = 0; y < size.height(); ++y) {
        // Runs from 1.5 in the first row to 0.5 in the last and scales the linear values, so the
        // key colour matches only around the middle.
        const float light = 1.5f - float(y) / float(size.height() - 1);
        for (int x = screenStart; x < size.width(); ++x) {
            float *p = &input[(size_t(y) * size_t(size.width()) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] *= light;
        }
    }
    QVariantMap values = chromaTestPlainValues();
    values.insert(QStringLiteral("section"), QStringLiteral("refine-key"));
    values.insert(QStringLiteral("viewMode"), QStringLiteral("matte"));
    const auto screenMatte = [&](const Result &result) {
        float highest = 0.0f;
        for (int y = 0; y < size.height(); ++y) {
            // Starts four columns into the screen, so that the soft edge cannot supply the highest
            // value. In the matte view the red channel is the matte.
            for (int x = screenStart + 4; x < size.width(); ++x)
                highest = std::max(highest, result.pixels[(size_t(y) * size_t(size.width()) + size_t(x)) * 4]);
        }
        return highest;
    };
    const Result single = render(values, input, size);
    values.insert(QStringLiteral("adaptiveColor"), true);
    const Result adaptive = render(values, input, size);
    QVERIFY2(adaptive.errors.isEmpty(), qPrintable(adaptive.errors.join(QLatin1Char('\n'))));
    // Unless the single key visibly fails on the dark part, the comparison that follows would say
    // nothing about the adaptive one.
    QVERIFY2(screenMatte(single) > 0.2f, qPrintable(QString::number(screenMatte(single))));
    QVERIFY2(screenMatte(adaptive) < 0.5f * screenMatte(single),
             qPrintable(QStringLiteral("%1 against %2").arg(screenMatte(adaptive)).arg(screenMatte(single))));
    // The foreground stays.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 4; ++x)
            QVERIFY(adaptive.pixels[(size_t(y) * size_t(size.width()) + size_t(x)) * 4] > 0.95f);
    }
}

void TestChromaKeyEffect::lightWrapBrightensTheEdges()
{
    const QSize size(64, 16);
    const std::vector<float> input = chromaTestFixture(size);
    const std::vector<float> backdrop(input.size(), 0.9f);
    QVariantMap values = chromaTestPlainValues();
    // Rendered with the same backdrop, so that light wrap is the only difference between the two
    // pictures.
    const Result plain = render(values, input, size, backdrop);
    values.insert(QStringLiteral("lightWrapEnable"), true);
    values.insert(QStringLiteral("lightWrapBlend"), QStringLiteral("add"));
    values.insert(QStringLiteral("lightWrapSize"), 10);
    values.insert(QStringLiteral("lightWrapOpacity"), 100);
    const Result wrapped = render(values, input, size, backdrop);
    QVERIFY2(wrapped.errors.isEmpty(), qPrintable(wrapped.errors.join(QLatin1Char('\n'))));
    // Column 25 of 64, where the fixture's edge begins; everything to the left of it is pure
    // foreground.
    const int edge = size.width() * 2 / 5;
    for (int y = 0; y < size.height(); ++y) {
        const size_t row = size_t(y) * size_t(size.width());
        // Far inside the foreground the backdrop's light does not reach.
        for (int x = 0; x < 4; ++x) {
            // QCOMPARE allows floats only a tiny relative difference, so practically no light may
            // arrive here.
            for (size_t c = 0; c < 4; ++c)
                QCOMPARE(wrapped.pixels[(row + size_t(x)) * 4 + c], plain.pixels[(row + size_t(x)) * 4 + c]);
        }
        // Next to the edge it adds light, and the alpha stays.
        const size_t near = (row + size_t(edge - 1)) * 4;
        QVERIFY(wrapped.pixels[near + 1] > plain.pixels[near + 1] + 0.01f);
        QCOMPARE(wrapped.pixels[near + 3], plain.pixels[near + 3]);
        // Removed pixels take no light.
        for (int x = edge; x < size.width(); ++x) {
            const size_t i = (row + size_t(x)) * 4;
            // Pixels that are partly kept may take light. Only a matte of exactly 0 demands an
            // unchanged pixel.
            if (plain.pixels[i + 3] == 0.0f) {
                for (size_t c = 0; c < 4; ++c)
                    QCOMPARE(wrapped.pixels[i + c], plain.pixels[i + c]);
            }
        }
    }
}

void TestChromaKeyEffect::recoverColorSpreadsTheForeground()
{
    // One foreground colour fading into the screen over a wide edge: the keyed edge pixels still
    // carry screen colour, which recovering replaces by the colour of the more opaque pixels inside.
    const QSize size(48, 8);
    const std::array<float, 3> skin = {0.55f, 0.28f, 0.18f};
    std::vector<float> input;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The fade covers twelve columns: t is 0 up to column 16, 0.5 at 22 and 1 from 28 on.
            // There is no noise, so distances to the skin colour are easy to compare.
            const float t = std::min(1.0f, std::max(0.0f, float(x - 16) / 12.0f));
            for (int c = 0; c < 3; ++c)
                input.push_back(skin[size_t(c)] * (1.0f - t)
                                + float(chromaTestDecode(chromaTestScreen[c] / 255.0)) * t);
            input.push_back(1.0f);
        }
    }
    QVariantMap values = chromaTestPlainValues();
    const Result plain = render(values, input, size);
    values.insert(QStringLiteral("recover"), 3.0);
    const Result recovered = render(values, input, size);
    QVERIFY2(recovered.errors.isEmpty(), qPrintable(recovered.errors.join(QLatin1Char('\n'))));
    const auto distance = [&skin](const float *p) {
        return std::sqrt(std::pow(p[0] - skin[0], 2.0f) + std::pow(p[1] - skin[1], 2.0f) + std::pow(p[2] - skin[2], 2.0f));
    };
    int edgePixels = 0;
    int closer = 0;
    for (size_t i = 0; i < input.size(); i += 4) {
        // Recovering may change colour only, never the matte.
        QCOMPARE(recovered.pixels[i + 3], plain.pixels[i + 3]);
        // Nearly opaque pixels already have the right colour and nearly removed ones hardly count,
        // so only the part between is judged.
        if (plain.pixels[i + 3] > 0.05f && plain.pixels[i + 3] < 0.95f) {
            ++edgePixels;
            // The margin keeps rounding differences from counting as an improvement.
            if (distance(&recovered.pixels[i]) < distance(&plain.pixels[i]) - 0.01f)
                ++closer;
        }
    }
    // Without any edge pixels the next check would pass as 0 of 0.
    QVERIFY(edgePixels > 0);
    QVERIFY2(closer == edgePixels, qPrintable(QStringLiteral("%1 of %2").arg(closer).arg(edgePixels)));
}

void TestChromaKeyEffect::colorRangePreview()
{
    // Passed to render() so that the signal can be traced to this effect.
    const QUuid id = QUuid::createUuid();
    // The spy has to be in place before rendering, since it records only what is emitted after its
    // creation.
    QSignalSpy published(static_cast<QObject *>(m_plugin->uiTextures()),
                         SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
    QVariantMap values = chromaTestPlainValues();
    values.insert(QStringLiteral("section"), QStringLiteral("refine-key"));
    // Differs from the painted screen on purpose: the preview has to follow the key colour set
    // here, not the picture.
    values.insert(QStringLiteral("keyColor"), chromaTestColor(40, 200, 50));
    values.insert(QStringLiteral("viewMode"), QStringLiteral("status"));
    const QSize size(8, 4);
    const Result result = render(values, chromaTestFixture(size), size, {}, QString(), id);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QCOMPARE(result.status.code, int(EffectRenderStatus::RenderedAndStop));
    QCOMPARE(published.count(), 1);
    QCOMPARE(published.first().at(0).value<QUuid>(), id);
    QCOMPARE(published.first().at(1).toString(), QStringLiteral("color-range-selection-view"));
    const auto texture = published.first().at(2).value<std::shared_ptr<QOpenGLTexture>>();
    QVERIFY(texture);
    QCOMPARE(texture->width(), 300);
    QCOMPARE(texture->height(), 100);

    // The environment's constructor made its context current on this thread, so the texture can be
    // read without further preparation.
    auto *gl = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_3_3_Core>();
    QVERIFY(gl);
    gl->initializeOpenGLFunctions();
    // Filled with -1 so that a texel that was not written fails the checks for values near 1. The
    // size matches the 300 x 100 texels just confirmed, because the download takes the whole
    // level.
    std::vector<float> texels(300 * 100 * 4, -1.0f);
    texture->bind();
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    texture->release();
    QVERIFY(PluginTestEnvironment::allFinite(texels));
    // Hue runs along x with the key's hue in the middle, and lightness along y starting from 0.
    const auto alpha = [&texels](int x, int y) { return texels[(size_t(y) * 300 + size_t(x)) * 4 + 3]; };
    // The key hue in the middle at mid lightness is removed; hues a third of the circle away stay.
    QVERIFY2(alpha(150, 50) < 0.01f, qPrintable(QString::number(alpha(150, 50))));
    QVERIFY(alpha(0, 50) > 0.99f);
    QVERIFY(alpha(299, 50) > 0.99f);
    // Lightness 0 is black, which no key of saturation removes.
    QVERIFY(alpha(150, 0) > 0.99f);

    // Other tabs render no preview.
    values.insert(QStringLiteral("section"), QStringLiteral("basic"));
    // Rendered without the earlier id, so it counts as another effect. The count of 1 shows that
    // nothing was published for this one either.
    render(values, chromaTestFixture(size), size);
    QCOMPARE(published.count(), 1);
}

void TestChromaKeyEffect::colorMatchTowardsTheBackdrop()
{
    // A foreground with no key colour in it (a black key keys nothing), graded towards a backdrop.
    const QSize size(24, 16);
    std::vector<float> foreground;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const float u = float(x) / float(size.width() - 1);
            const float v = float(y) / float(size.height() - 1);
            // Red follows u, green the square of v and blue both, so the channels vary
            // independently of one another across the picture.
            foreground.insert(foreground.end(), {0.05f + 0.8f * u, 0.05f + 0.7f * v * v, 0.1f + 0.7f * (1.0f - u) * v, 1.0f});
        }
    }
    QVariantMap values = chromaTestPlainValues();
    values.insert(QStringLiteral("keyColor"), chromaTestColor(0, 0, 0));
    values.insert(QStringLiteral("colorMatchBackgroundEnable"), true);
    values.insert(QStringLiteral("colorMatchBackgroundStrength"), 100);

    // The same picture beneath: the colour map is the identity.
    const Result same = render(values, foreground, size, foreground);
    QVERIFY2(same.errors.isEmpty(), qPrintable(same.errors.join(QLatin1Char('\n'))));
    // Covers all four channels, so it also shows that the black key left the alpha at 1.
    for (size_t i = 0; i < foreground.size(); ++i)
        QVERIFY2(std::abs(same.pixels[i] - foreground[i]) < 3e-3,
                 qPrintable(QStringLiteral("%1: %2, expected %3").arg(i).arg(same.pixels[i]).arg(foreground[i])));

    // A warmer backdrop pulls the foreground's colours towards it; at strength 0 nothing changes.
    std::vector<float> warm = foreground;
    for (size_t i = 0; i < warm.size(); i += 4) {
        // A red of 0.5 becomes 0.75, and high values stop at 1. Blue drops to 0.6 of itself while
        // green stays.
        warm[i] = std::min(1.0f, warm[i] * 1.4f + 0.05f);
        warm[i + 2] *= 0.6f;
    }
    const Result graded = render(values, foreground, size, warm);
    QVERIFY(graded.errors.isEmpty());
    QVERIFY(PluginTestEnvironment::allFinite(graded.pixels));
    double redShift = 0.0, blueShift = 0.0;
    for (size_t i = 0; i < foreground.size(); i += 4) {
        // Summed over the picture, because single pixels may move either way; only the overall
        // direction is checked.
        redShift += graded.pixels[i] - foreground[i];
        blueShift += graded.pixels[i + 2] - foreground[i + 2];
        QCOMPARE(graded.pixels[i + 3], 1.0f);
    }
    QVERIFY2(redShift > 0.0 && blueShift < 0.0, qPrintable(QStringLiteral("%1 %2").arg(redShift).arg(blueShift)));
    values.insert(QStringLiteral("colorMatchBackgroundStrength"), 0);
    const Result off = render(values, foreground, size, warm);
    // The limit here is 1e-6 against 3e-3 for the identity map, so at strength 0 the input has to
    // come through practically untouched.
    for (size_t i = 0; i < foreground.size(); ++i)
        QVERIFY2(std::abs(off.pixels[i] - foreground[i]) < 1e-6f,
                 qPrintable(QStringLiteral("pixel %1, channel %2: %3, expected %4")
                                .arg(i / 4)
                                .arg(i % 4)
                                .arg(double(off.pixels[i]))
                                .arg(double(foreground[i]))));
}

void TestChromaKeyEffect::watchModePassesThrough()
{
    QSignalSpy published(static_cast<QObject *>(m_plugin->uiTextures()),
                         SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
    QVariantMap values = chromaTestPlainValues();
    // The tab that normally publishes the colour range preview, so the count of 0 at the end shows
    // that watching suppresses it.
    values.insert(QStringLiteral("section"), QStringLiteral("refine-key"));
    for (const QString &watch : {QStringLiteral("keyColor"), QStringLiteral("whitePoint"),
                                 QStringLiteral("spillReplacementColor")}) {
        const Result result = render(values, chromaTestFixture(QSize(8, 4)), QSize(8, 4), {}, watch);
        // Stopping is the expected outcome and not an error, hence the empty message and error
        // list.
        QCOMPARE(result.status.code, int(EffectRenderStatus::Stop));
        QVERIFY(result.status.message.isEmpty());
        QVERIFY(result.errors.isEmpty());
        // The output image starts out as zeros, so finding only zeros means that the key wrote
        // nothing visible to it.
        QVERIFY(std::all_of(result.pixels.begin(), result.pixels.end(), [](float v) { return v == 0.0f; }));
    }
    QCOMPARE(published.count(), 0);
}

void TestChromaKeyEffect::degenerateInputsStayFinite_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("transparent");
    // Every stage on, with a backdrop.
    QVariantMap all = chromaTestPlainValues();
    all.insert(QStringLiteral("method"), QStringLiteral("autoLow"));
    all.insert(QStringLiteral("adaptiveColor"), true);
    all.insert(QStringLiteral("colorMatchBackgroundEnable"), true);
    all.insert(QStringLiteral("colorMatchBackgroundStrength"), 100);
    all.insert(QStringLiteral("lightWrapEnable"), true);
    all.insert(QStringLiteral("lightWrapBlend"), QStringLiteral("softLight"));
    all.insert(QStringLiteral("spillSuppressionEnable"), true);
    all.insert(QStringLiteral("spillReplacementType"), QStringLiteral("background"));
    all.insert(QStringLiteral("recover"), 2.0);
    all.insert(QStringLiteral("edgeSmoothing"), 3.0);
    all.insert(QStringLiteral("subtract"), 100);
    // Mixes limits, equal clip points, NaN, infinity and strings where a number or a colour
    // belongs. None of these may reach the pixels as something that is not finite.
    QVariantMap extreme = all;
    extreme.insert(QStringLiteral("keySensitivity"), 0);
    extreme.insert(QStringLiteral("gamma"), 0);
    extreme.insert(QStringLiteral("clipBackground"), 0.5);
    extreme.insert(QStringLiteral("clipForeground"), 0.5);
    extreme.insert(QStringLiteral("hueRange"), std::numeric_limits<double>::quiet_NaN());
    extreme.insert(QStringLiteral("lightWrapSize"), std::numeric_limits<double>::infinity());
    extreme.insert(QStringLiteral("spillSuppressionHueRange"), -100);
    extreme.insert(QStringLiteral("spillReplacementBlurBackground"), QStringLiteral("wide"));
    extreme.insert(QStringLiteral("whitePoint"), chromaTestColor(0, 0, 0));
    extreme.insert(QStringLiteral("spillReplacementColor"), QStringLiteral("not a colour"));
    // Shows the despill area while the key colour equals the painted screen, so the distance to
    // the key gets close to 0.
    QVariantMap despillMap = all;
    despillMap.insert(QStringLiteral("section"), QStringLiteral("spill-suppression"));
    despillMap.insert(QStringLiteral("despillAreaShow"), true);
    despillMap.insert(QStringLiteral("method"), QStringLiteral("Manual"));

    QTest::newRow("1x1") << QSize(1, 1) << all << false;
    QTest::newRow("one row") << QSize(7, 1) << all << false;
    // One column wide, with the extreme settings as well. The fixture then has no screen at all,
    // because column 0 is still foreground.
    QTest::newRow("one column") << QSize(1, 7) << extreme << false;
    QTest::newRow("4x4: no pyramid") << QSize(4, 4) << all << false;
    QTest::newRow("5x5: one level") << QSize(5, 5) << all << false;
    QTest::newRow("fully transparent") << QSize(16, 8) << all << true;
    QTest::newRow("extreme values from a file") << QSize(16, 8) << extreme << false;
    QTest::newRow("despill area map on the key colour") << QSize(16, 8) << despillMap << false;
    // An empty map leaves every setting to its default.
    QTest::newRow("nothing set") << QSize(16, 8) << QVariantMap() << false;
}

void TestChromaKeyEffect::degenerateInputsStayFinite()
{
    QFETCH(QSize, size);
    QFETCH(QVariantMap, values);
    QFETCH(bool, transparent);
    std::vector<float> input = chromaTestFixture(size);
    // Clears colour and alpha alike, so the automatic key has no visible pixel to work from.
    if (transparent)
        std::fill(input.begin(), input.end(), 0.0f);
    // The screen colour itself, where the despill map divides by the distance to the key.
    std::vector<float> backdrop(input.size(), 0.5f);
    const Result result = render(values, input, size, backdrop);
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));
    // Starting at 3 and stepping by 4 visits the alphas. They have to lie within 0..1, whereas
    // colours only have to be finite.
    for (size_t i = 3; i < result.pixels.size(); i += 4)
        QVERIFY(result.pixels[i] >= 0.0f && result.pixels[i] <= 1.0f);
    // Neither the backdrop nor the light wrap may make a transparent input visible.
    if (transparent) {
        for (size_t i = 3; i < result.pixels.size(); i += 4)
            QCOMPARE(result.pixels[i], 0.0f);
    }
}

// The offscreen surface and the OpenGL context need a QGuiApplication; a core application would
// not do.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestChromaKeyEffect)
#include "tst_chromakeyeffect.moc"
