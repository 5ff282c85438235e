/*
 * Loads the curves plug-in once, renders small float gradients through it and compares the pixels
 * with natural splines evaluated on the CPU. Points are written in display steps from 0 to 255;
 * one helper packs them as the plug-in's stored value, another turns them into linear light for
 * the reference, so both sides start from the same numbers. The tests share one environment and
 * one plug-in pointer, and a signal spy attached before a render catches the texture published for
 * the editor.
 */
#include "PluginUITextures.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "tests/plugins/NaturalSplineReference.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QOpenGLTexture>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <memory>

// The curves plug-in as the program loads it from its plug-in folder, rendering on the real
// OpenCL device through the host's render services.
class TestCurvesEffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryIsOfferedAndLoaded();
    void gradientFollowsTheCurves_data();
    void gradientFollowsTheCurves();
    void damagedValuesRenderFinite();
    void watchModePassesThrough();
    void cleanupTestCase();

private:
    using Result = PluginTestEnvironment::Rendered;
    // Takes four floats per pixel; the gradient helper supplies two rows, so callers pass a height
    // of 2. A non-empty watchProperty asks for watch mode on that property.
    Result render(const QVariantMap &curves, const std::vector<float> &input, QSize size, int workingProfile = 0,
                  const QString &watchProperty = QString());

    std::unique_ptr<PluginTestEnvironment> m_environment;
    // Handed out by m_environment and not deleted here; use it only while the environment lives.
    EffectPluginInstance *m_plugin = nullptr;
    const QString m_id = QStringLiteral("com.tallux.brelvo.effects.Curves");
};

namespace {

double curvesTestLinear(double display)
{
    return SrgbTransfer::decode(display);
}

// Builds the stored form of one curve: the point (64, 40) becomes tone 64 and shift 40. Nothing is
// sorted or checked, so a test can pass damaged lists on purpose.
QVariantList curvesTestList(const QVector<QPoint> &points)
{
    QVariantList list;
    for (const QPoint &point : points)
        list.append(QVariantMap{{QStringLiteral("tone"), point.x()}, {QStringLiteral("shift"), point.y()}});
    return list;
}

// The reference works in linear light, so both coordinates are scaled to 0..1 and decoded: 128
// becomes 0.502 and then about 0.216. The points are decoded, not the finished curve, because a
// spline through decoded points has a different shape.
QVector<QPointF> curvesTestLinearPoints(const QVector<QPoint> &points)
{
    QVector<QPointF> linear;
    for (const QPoint &point : points)
        linear.append(QPointF(curvesTestLinear(point.x() / 255.0), curvesTestLinear(point.y() / 255.0)));
    return linear;
}

// Two rows of a ramp along x: red rises, green falls, blue rises as a square, alpha rises from a
// quarter.
std::vector<float> curvesTestGradient(int width)
{
    std::vector<float> pixels;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < width; ++i) {
            // At width 256, pixel 51 has v = 0.2 and holds 0.2, 0.8, 0.04 and 0.4. The width must
            // be at least 2, since width - 1 is the divisor.
            const float v = float(i) / float(width - 1);
            pixels.insert(pixels.end(), {v, 1.0f - v, v * v, 0.25f + 0.75f * v});
        }
    }
    return pixels;
}

} // namespace

using CurvePoints = QVector<QPoint>;
// Test columns are held by meta type, so the point list has to be declared before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(CurvePoints)

void TestCurvesEffect::initTestCase()
{
    // The spy stores signal arguments by meta type, looked up under the name written in the
    // signal's signature; without this it could not keep the texture.
    qRegisterMetaType<std::shared_ptr<QOpenGLTexture>>("std::shared_ptr<QOpenGLTexture>");
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
    // Both paths are made canonical, so a symbolic link or a relative part in one of them does not
    // count as a difference.
    QCOMPARE(QFileInfo(EffectFactory::instance().pluginDirectory().absolutePath()).canonicalFilePath(),
             QFileInfo(TestSupport::programDir() + QStringLiteral("/plugins")).canonicalFilePath());
    m_plugin = m_environment->loadPlugin(m_id);
    QVERIFY(m_plugin);
}

void TestCurvesEffect::cleanupTestCase()
{
    // Released after the last test instead of in the test object's destructor; m_plugin must not
    // be used from here on.
    m_environment.reset();
}

TestCurvesEffect::Result TestCurvesEffect::render(const QVariantMap &curves, const std::vector<float> &input,
                                                  QSize size, int workingProfile, const QString &watchProperty)
{
    EffectRenderParams params;
    // Input, layer and output share one size, so a result pixel can be compared with the input
    // pixel at the same place.
    params.inputWidth = size.width();
    params.inputHeight = size.height();
    params.layerWidth = size.width();
    params.layerHeight = size.height();
    params.workingProfile = workingProfile;
    params.effect.effectId = QUuid::createUuid();
    params.effect.values.insert(QStringLiteral("curves"), curves);
    params.effect.watchProperty = watchProperty;

    return m_environment->render(m_plugin, params, size, input, size);
}

void TestCurvesEffect::libraryIsOfferedAndLoaded()
{
    const QMap<QString, QJsonObject> &metadata = EffectFactory::instance().pluginMetadata();
    // An absent library yields an empty object, which then fails the IID comparison.
    const QJsonObject curves = metadata.value(QStringLiteral("libcurves-plugin.so"));
    QCOMPARE(curves.value(QStringLiteral("IID")).toString(), m_id);
    const QJsonObject metaData = curves.value(QStringLiteral("MetaData")).toObject();
    QCOMPARE(metaData.value(QStringLiteral("requiredHost")).toObject().value(QStringLiteral("com.tallux.brelvo-pro")),
             QJsonValue(QStringLiteral("0.0.0")));
    const QJsonObject property = metaData.value(QStringLiteral("ui")).toArray().first().toObject();
    QCOMPARE(property.value(QStringLiteral("name")).toString(), QStringLiteral("curves"));
    QCOMPARE(property.value(QStringLiteral("uiType")).toString(), QStringLiteral("curves-editor"));
    QVERIFY(m_plugin->uiTextures());
    // Repeated calls must return the same object: other tests attach a spy to the pointer from one
    // call and expect it to see later renders.
    QCOMPARE(m_plugin->uiTextures(), m_plugin->uiTextures());
}

// Values in a row must follow the order of the addColumn calls. The working profile reaches only
// the plug-in, so the ProPhoto row demands the same pixels as the plain identity row.
void TestCurvesEffect::gradientFollowsTheCurves_data()
{
    QTest::addColumn<CurvePoints>("all");
    QTest::addColumn<CurvePoints>("red");
    QTest::addColumn<CurvePoints>("green");
    QTest::addColumn<CurvePoints>("blue");
    QTest::addColumn<CurvePoints>("alpha");
    QTest::addColumn<int>("workingProfile");
    const CurvePoints identity{{0, 0}, {255, 255}};
    QTest::newRow("identity") << identity << identity << identity << identity << identity << 0;
    QTest::newRow("identity in ProPhoto") << identity << identity << identity << identity << identity << 1;
    QTest::newRow("master and channels")
        << CurvePoints{{0, 0}, {64, 40}, {192, 220}, {255, 255}} << CurvePoints{{0, 20}, {128, 150}, {255, 235}}
        << identity << CurvePoints{{30, 0}, {200, 255}} << CurvePoints{{0, 0}, {128, 200}, {255, 255}} << 0;
    QTest::newRow("single points") << CurvePoints{{128, 64}} << identity << CurvePoints{{0, 255}, {255, 0}}
                                   << identity << CurvePoints{{10, 180}} << 0;
}

void TestCurvesEffect::gradientFollowsTheCurves()
{
    QFETCH(CurvePoints, all);
    QFETCH(CurvePoints, red);
    QFETCH(CurvePoints, green);
    QFETCH(CurvePoints, blue);
    QFETCH(CurvePoints, alpha);
    QFETCH(int, workingProfile);
    const QVariantMap curves{
        {QStringLiteral("channelView"), QStringLiteral("all")},
        {QStringLiteral("points"),
         QVariantMap{{QStringLiteral("all"), curvesTestList(all)}, {QStringLiteral("red"), curvesTestList(red)},
                     {QStringLiteral("green"), curvesTestList(green)}, {QStringLiteral("blue"), curvesTestList(blue)},
                     {QStringLiteral("alpha"), curvesTestList(alpha)}}}};

    // Attached before the render, because a spy records only signals emitted after it is created.
    QSignalSpy published(static_cast<QObject *>(m_plugin->uiTextures()),
                         SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
    const int width = 256;
    const std::vector<float> input = curvesTestGradient(width);
    const Result result = render(curves, input, QSize(width, 2), workingProfile);
    QCOMPARE(result.status.code, int(EffectRenderStatus::Rendered));
    QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));

    QCOMPARE(published.count(), 1);
    QCOMPARE(published.first().at(1).toString(), QStringLiteral("curves"));
    const auto texture = published.first().at(2).value<std::shared_ptr<QOpenGLTexture>>();
    QVERIFY(texture);
    QCOMPARE(texture->width(), 256);

    const NaturalSplineReference master(curvesTestLinearPoints(all));
    const NaturalSplineReference channels[3] = {NaturalSplineReference(curvesTestLinearPoints(red)),
                                                NaturalSplineReference(curvesTestLinearPoints(green)),
                                                NaturalSplineReference(curvesTestLinearPoints(blue))};
    const NaturalSplineReference alphaCurve(curvesTestLinearPoints(alpha));
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < width; ++x) {
            // Both input rows are the same, so the input index ignores the row while the output
            // index counts it: for x = 3 in row 1 they are 12 and 1036.
            const size_t in = size_t(x) * 4;
            const size_t out = (size_t(row) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) {
                // The master curve comes first and the channel's own curve is applied to its
                // result; the other order can give different values. Alpha has its own curve and
                // skips the master.
                const double expected = c < 3 ? channels[c](master(input[in + size_t(c)])) : alphaCurve(input[in + 3]);
                const double actual = result.pixels[out + size_t(c)];
                if (std::abs(actual - expected) > 2e-3)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                         .arg(x).arg(row).arg(c).arg(actual).arg(expected)));
            }
        }
    }
}

// Expects a normal render without errors from a stored value broken in several ways. Red and alpha
// are compared with known values, while green and blue must stay finite.
void TestCurvesEffect::damagedValuesRenderFinite()
{
    // Unsorted points, two points on one tone, text and nonsense where numbers belong, no red list.
    const QVariantMap damaged{
        {QStringLiteral("points"),
         QVariantMap{
             {QStringLiteral("all"), curvesTestList({{255, 255}, {100, 180}, {100, 20}, {0, 0}})},
             {QStringLiteral("green"),
              QVariantList{QVariantMap{{QStringLiteral("tone"), QStringLiteral("dark")}, {QStringLiteral("shift"), 9}},
                           QVariantMap{{QStringLiteral("tone"), 0}, {QStringLiteral("shift"), 0}},
                           QVariantMap{{QStringLiteral("tone"), 128}, {QStringLiteral("shift"), 128}},
                           QVariantMap{{QStringLiteral("tone"), 128}, {QStringLiteral("shift"), 128}},
                           QVariantMap{{QStringLiteral("tone"), 9000}, {QStringLiteral("shift"), -40}}}},
             {QStringLiteral("blue"), QStringLiteral("not a list")},
             {QStringLiteral("alpha"), QVariantList{}}}}};
    const std::vector<float> input = curvesTestGradient(64);
    const Result result = render(damaged, input, QSize(64, 2));
    QCOMPARE(result.status.code, int(EffectRenderStatus::Rendered));
    QVERIFY(result.errors.isEmpty());
    QVERIFY(PluginTestEnvironment::allFinite(result.pixels));

    // The master curve is the one meant (the later of the two points on tone 100 wins), and red,
    // which has no list, only follows it.
    const NaturalSplineReference master(curvesTestLinearPoints({{0, 0}, {100, 20}, {255, 255}}));
    for (int x = 0; x < 64; ++x) {
        const double expected = master(input[size_t(x) * 4]);
        QVERIFY2(std::abs(result.pixels[size_t(x) * 4] - expected) < 2e-3, qPrintable(QString::number(x)));
        // An empty alpha list must leave alpha as it came in.
        QVERIFY2(std::abs(result.pixels[size_t(x) * 4 + 3] - input[size_t(x) * 4 + 3]) < 2e-3,
                 qPrintable(QStringLiteral("alpha of pixel %1").arg(x)));
    }
}

void TestCurvesEffect::watchModePassesThrough()
{
    QSignalSpy published(static_cast<QObject *>(m_plugin->uiTextures()),
                         SIGNAL(textureChanged(QUuid,QString,std::shared_ptr<QOpenGLTexture>)));
    const Result result = render(QVariantMap(), curvesTestGradient(16), QSize(16, 2), 0, QStringLiteral("curves"));
    QCOMPARE(result.status.code, int(EffectRenderStatus::Stop));
    QVERIFY(result.errors.isEmpty());
    QCOMPARE(published.count(), 0);
    // The gradient's alpha is at least 0.25, so even a plain copy of the input would fail this
    // check.
    QVERIFY(std::all_of(result.pixels.begin(), result.pixels.end(), [](float v) { return v == 0.0f; }));
}

// The tests handle OpenGL textures, which need a QGuiApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCurvesEffect)
#include "tst_curveseffect.moc"
