#include "plugins/framework/include/SrgbTransfer.h"
#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

// The asset manager must come before the project class's name shadows the namespace's.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/effects/Effect.h"
#include "project/masks/GradientMask.h"
#include "project/masks/VectorMask.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "render/RenderResultTexture.h"
#include "render/opencl/CLImage.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/SharedTextureReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QVector2D>
#include <QVariantList>
#include <QVariantMap>
#include <QtTest/QtTest>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// Each effect plug-in on a real image layer, rendered by the real engine from a project, then saved
// to a project file, reopened into a new project and rendered again by a fresh engine.
class TestEffectsInEngine : public QObject
{
    Q_OBJECT

public:
    // How a row shows that its effect was applied, beyond differing from the plain layer.
    enum Check {
        Inverted,       // every colour channel is one minus the plain one
        RedDarker,      // red scaled by the output white (a display value), green and blue stay
        ScreenKeyed,    // the green screen is transparent: the background shows through
        MoreContrast,   // neighbouring pixels of the textured subject differ more
        StrokeOutside,  // an opaque stroke of the effect's colour just outside the layer
        GlowOutside,    // a lighter halo just outside the layer
        LayerGrown,     // the layer's own green screen just outside its original left edge
    };
    Q_ENUM(Check)

    struct Pixel
    {
        float r = 0, g = 0, b = 0, a = 0;
    };
    struct Rendered
    {
        QList<RenderMessage> messages;
        // 16-bit RGBA of the canvas, row 0 (the bottom row) first.
        QVector<quint16> raw;
        Pixel at(int x, int y) const;
    };

private slots:
    void initTestCase();
    void effectRendersAndSurvivesTheProjectFile_data();
    void effectRendersAndSurvivesTheProjectFile();
    void stackedEffectsKeepTheirOrder();
    void effectEditsReachTheScreen();
    void absentPluginRendersWithoutTheEffect();
    void panoramaWithMaskOrEffectAsSharpAsWithout_data();
    void panoramaWithMaskOrEffectAsSharpAsWithout();
    void panoramaEffectsAsOnAPictureTheDeviceHolds_data();
    void panoramaEffectsAsOnAPictureTheDeviceHolds();
    void panoramaSqueezedByCornerPinWhole();
    void panoramaKeyedAlikeAtEitherEnd_data();
    void panoramaKeyedAlikeAtEitherEnd();
    void panoramaShownWholeAsSharpAsThePlainLayer_data();
    void panoramaShownWholeAsSharpAsThePlainLayer();
    void panoramaSoftMaskAtTheCanvasEdgeAsInItsMiddle();
    void tallPanoramaClarityAlikeWhereverShown_data();
    void tallPanoramaClarityAlikeWhereverShown();
    void scaledUpPanoramaClarityAsOnAPictureTheDeviceHolds_data();
    void scaledUpPanoramaClarityAsOnAPictureTheDeviceHolds();
    void turnedPanoramaAsSharpAsTheAreaUnderEachPixel();

private:
    std::unique_ptr<Project::Project> makeProject();
    Rendered render(Project::Project *project);
    std::unique_ptr<Project::Project> saveAndReopen(Project::Project *project, const QString &name);

    QString m_picturePath;
    Rendered m_plain;
};

Q_DECLARE_METATYPE(TestEffectsInEngine::Check)

namespace {

const QSize effectsInEngineCanvas(96, 64);
const QSize effectsInEngineLayer(48, 32);
// The layer sits in the middle of the canvas: render pixels x 24..71 and y 16..47, from the bottom left.
const QRect effectsInEngineLayerArea(24, 16, 48, 32);
const QColor effectsInEngineBackground(30, 60, 90);
// The green screen covers the picture's first 28 columns, more than the subject: the keyers' automatic
// key colour is the picture's most frequent hue.
const int effectsInEngineScreenColumns = 28;
const QRgb effectsInEngineScreen = qRgb(20, 190, 40);

float effectsInEngineDecode(float v)
{
    return SrgbTransfer::decode(v);
}

float effectsInEngineEncode(float v)
{
    v = qBound(0.0f, v, 1.0f);
    return SrgbTransfer::encode(v);
}

TestEffectsInEngine::Pixel effectsInEngineLinear(const QColor &color)
{
    return {effectsInEngineDecode(float(color.redF())), effectsInEngineDecode(float(color.greenF())),
            effectsInEngineDecode(float(color.blueF())), float(color.alphaF())};
}

// A green screen on the left, a warm subject with fine texture and a hard-edged dark patch on the
// right: something for the keyers to remove and for local contrast to work on.
QImage effectsInEngineFixture()
{
    QImage picture(effectsInEngineLayer, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (x < effectsInEngineScreenColumns) {
                picture.setPixel(x, y, effectsInEngineScreen);
                continue;
            }
            const int texture = int(28.0 * std::sin(x * 1.7) * std::cos(y * 1.3));
            const bool patch = x >= 34 && x < 42 && y >= 10 && y < 22;
            const int base = patch ? 60 : 190;
            picture.setPixel(x, y, qRgb(qBound(0, base + texture, 255), qBound(0, base * 2 / 3 + texture, 255),
                                        qBound(0, base / 2 + texture, 255)));
        }
    }
    return picture;
}

// Half images, lookups and blending differ slightly from float arithmetic: 3 levels of 255,
// compared on encoded values as the eye sees them.
bool effectsInEngineClose(const TestEffectsInEngine::Pixel &got, const TestEffectsInEngine::Pixel &expected,
                          QString *failure, float tolerance = 3.0f / 255.0f)
{
    const float differences[4] = {std::abs(effectsInEngineEncode(got.r) - effectsInEngineEncode(expected.r)),
                                  std::abs(effectsInEngineEncode(got.g) - effectsInEngineEncode(expected.g)),
                                  std::abs(effectsInEngineEncode(got.b) - effectsInEngineEncode(expected.b)),
                                  std::abs(got.a - expected.a)};
    for (float difference : differences) {
        if (difference > tolerance) {
            *failure = QStringLiteral("got %1 %2 %3 %4, expected %5 %6 %7 %8")
                           .arg(got.r).arg(got.g).arg(got.b).arg(got.a)
                           .arg(expected.r).arg(expected.g).arg(expected.b).arg(expected.a);
            return false;
        }
    }
    return true;
}

QVariantList effectsInEngineLine(int black, int white)
{
    return {QVariantMap{{QStringLiteral("tone"), 0}, {QStringLiteral("shift"), black}},
            QVariantMap{{QStringLiteral("tone"), 255}, {QStringLiteral("shift"), white}}};
}

QVariantMap effectsInEnginePerChannel(double all, double red, double green, double blue)
{
    return {{QStringLiteral("all"), all}, {QStringLiteral("red"), red}, {QStringLiteral("green"), green},
            {QStringLiteral("blue"), blue}};
}

QVariantMap effectsInEngineCorner(double x, double y)
{
    return {{QStringLiteral("left"), x}, {QStringLiteral("right"), y}};
}

// Empty when both renders hold the same pixels, else where they first differ.
QString effectsInEngineFirstDifference(const QVector<quint16> &actual, const QVector<quint16> &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 values, expected %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (actual.at(i) != expected.at(i)) {
            const int pixel = i / 4;
            return QStringLiteral("pixel (%1, %2) from the bottom left, channel %3: %4, expected %5")
                .arg(pixel % effectsInEngineCanvas.width())
                .arg(pixel / effectsInEngineCanvas.width())
                .arg(i % 4)
                .arg(actual.at(i))
                .arg(expected.at(i));
        }
    }
    return QString();
}

QVariantMap effectsInEngineOutline(int thickness, int blue)
{
    return {{QStringLiteral("color"), QVariantMap{{QStringLiteral("r"), 0}, {QStringLiteral("g"), 0},
                                                  {QStringLiteral("b"), blue}, {QStringLiteral("a"), 255}}},
            {QStringLiteral("thickness"), thickness},
            {QStringLiteral("position"), QStringLiteral("outside")}};
}

// A panorama wider than the device's largest image (16384 on the CPU device): slow waves across and a
// fine texture in green whose neighbouring pixels differ much, which any softening evens out.
QImage effectsInEnginePanorama(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(int(128 + 100 * std::sin(x * 2.0 * M_PI / 997.0)), 40 + (x * 37 + y * 11) % 160, 128);
    }
    return picture;
}

// Bands of green screen across a textured subject: something for a keyer to take out along the picture.
QImage effectsInEngineScreenPanorama(QSize size, int firstColumn)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int column = firstColumn + x;
            row[x] = column % 300 < 80 ? effectsInEngineScreen
                                       : qRgb(int(150 + 60 * std::sin(column * 2.0 * M_PI / 997.0)),
                                              90 + (column * 37 + y * 11) % 80, 60);
        }
    }
    return picture;
}

// Slow waves along a panorama and nothing across it: a picture whose area average over a few of its pixels
// is as good as any other reduction of it, so that a reduction of it made here stands for the engine's, and
// which a corner pin squeezing it twentyfold still draws without steps of more than a level or two.
QRgb effectsInEngineSmoothPanoramaColumn(int x, int width)
{
    return qRgb(int(128 + 100 * std::sin(x * 2.0 * M_PI / 9973.0)), 40 + 160 * x / width,
                int(128 + 60 * std::cos(x * 2.0 * M_PI / 20011.0)));
}

// The smooth panorama of that size reduced to width columns, each the area average in linear light of
// the panorama's columns under it.
QImage effectsInEngineSmoothPanoramaReduced(QSize size, int width)
{
    const double step = double(size.width()) / width;
    QImage reduced(width, size.height(), QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const double from = x * step;
        const double to = from + step;
        double sums[3] = {0, 0, 0};
        for (int column = int(std::floor(from)); column < int(std::ceil(to)); ++column) {
            const double share = std::min(to, column + 1.0) - std::max(from, double(column));
            const QRgb colour = effectsInEngineSmoothPanoramaColumn(column, size.width());
            sums[0] += share * double(effectsInEngineDecode(qRed(colour) / 255.0f));
            sums[1] += share * double(effectsInEngineDecode(qGreen(colour) / 255.0f));
            sums[2] += share * double(effectsInEngineDecode(qBlue(colour) / 255.0f));
        }
        const auto encoded = [step](double sum) {
            return qRound(double(effectsInEngineEncode(float(sum / step))) * 255.0);
        };
        const QRgb colour = qRgb(encoded(sums[0]), encoded(sums[1]), encoded(sums[2]));
        for (int y = 0; y < size.height(); ++y)
            reduced.setPixel(x, y, colour);
    }
    return reduced;
}

const QRgb effectsInEngineBlueScreen = qRgb(20, 40, 190);
// The bands at either end of the keyed panorama: green screen, subject, blue screen, subject, each this wide.
const int effectsInEngineKeyBand = 250;

// A panorama whose two ends hold the same bands of green and blue screen around a smooth subject, and
// whose middle is green screen for more than half of its length and blue screen for the rest: green is
// the whole picture's screen colour, while the part of it around its right end is mostly blue.
QImage effectsInEngineKeyPanorama(QSize size, int endWidth)
{
    QImage picture(size, QImage::Format_RGB32);
    const int blueFrom = size.width() * 3 / 5;
    for (int x = 0; x < size.width(); ++x) {
        const int endColumn = x < endWidth ? x : x - (size.width() - endWidth);
        QRgb colour = x < blueFrom ? effectsInEngineScreen : effectsInEngineBlueScreen;
        if (endColumn >= 0) {
            switch (endColumn / effectsInEngineKeyBand % 4) {
            case 0: colour = effectsInEngineScreen; break;
            case 2: colour = effectsInEngineBlueScreen; break;
            default: colour = qRgb(int(150 + 60 * std::sin(endColumn * 2.0 * M_PI / 997.0)), 110, 60); break;
            }
        }
        for (int y = 0; y < size.height(); ++y)
            picture.setPixel(x, y, colour);
    }
    return picture;
}

// Columns of fine dark and light detail along a panorama, black and white unless told: 1 px lines on and
// off in the first half of every 2000 columns, a ruler of 2, 3 and 4 px stripes in the second; nothing
// changes across it. The first 3000 columns are green screen, the most frequent colour for a keyer to find.
const int effectsInEngineDetailScreen = 3000;

QRgb effectsInEngineDetailColumn(int x, QRgb dark = qRgb(0, 0, 0), QRgb light = qRgb(255, 255, 255))
{
    if (x < effectsInEngineDetailScreen)
        return effectsInEngineScreen;
    bool white = false;
    if (x % 2000 < 1000) {
        white = x % 2 == 1;
    } else {
        // Stripes 2, 2, 3, 3, 4, 4 wide, dark and light in turn.
        static const int stripes[] = {2, 2, 3, 3, 4, 4};
        int at = x % 18;
        int index = 0;
        while (at >= stripes[index]) {
            at -= stripes[index];
            ++index;
        }
        white = index % 2 == 1;
    }
    return white ? light : dark;
}

// Saves the detail panorama of that size, from its column firstColumn on and in those tones, at path, unless
// a test of this run saved it there already.
bool effectsInEngineSaveDetailPanorama(QSize size, const QString &path, int firstColumn = 0, QRgb dark = qRgb(0, 0, 0),
                                       QRgb light = qRgb(255, 255, 255))
{
    if (QFile::exists(path))
        return true;
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = effectsInEngineDetailColumn(firstColumn + x, dark, light);
    }
    return image.save(path);
}

// The exact area average in linear light, encoded, of the detail panorama's columns under the canvas's
// columns, a layer of `width` columns lying from canvas column `left` on at `scale` canvas pixels each.
std::vector<double> effectsInEngineDetailReference(int width, double left, double scale, int canvasWidth)
{
    std::vector<double> reference(size_t(canvasWidth), 0.0);
    for (int x = 0; x < canvasWidth; ++x) {
        const double from = std::max(0.0, (x - left) / scale);
        const double to = std::min(double(width), (x + 1 - left) / scale);
        double sum = 0.0;
        for (int column = int(std::floor(from)); column < int(std::ceil(to)); ++column) {
            const double share = std::min(to, column + 1.0) - std::max(from, double(column));
            sum += share * double(effectsInEngineDecode(qRed(effectsInEngineDetailColumn(column)) / 255.0f));
        }
        reference[size_t(x)] = double(effectsInEngineEncode(float(sum / (to - from))));
    }
    return reference;
}

// A ground for layers to lie on whose every pixel differs from its neighbours.
QImage effectsInEngineGround(QSize size)
{
    QImage ground(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            ground.setPixel(x, y, qRgb((x * 7) % 256, (y * 29) % 256, ((x + y) * 13) % 256));
    }
    return ground;
}

// The effect of the plug-in `effectId` with `values` set; none when the plug-in is missing or refuses a
// value, with `failure` saying so.
EffectPtr effectsInEngineEffect(const QString &effectId, const QVariantMap &values, QString *failure)
{
    EffectPtr effect = Project::Layer::createEffect(effectId);
    if (!effect) {
        *failure = QStringLiteral("the plug-in is not in the build's plug-in folder");
        return nullptr;
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!effect->setValue(it.key(), it.value())) {
            *failure = QStringLiteral("the effect refused %1").arg(it.key());
            return nullptr;
        }
    }
    return effect;
}

// Shows the project's canvas at 100 % with the ground picture as its lowest layer, and adds the picture at
// `path` over it, moved by `translate`; returns the picture's layer.
Project::ImageLayer *effectsInEngineOverGround(Project::Project *project, const QString &groundPath, const QString &path,
                                               QVector2D translate)
{
    project->setZoomToFit(false);
    project->setZoomLevelFixed(1.0f, false);
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
    project->addLayer(new Project::ImageLayer(assets->assetForFile(groundPath)), 0);
    auto *layer = new Project::ImageLayer(assets->assetForFile(path));
    layer->setTranslate(translate);
    project->addLayer(layer, 0);
    return layer;
}

// Shows the project's canvas at 100 % on black and adds the picture at `path` to it; returns its layer.
Project::ImageLayer *effectsInEngineOnBlack(Project::Project *project, const QString &path)
{
    project->setZoomToFit(false);
    project->setZoomLevelFixed(1.0f, false);
    project->setBackground(Qt::black);
    auto *layer = new Project::ImageLayer(project->assetManager().lock()->assetForFile(path));
    project->addLayer(layer, 0);
    return layer;
}

// A pixel of a render of `canvas`, 0 to 1 a channel.
TestEffectsInEngine::Pixel effectsInEnginePixel(const QVector<quint16> &render, QSize canvas, int x, int y)
{
    const quint16 *at = render.constData() + (y * canvas.width() + x) * 4;
    return TestEffectsInEngine::Pixel{at[0] / 65535.0f, at[1] / 65535.0f, at[2] / 65535.0f, at[3] / 65535.0f};
}

// How a canvas row of the detail panorama compares with what it should hold (reference, one encoded value a
// canvas column): the PSNR over the columns first .. last - 1, and the contrast between neighbouring columns
// over the 1 px lines and over the ruler, each a share of the reference's. The layer lies from canvas column
// left on at scale canvas pixels a column of the picture.
struct EffectsInEngineDetailFigures
{
    double psnr = 0, lines = 0, ruler = 0;
};

EffectsInEngineDetailFigures effectsInEngineDetailFigures(const QVector<quint16> &render, QSize canvas, int row,
                                                          const std::vector<double> &reference, double left,
                                                          double scale, int first, int last)
{
    const auto value = [&](int x) { return double(effectsInEngineEncode(effectsInEnginePixel(render, canvas, x, row).r)); };
    double squares = 0, contrast[2] = {0, 0}, referenceContrast[2] = {0, 0};
    for (int x = first; x < last; ++x) {
        squares += std::pow(value(x) - reference[size_t(x)], 2.0);
        const int region = int(std::floor((x - left) / scale)) % 2000 < 1000 ? 0 : 1;
        contrast[region] += std::abs(value(x + 1) - value(x));
        referenceContrast[region] += std::abs(reference[size_t(x + 1)] - reference[size_t(x)]);
    }
    EffectsInEngineDetailFigures figures;
    figures.psnr = -10.0 * std::log10(std::max(squares / (last - first), 1e-12));
    figures.lines = contrast[0] / referenceContrast[0];
    figures.ruler = contrast[1] / referenceContrast[1];
    return figures;
}

// Empty when each pixel of the render got, of a canvas that size, lies as close to the pixel of expected that
// many rows higher as effectsInEngineClose allows, for every row of expected from there on; else where the
// first does not.
QString effectsInEngineFirstUnlike(const QVector<quint16> &got, const QVector<quint16> &expected, QSize canvas,
                                   int rows = 0)
{
    QString failure;
    for (int y = rows; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (!effectsInEngineClose(effectsInEnginePixel(got, canvas, x, y - rows),
                                      effectsInEnginePixel(expected, canvas, x, y), &failure))
                return QStringLiteral("at (%1, %2) from the bottom left: ").arg(x).arg(y) + failure;
        }
    }
    return QString();
}

// The pixels of a render, row 0 (the bottom row) first, as 16-bit RGBA; empty when the render gave no
// picture of that size or said something. Screen renders are read from their texture, as the window
// reads the canvas's picture.
QVector<quint16> effectsInEngineRendered(Project::Project *project, bool screen, QSize canvas)
{
    QVector<quint16> raw;
    RenderEngine engine(project);
    QSignalSpy results(&engine, screen ? &RenderEngine::finishedRenderingForScreen
                                       : &RenderEngine::finishedRenderingForExport);
    if (screen)
        engine.requestRenderForScreen();
    else
        engine.requestRenderForExport(QUuid::createUuid(), project);
    if (results.isEmpty() && !results.wait(TestLimits::waitMs()))
        return raw;
    const RenderResultPtr result = results.takeFirst().at(0).value<RenderResultPtr>();
    if (!result || !result->messages().isEmpty())
        return raw;
    FIBITMAP *bitmap = nullptr;
    if (screen) {
        const std::shared_ptr<RenderResultTexture> texture = result->texture();
        QString failure;
        if (texture)
            bitmap = CLImage::halfTexelsToBitmap(
                SharedTextureReader().read(texture->context(), texture->textureId(), texture->size(), &failure),
                texture->size());
    } else {
        bitmap = result->bitmap();
    }
    if (bitmap && QSize(int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap))) == canvas) {
        for (int y = 0; y < canvas.height(); ++y) {
            const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
            for (int x = 0; x < canvas.width(); ++x)
                raw << row[x].red << row[x].green << row[x].blue << row[x].alpha;
        }
    }
    if (screen && bitmap)
        FreeImage_Unload(bitmap);
    result->releaseBitmap();
    return raw;
}

} // namespace

TestEffectsInEngine::Pixel TestEffectsInEngine::Rendered::at(int x, int y) const
{
    const int i = (y * effectsInEngineCanvas.width() + x) * 4;
    if (i < 0 || i + 3 >= raw.size())
        return {};
    return {raw.at(i) / 65535.0f, raw.at(i + 1) / 65535.0f, raw.at(i + 2) / 65535.0f, raw.at(i + 3) / 65535.0f};
}

void TestEffectsInEngine::initTestCase()
{
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
    // As the application does: effects read from project files come from the plug-in registry.
    Project::Layer::setEffectCreator([](const QString &effectId) { return EffectFactory::instance().create(effectId); });

    m_picturePath = TestSupport::testRoot() + QStringLiteral("/picture.png");
    QVERIFY(effectsInEngineFixture().save(m_picturePath));

    std::unique_ptr<Project::Project> project = makeProject();
    m_plain = render(project.get());
    QCOMPARE(m_plain.messages, QList<RenderMessage>());
    QCOMPARE(m_plain.raw.size(), effectsInEngineCanvas.width() * effectsInEngineCanvas.height() * 4);

    // The fixture itself: the picture exactly on its area, the background around it.
    QString failure;
    const QRect area = effectsInEngineLayerArea;
    const Pixel background = effectsInEngineLinear(effectsInEngineBackground);
    const Pixel screen = effectsInEngineLinear(QColor(effectsInEngineScreen));
    QVERIFY2(effectsInEngineClose(m_plain.at(area.left() - 1, area.center().y()), background, &failure), qPrintable(failure));
    QVERIFY2(effectsInEngineClose(m_plain.at(area.right() + 1, area.center().y()), background, &failure), qPrintable(failure));
    QVERIFY2(effectsInEngineClose(m_plain.at(area.center().x(), area.top() - 1), background, &failure), qPrintable(failure));
    QVERIFY2(effectsInEngineClose(m_plain.at(area.center().x(), area.bottom() + 1), background, &failure), qPrintable(failure));
    QVERIFY2(effectsInEngineClose(m_plain.at(area.left(), area.center().y()), screen, &failure), qPrintable(failure));
}

std::unique_ptr<Project::Project> TestEffectsInEngine::makeProject()
{
    auto project = std::make_unique<Project::Project>(effectsInEngineCanvas);
    project->setZoomToFit(false);
    project->setZoomLevelFixed(1.0f, false);
    project->setBackground(effectsInEngineBackground);
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
    auto *layer = new Project::ImageLayer(assets->assetForFile(m_picturePath));
    layer->setName(QStringLiteral("picture"));
    project->addLayer(layer, 0);
    return project;
}

// A full render of the project by an engine of its own, so nothing an earlier render cached on the
// device stands in for this one.
TestEffectsInEngine::Rendered TestEffectsInEngine::render(Project::Project *project)
{
    Rendered rendered;
    RenderEngine engine(project);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    const QUuid id = QUuid::createUuid();
    engine.requestRenderForExport(id, project);
    if (exports.isEmpty() && !exports.wait(TestLimits::waitMs()))
        return rendered;
    const RenderResultPtr result = exports.takeFirst().at(0).value<RenderResultPtr>();
    if (!result || result->requestId() != id)
        return rendered;
    rendered.messages = result->messages();
    if (FIBITMAP *bitmap = result->bitmap()) {
        const int width = int(FreeImage_GetWidth(bitmap));
        const int height = int(FreeImage_GetHeight(bitmap));
        if (QSize(width, height) == effectsInEngineCanvas) {
            for (int y = 0; y < height; ++y) {
                const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
                for (int x = 0; x < width; ++x)
                    rendered.raw << row[x].red << row[x].green << row[x].blue << row[x].alpha;
            }
        }
    }
    result->releaseBitmap();
    return rendered;
}

std::unique_ptr<Project::Project> TestEffectsInEngine::saveAndReopen(Project::Project *project, const QString &name)
{
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name + QStringLiteral(".brelvo");
    if (!project->save(path, QVariantMap()))
        return nullptr;
    // Opened from another working folder, as a file manager starts the program: the picture is
    // found beside the project file wherever the program runs.
    const QString working = QDir::currentPath();
    const QString elsewhere = TestSupport::testRoot() + QStringLiteral("/working/folder/of/another/program");
    if (!QDir().mkpath(elsewhere) || !QDir::setCurrent(elsewhere))
        return nullptr;
    auto reopened = std::make_unique<Project::Project>();
    QVariantMap viewer;
    const bool opened = reopened->open(path, viewer);
    QDir::setCurrent(working);
    if (!opened)
        return nullptr;
    return reopened;
}

void TestEffectsInEngine::effectRendersAndSurvivesTheProjectFile_data()
{
    QTest::addColumn<QString>("effectId");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<Check>("check");

    const QVariantList identity = effectsInEngineLine(0, 255);
    QTest::newRow("curves") << QStringLiteral("com.tallux.brelvo.effects.Curves")
                            << QVariantMap{{QStringLiteral("curves"),
                                            QVariantMap{{QStringLiteral("channelView"), QStringLiteral("all")},
                                                        {QStringLiteral("points"),
                                                         QVariantMap{{QStringLiteral("all"), effectsInEngineLine(255, 0)},
                                                                     {QStringLiteral("red"), identity},
                                                                     {QStringLiteral("green"), identity},
                                                                     {QStringLiteral("blue"), identity},
                                                                     {QStringLiteral("alpha"), identity}}}}}}
                            << Inverted;
    QTest::newRow("levels") << QStringLiteral("com.tallux.brelvo.effects.Levels")
                            << QVariantMap{{QStringLiteral("levels"),
                                            QVariantMap{{QStringLiteral("channelView"), QStringLiteral("red")},
                                                        {QStringLiteral("inputBlack"), effectsInEnginePerChannel(0, 0, 0, 0)},
                                                        {QStringLiteral("inputWhite"), effectsInEnginePerChannel(1, 1, 1, 1)},
                                                        {QStringLiteral("outputBlack"), effectsInEnginePerChannel(0, 0, 0, 0)},
                                                        {QStringLiteral("outputWhite"), effectsInEnginePerChannel(1, 0.5, 1, 1)},
                                                        {QStringLiteral("outputGamma"), effectsInEnginePerChannel(1, 1, 1, 1)}}}}
                            << RedDarker;
    // Without the colour match and the light wrap, which bring the backdrop into the subject.
    QTest::newRow("chroma key") << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
                                << QVariantMap{{QStringLiteral("colorMatchBackgroundEnable"), false},
                                               {QStringLiteral("lightWrapEnable"), false}}
                                << ScreenKeyed;
    // At full removal the whole colour difference counts, however saturated the screen is.
    QTest::newRow("color difference key") << QStringLiteral("com.tallux.brelvo.effects.ColorDifferenceKey")
                                          << QVariantMap{{QStringLiteral("removal"), 100}} << ScreenKeyed;
    QTest::newRow("clarity") << QStringLiteral("com.tallux.brelvo.effects.Clarity")
                             << QVariantMap{{QStringLiteral("amount"), 100.0}, {QStringLiteral("structure"), 50.0}}
                             << MoreContrast;
    QTest::newRow("outline") << QStringLiteral("com.tallux.brelvo.effects.Outline")
                             << effectsInEngineOutline(4, 255) << StrokeOutside;
    QTest::newRow("outer glow") << QStringLiteral("com.tallux.brelvo.effects.OuterGlow")
                                << QVariantMap{{QStringLiteral("size"), 8.0}, {QStringLiteral("spread"), 50.0}}
                                << GlowOutside;
    // Every corner a quarter of the layer further out: 12 pixels more on the left and right.
    QTest::newRow("quad warp") << QStringLiteral("com.tallux.brelvo.effects.QuadWarp")
                               << QVariantMap{{QStringLiteral("quad"),
                                               QVariantMap{{QStringLiteral("topLeft"), effectsInEngineCorner(-25, -25)},
                                                           {QStringLiteral("topRight"), effectsInEngineCorner(125, -25)},
                                                           {QStringLiteral("bottomLeft"), effectsInEngineCorner(-25, 125)},
                                                           {QStringLiteral("bottomRight"), effectsInEngineCorner(125, 125)}}}}
                               << LayerGrown;
}

void TestEffectsInEngine::effectRendersAndSurvivesTheProjectFile()
{
    QFETCH(QString, effectId);
    QFETCH(QVariantMap, values);
    QFETCH(Check, check);

    std::unique_ptr<Project::Project> project = makeProject();
    Project::Layer *layer = project->layers().value(0);
    QVERIFY(layer);
    QString refused;
    EffectPtr effect = effectsInEngineEffect(effectId, values, &refused);
    QVERIFY2(effect, qPrintable(refused));
    layer->addEffect(effect, 0);
    const QVariantMap applied = effect->values();

    const Rendered rendered = render(project.get());
    for (const RenderMessage &message : rendered.messages)
        QVERIFY2(message.level != RenderMessage::Error, qPrintable(message.text));
    QCOMPARE(rendered.raw.size(), m_plain.raw.size());
    QVERIFY2(rendered.raw != m_plain.raw, "the effect changed nothing");

    const QRect area = effectsInEngineLayerArea;
    const Pixel background = effectsInEngineLinear(effectsInEngineBackground);
    const Pixel screen = effectsInEngineLinear(QColor(effectsInEngineScreen));
    // Inside the green screen, on the textured subject, on the dark patch.
    const QList<QPoint> screenProbes{{area.left() + 4, area.top() + 5}, {area.left() + 12, area.top() + 20}};
    const QList<QPoint> subjectProbes{{area.left() + 31, area.top() + 9}, {area.left() + 44, area.top() + 25},
                                      {area.left() + 37, area.top() + 16}};
    // Just beyond the layer's left and upper edges, and a canvas corner far from it.
    const QList<QPoint> besideProbes{{area.left() - 2, area.center().y()}, {area.center().x(), area.bottom() + 2}};
    const QPoint far(2, 2);
    QString failure;
    auto expectAt = [&](const QPoint &p, const Pixel &expected, float tolerance = 3.0f / 255.0f) {
        if (effectsInEngineClose(rendered.at(p.x(), p.y()), expected, &failure, tolerance))
            return true;
        failure = QStringLiteral("at (%1, %2) from the bottom left: ").arg(p.x()).arg(p.y()) + failure;
        return false;
    };

    switch (check) {
    case Inverted:
        for (const QPoint &p : screenProbes + subjectProbes) {
            const Pixel plain = m_plain.at(p.x(), p.y());
            QVERIFY2(expectAt(p, {1.0f - plain.r, 1.0f - plain.g, 1.0f - plain.b, 1.0f}), qPrintable(failure));
        }
        break;
    case RedDarker:
        for (const QPoint &p : screenProbes + subjectProbes) {
            const Pixel plain = m_plain.at(p.x(), p.y());
            QVERIFY2(expectAt(p, {effectsInEngineDecode(0.5f) * plain.r, plain.g, plain.b, 1.0f}), qPrintable(failure));
        }
        break;
    case ScreenKeyed:
        for (const QPoint &p : screenProbes)
            QVERIFY2(expectAt(p, background, 6.0f / 255.0f), qPrintable(failure));
        // The subject, which carries no green, stays as it was.
        for (const QPoint &p : subjectProbes)
            QVERIFY2(expectAt(p, m_plain.at(p.x(), p.y())), qPrintable(failure));
        break;
    case MoreContrast: {
        double plainSpread = 0.0;
        double renderedSpread = 0.0;
        for (int x = area.left() + effectsInEngineScreenColumns + 2; x < area.right() - 1; ++x) {
            const int y = area.top() + 4;
            const Pixel a = m_plain.at(x, y);
            const Pixel b = m_plain.at(x + 1, y);
            const Pixel c = rendered.at(x, y);
            const Pixel d = rendered.at(x + 1, y);
            plainSpread += std::abs(effectsInEngineEncode(a.r) - effectsInEngineEncode(b.r));
            renderedSpread += std::abs(effectsInEngineEncode(c.r) - effectsInEngineEncode(d.r));
        }
        QVERIFY2(renderedSpread > plainSpread * 1.05,
                 qPrintable(QStringLiteral("neighbour differences %1, plain %2").arg(renderedSpread).arg(plainSpread)));
        break;
    }
    case StrokeOutside:
        for (const QPoint &p : besideProbes)
            QVERIFY2(expectAt(p, {0.0f, 0.0f, 1.0f, 1.0f}), qPrintable(failure));
        for (const QPoint &p : screenProbes + subjectProbes)
            QVERIFY2(expectAt(p, m_plain.at(p.x(), p.y())), qPrintable(failure));
        QVERIFY2(expectAt(far, background), qPrintable(failure));
        break;
    case GlowOutside:
        for (const QPoint &p : besideProbes) {
            const Pixel got = rendered.at(p.x(), p.y());
            QVERIFY2(got.r > background.r + 0.05f && got.g > background.g + 0.05f && got.b > background.b + 0.05f,
                     qPrintable(QStringLiteral("no glow at (%1, %2)").arg(p.x()).arg(p.y())));
        }
        for (const QPoint &p : screenProbes + subjectProbes)
            QVERIFY2(expectAt(p, m_plain.at(p.x(), p.y())), qPrintable(failure));
        QVERIFY2(expectAt(far, background), qPrintable(failure));
        break;
    case LayerGrown:
        QVERIFY2(expectAt(besideProbes.first(), screen), qPrintable(failure));
        QVERIFY2(expectAt(QPoint(area.left() - 10, area.center().y()), screen), qPrintable(failure));
        QVERIFY2(expectAt(QPoint(area.left() - 14, area.center().y()), background), qPrintable(failure));
        QVERIFY2(expectAt(far, background), qPrintable(failure));
        break;
    }

    std::unique_ptr<Project::Project> reopened = saveAndReopen(project.get(), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(reopened);
    QCOMPARE(reopened->layers().size(), 1);
    const QList<EffectPtr> effects = reopened->layers().first()->effects();
    QCOMPARE(effects.size(), 1);
    QCOMPARE(effects.first()->type(), effectId);
    const QVariantMap reread = effects.first()->values();
    QCOMPARE(reread.keys(), applied.keys());
    for (auto it = applied.constBegin(); it != applied.constEnd(); ++it) {
        // A colour without a default is stored as null and read back as an empty colour map, which
        // the plug-ins read as the same colour.
        if (!it.value().isValid() && reread.value(it.key()).toMap().isEmpty())
            continue;
        QString text;
        QDebug(&text) << it.key() << "read back as" << reread.value(it.key()) << "saved as" << it.value();
        QVERIFY2(reread.value(it.key()) == it.value(), qPrintable(text));
    }

    const Rendered again = render(reopened.get());
    QCOMPARE(again.messages, rendered.messages);
    const QString difference = effectsInEngineFirstDifference(again.raw, rendered.raw);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("reopened: ") + difference));
}

void TestEffectsInEngine::stackedEffectsKeepTheirOrder()
{
    // A stroke and a corner pin that enlarges the layer: stroking before the warp widens the stroke
    // with the layer, stroking after it does not, so the order shows in the pixels.
    const QVariantMap grow{{QStringLiteral("quad"),
                            QVariantMap{{QStringLiteral("topLeft"), effectsInEngineCorner(-25, -25)},
                                        {QStringLiteral("topRight"), effectsInEngineCorner(125, -25)},
                                        {QStringLiteral("bottomLeft"), effectsInEngineCorner(-25, 125)},
                                        {QStringLiteral("bottomRight"), effectsInEngineCorner(125, 125)}}}};
    const QList<QPair<QString, QVariantMap>> stack{
        {QStringLiteral("com.tallux.brelvo.effects.QuadWarp"), grow},
        {QStringLiteral("com.tallux.brelvo.effects.Outline"), effectsInEngineOutline(3, 255)},
        {QStringLiteral("com.tallux.brelvo.effects.Clarity"), QVariantMap{{QStringLiteral("amount"), 100.0}}}};

    QVector<quint16> firstOrder;
    for (bool reversed : {false, true}) {
        std::unique_ptr<Project::Project> project = makeProject();
        Project::Layer *layer = project->layers().first();
        QStringList types;
        for (int i = 0; i < stack.size(); ++i) {
            const auto &entry = stack.at(reversed ? stack.size() - 1 - i : i);
            EffectPtr effect = Project::Layer::createEffect(entry.first);
            QVERIFY(effect);
            effect->setValues(entry.second);
            layer->addEffect(effect, i);
            types.append(entry.first);
        }
        const Rendered rendered = render(project.get());
        QCOMPARE(rendered.messages, QList<RenderMessage>());
        if (reversed)
            QVERIFY2(rendered.raw != firstOrder, "the order of the effects made no difference");
        else
            firstOrder = rendered.raw;

        std::unique_ptr<Project::Project> reopened = saveAndReopen(project.get(), reversed ? QStringLiteral("stack-reversed")
                                                                                        : QStringLiteral("stack"));
        QVERIFY(reopened);
        QStringList reopenedTypes;
        for (EffectPtr effect : reopened->layers().first()->effects())
            reopenedTypes.append(effect->type());
        QCOMPARE(reopenedTypes, types);
        const Rendered again = render(reopened.get());
        QCOMPARE(again.messages, QList<RenderMessage>());
        const QString difference = effectsInEngineFirstDifference(again.raw, rendered.raw);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("reopened: ") + difference));
    }
}

void TestEffectsInEngine::effectEditsReachTheScreen()
{
    // The screen renders of one engine follow edits of an effect, its padding included, and match a
    // full render of the same state by a fresh engine.
    std::unique_ptr<Project::Project> project = makeProject();
    Project::Layer *layer = project->layers().first();
    EffectPtr outline = Project::Layer::createEffect(QStringLiteral("com.tallux.brelvo.effects.Outline"));
    QVERIFY(outline);
    outline->setValues(effectsInEngineOutline(2, 255));
    layer->addEffect(outline, 0);

    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    const QList<std::function<void()>> edits{
        [] {},
        [outline] { outline->setValue(QStringLiteral("thickness"), 6); },
        [outline] { outline->setValue(QStringLiteral("color"), effectsInEngineOutline(6, 120).value(QStringLiteral("color"))); },
        [outline] { outline->setActive(false); },
        [outline] { outline->setActive(true); },
        [layer] { layer->setEffectsDisplayMode(Project::Layer::Disable); },
    };
    for (int step = 0; step < edits.size(); ++step) {
        edits.at(step)();
        engine.requestRenderForScreen();
        if (screens.isEmpty())
            QVERIFY(screens.wait(TestLimits::waitMs()));
        const RenderResultPtr result = screens.takeFirst().at(0).value<RenderResultPtr>();
        QVERIFY(result);
        QCOMPARE(result->messages(), QList<RenderMessage>());
        // Read from the result's texture, as the window reads the canvas's picture.
        const std::shared_ptr<RenderResultTexture> texture = result->texture();
        QVERIFY(texture);
        QString failure;
        FIBITMAP *bitmap = CLImage::halfTexelsToBitmap(
            SharedTextureReader().read(texture->context(), texture->textureId(), texture->size(), &failure), texture->size());
        QVERIFY2(bitmap, qPrintable(failure));
        QVector<quint16> shown;
        if (QSize(int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap))) == effectsInEngineCanvas) {
            for (int y = 0; y < effectsInEngineCanvas.height(); ++y) {
                const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
                for (int x = 0; x < effectsInEngineCanvas.width(); ++x)
                    shown << row[x].red << row[x].green << row[x].blue << row[x].alpha;
            }
        }
        FreeImage_Unload(bitmap);
        const QString difference = effectsInEngineFirstDifference(shown, render(project.get()).raw);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(step) + difference));
    }
    // Switched off, the layer is plain again.
    QCOMPARE(render(project.get()).raw, m_plain.raw);
}

void TestEffectsInEngine::absentPluginRendersWithoutTheEffect()
{
    // An effect whose library is not installed: a real plug-in's metadata under an id no library has.
    const QString absentId = QStringLiteral("com.tallux.brelvo.effects.NotInstalled");
    QJsonObject metadata;
    const QMap<QString, QJsonObject> &installed = EffectFactory::instance().pluginMetadata();
    for (const QJsonObject &candidate : installed) {
        if (candidate.value(QStringLiteral("IID")).toString() == QLatin1String("com.tallux.brelvo.effects.Curves"))
            metadata = candidate;
    }
    QVERIFY(!metadata.isEmpty());
    metadata.insert(QStringLiteral("IID"), absentId);

    std::unique_ptr<Project::Project> project = makeProject();
    project->layers().first()->addEffect(new Project::Effects::Effect(metadata, QStringLiteral("libnot-installed.so")), 0);

    // The render goes on without it and says which effect it could not render.
    const Rendered rendered = render(project.get());
    QCOMPARE(rendered.messages.size(), 1);
    QCOMPARE(rendered.messages.first().level, int(RenderMessage::Warning));
    QVERIFY2(rendered.messages.first().text.startsWith(QStringLiteral("Could not render effect plugin ") + absentId),
             qPrintable(rendered.messages.first().text));
    QCOMPARE(rendered.raw, m_plain.raw);

    // Reopened, the file still names the effect; the registry has no plug-in for it, so the layer
    // opens without it and renders as it is.
    std::unique_ptr<Project::Project> reopened = saveAndReopen(project.get(), QStringLiteral("absent"));
    QVERIFY(reopened);
    QCOMPARE(reopened->layers().size(), 1);
    QCOMPARE(reopened->layers().first()->effects().size(), 0);
    const Rendered again = render(reopened.get());
    QCOMPARE(again.messages, QList<RenderMessage>());
    QCOMPARE(again.raw, m_plain.raw);
}

void TestEffectsInEngine::panoramaWithMaskOrEffectAsSharpAsWithout_data()
{
    QTest::addColumn<QString>("addition");
    QTest::addColumn<bool>("screen");
    for (const QString &addition : {QStringLiteral("gradient mask"), QStringLiteral("levels"), QStringLiteral("outline")}) {
        QTest::newRow(qPrintable(addition + QStringLiteral(", canvas"))) << addition << true;
        QTest::newRow(qPrintable(addition + QStringLiteral(", export"))) << addition << false;
    }
}

// A panorama far wider than the device's largest image at full size, of which the canvas shows a part,
// with a gradient mask, with Levels or with an outline: its texture is as sharp as without them, on the
// canvas and in an export, and lies where it lies without them. Each canvas row of the picture is the
// row without them times the share of it the mask leaves (all of it for the effects, which leave green
// as it is); Levels darkens red and the outline strokes the picture's top and bottom edges.
void TestEffectsInEngine::panoramaWithMaskOrEffectAsSharpAsWithout()
{
    QFETCH(QString, addition);
    QFETCH(bool, screen);
    // The picture's rows are the canvas's 8 to 71 from the bottom.
    const QSize canvas(2000, 80);
    const int firstRow = 8;
    const int lastRow = 71;
    const QString path = TestSupport::testRoot() + QStringLiteral("/panorama-40000.png");
    if (!QFile::exists(path))
        QVERIFY(effectsInEnginePanorama(QSize(40000, lastRow - firstRow + 1)).save(path));

    QVector<quint16> renders[2];
    for (int with = 0; with < 2; ++with) {
        Project::Project project(canvas);
        Project::ImageLayer *layer = effectsInEngineOnBlack(&project, path);
        layer->setName(QStringLiteral("panorama"));
        if (with == 1 && addition == QLatin1String("gradient mask")) {
            layer->addMask(new Project::Masks::GradientMask(), 0);
        } else if (with == 1) {
            const bool levels = addition == QLatin1String("levels");
            const QVariantMap values =
                levels ? QVariantMap{{QStringLiteral("levels"),
                                      QVariantMap{{QStringLiteral("channelView"), QStringLiteral("red")},
                                                  {QStringLiteral("inputBlack"), effectsInEnginePerChannel(0, 0, 0, 0)},
                                                  {QStringLiteral("inputWhite"), effectsInEnginePerChannel(1, 1, 1, 1)},
                                                  {QStringLiteral("outputBlack"), effectsInEnginePerChannel(0, 0, 0, 0)},
                                                  {QStringLiteral("outputWhite"), effectsInEnginePerChannel(1, 0.5, 1, 1)},
                                                  {QStringLiteral("outputGamma"), effectsInEnginePerChannel(1, 1, 1, 1)}}}}
                       : effectsInEngineOutline(4, 255);
            QString refused;
            EffectPtr effect = effectsInEngineEffect(levels ? QStringLiteral("com.tallux.brelvo.effects.Levels")
                                                            : QStringLiteral("com.tallux.brelvo.effects.Outline"),
                                                     values, &refused);
            QVERIFY2(effect, qPrintable(refused));
            layer->addEffect(effect, 0);
        }
        renders[with] = effectsInEngineRendered(&project, screen, canvas);
        QCOMPARE(renders[with].size(), canvas.width() * canvas.height() * 4);
    }

    const auto pixel = [&renders, canvas](int with, int x, int y) {
        return effectsInEnginePixel(renders[with], canvas, x, y);
    };
    const auto green = [&pixel](int with, int x, int y) { return double(effectsInEngineEncode(pixel(with, x, y).g)); };
    int compared = 0;
    double plainRed = 0, withRed = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        double plainSum = 0, withSum = 0, plainContrast = 0, withContrast = 0;
        for (int x = 0; x + 1 < canvas.width(); ++x) {
            plainSum += green(0, x, y);
            withSum += green(1, x, y);
            plainContrast += std::abs(green(0, x + 1, y) - green(0, x, y));
            withContrast += std::abs(green(1, x + 1, y) - green(1, x, y));
            plainRed += pixel(0, x, y).r;
            withRed += pixel(1, x, y).r;
        }
        // What the mask leaves of the row, from its brightness, which no softening changes.
        const double coverage = withSum / plainSum;
        if (coverage < 0.2)
            continue;
        const double sharpness = withContrast / plainContrast / coverage;
        double residual = 0;
        for (int x = 0; x < canvas.width(); ++x)
            residual += std::pow(green(1, x, y) - coverage * green(0, x, y), 2.0);
        residual = std::sqrt(residual / canvas.width());
        QVERIFY2(std::abs(sharpness - 1.0) < 0.05 && residual < 3.0 / 255.0,
                 qPrintable(QStringLiteral("row %1 from the bottom: %2 of the contrast its coverage %3 leaves, %4 levels "
                                           "from the row without it")
                                .arg(y)
                                .arg(sharpness)
                                .arg(coverage)
                                .arg(residual * 255.0)));
        ++compared;
    }
    QVERIFY(compared >= (lastRow - firstRow + 1) / 2);

    // The effects did their part.
    if (addition == QLatin1String("levels")) {
        QVERIFY2(std::abs(withRed / plainRed - effectsInEngineDecode(0.5f)) < 0.02,
                 qPrintable(QStringLiteral("red %1 of what it was").arg(withRed / plainRed)));
    } else if (addition == QLatin1String("outline")) {
        QString failure;
        for (const QPoint &p : {QPoint(1000, lastRow + 2), QPoint(10, firstRow - 2), QPoint(1990, lastRow + 2)}) {
            QVERIFY2(effectsInEngineClose(pixel(1, p.x(), p.y()), {0.0f, 0.0f, 1.0f, 1.0f}, &failure),
                     qPrintable(QStringLiteral("at (%1, %2): ").arg(p.x()).arg(p.y()) + failure));
        }
    }
}

void TestEffectsInEngine::panoramaEffectsAsOnAPictureTheDeviceHolds_data()
{
    QTest::addColumn<QString>("effectId");
    QTest::addColumn<QVariantMap>("values");
    QVariantMap inside = effectsInEngineOutline(6, 255);
    inside.insert(QStringLiteral("position"), QStringLiteral("inside"));
    QTest::newRow("outline inside") << QStringLiteral("com.tallux.brelvo.effects.Outline") << inside;
    QTest::newRow("outer glow") << QStringLiteral("com.tallux.brelvo.effects.OuterGlow")
                                << QVariantMap{{QStringLiteral("size"), 8.0}, {QStringLiteral("spread"), 50.0}};
    // A manual key whose light wrap and spill replacement read the canvas below where the layer lies on it;
    // the colour match, which takes statistics of the whole layer, off.
    QTest::newRow("chroma key") << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
                                << QVariantMap{{QStringLiteral("method"), QStringLiteral("Manual")},
                                               {QStringLiteral("keyColor"),
                                                QVariantMap{{QStringLiteral("r"), qRed(effectsInEngineScreen)},
                                                            {QStringLiteral("g"), qGreen(effectsInEngineScreen)},
                                                            {QStringLiteral("b"), qBlue(effectsInEngineScreen)},
                                                            {QStringLiteral("a"), 255}}},
                                               {QStringLiteral("colorMatchBackgroundEnable"), false},
                                               {QStringLiteral("lightWrapEnable"), true}};
}

// An effect that works around each pixel, on a panorama far wider than the device's largest image at full
// size: where the canvas shows it, it is drawn as on the part of the picture around what the canvas shows,
// cut to a picture the device holds whole and placed where that part lies, over a textured canvas it reads.
void TestEffectsInEngine::panoramaEffectsAsOnAPictureTheDeviceHolds()
{
    QFETCH(QString, effectId);
    QFETCH(QVariantMap, values);
    const QSize canvas(2000, 80);
    // The canvas shows the panorama's columns 30000 to 31999, off its centre, and the same of the cut
    // picture, its columns 23000 to 38999, centred.
    const QSize panorama(40000, 64);
    const QSize cut(16000, 64);
    const int cutFrom = 23000;
    const QVector2D panoramaMoved(-11.0f, 0.0f);
    const QString panoramaPath = TestSupport::testRoot() + QStringLiteral("/screen-panorama-40000.png");
    const QString cutPath = TestSupport::testRoot() + QStringLiteral("/screen-panorama-cut.png");
    const QString groundPath = TestSupport::testRoot() + QStringLiteral("/screen-panorama-ground.png");
    if (!QFile::exists(panoramaPath)) {
        QVERIFY(effectsInEngineScreenPanorama(panorama, 0).save(panoramaPath));
        QVERIFY(effectsInEngineScreenPanorama(cut, cutFrom).save(cutPath));
        QVERIFY(effectsInEngineGround(canvas).save(groundPath));
    }

    // The panorama with the effect, the cut picture with it, the panorama without it.
    QVector<quint16> renders[3];
    for (int render = 0; render < 3; ++render) {
        Project::Project project(canvas);
        Project::ImageLayer *layer = effectsInEngineOverGround(&project, groundPath, render == 1 ? cutPath : panoramaPath,
                                                               render == 1 ? QVector2D() : panoramaMoved);
        if (render < 2) {
            QString refused;
            EffectPtr effect = effectsInEngineEffect(effectId, values, &refused);
            QVERIFY2(effect, qPrintable(refused));
            layer->addEffect(effect, 0);
        }
        renders[render] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[render].size(), canvas.width() * canvas.height() * 4);
    }
    QVERIFY2(renders[0] != renders[2], "the effect changed nothing the canvas shows");
    QString failure;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            QVERIFY2(effectsInEngineClose(effectsInEnginePixel(renders[0], canvas, x, y),
                                          effectsInEnginePixel(renders[1], canvas, x, y), &failure),
                     qPrintable(QStringLiteral("at (%1, %2) from the bottom left: ").arg(x).arg(y) + failure));
        }
    }
}

// A corner pin that squeezes a panorama far wider than the device's largest image, at full size, into the
// canvas: the whole picture is drawn, as the same pin draws the picture reduced to what the device holds,
// however little of it the canvas would show unpinned.
void TestEffectsInEngine::panoramaSqueezedByCornerPinWhole()
{
    const QSize canvas(2000, 80);
    const QSize panorama(40000, 64);
    // The canvas's columns 20 to 1979 hold the pinned picture, its rows 8 to 71 as unpinned.
    const QRect pinned(20, 8, 1960, 64);
    const int reducedWidth = 16384;
    const QString panoramaPath = TestSupport::testRoot() + QStringLiteral("/smooth-panorama-40000.png");
    const QString reducedPath = TestSupport::testRoot() + QStringLiteral("/smooth-panorama-reduced.png");
    QImage picture(panorama, QImage::Format_RGB32);
    for (int x = 0; x < panorama.width(); ++x) {
        for (int y = 0; y < panorama.height(); ++y)
            picture.setPixel(x, y, effectsInEngineSmoothPanoramaColumn(x, panorama.width()));
    }
    QVERIFY(picture.save(panoramaPath));
    QVERIFY(effectsInEngineSmoothPanoramaReduced(panorama, reducedWidth).save(reducedPath));

    // The layer spans the canvas's columns -19000 to 20999: the pin's sides lie at 47.55 % and 52.45 % of it.
    const double left = 100.0 * (pinned.left() + 19000) / panorama.width();
    const double right = 100.0 * (pinned.right() + 1 + 19000) / panorama.width();
    const QVariantMap pin{{QStringLiteral("quad"),
                           QVariantMap{{QStringLiteral("topLeft"), effectsInEngineCorner(left, 0)},
                                       {QStringLiteral("topRight"), effectsInEngineCorner(right, 0)},
                                       {QStringLiteral("bottomLeft"), effectsInEngineCorner(left, 100)},
                                       {QStringLiteral("bottomRight"), effectsInEngineCorner(right, 100)}}}};
    // The panorama, then the reduced picture stretched back to the panorama's size.
    QVector<quint16> renders[2];
    for (int render = 0; render < 2; ++render) {
        Project::Project project(canvas);
        Project::ImageLayer *layer = effectsInEngineOnBlack(&project, render == 0 ? panoramaPath : reducedPath);
        if (render == 1)
            layer->setScale(QVector2D(float(panorama.width()) / reducedWidth, 1.0f));
        EffectPtr effect = Project::Layer::createEffect(QStringLiteral("com.tallux.brelvo.effects.QuadWarp"));
        QVERIFY2(effect, "the plug-in is not in the build's plug-in folder");
        effect->setValues(pin);
        layer->addEffect(effect, 0);
        renders[render] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[render].size(), canvas.width() * canvas.height() * 4);
    }

    const auto pixel = [&renders, canvas](int render, int x, int y) {
        return effectsInEnginePixel(renders[render], canvas, x, y);
    };
    QString failure;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // The pin's sides, softened by the picture's magnification back to the canvas, fall on the two
            // pictures' pixels a little differently.
            if (std::abs(x - pinned.left()) <= 4 || std::abs(x - pinned.right() - 1) <= 4)
                continue;
            // The reduced picture pinned is complete: no green below 40 of 255, no background, inside the pin.
            if (pinned.adjusted(1, 1, -1, -1).contains(x, y))
                QVERIFY2(effectsInEngineEncode(pixel(1, x, y).g) > 35.0f / 255.0f,
                         qPrintable(QStringLiteral("the reduced picture pinned at (%1, %2) from the bottom left: green %3")
                                        .arg(x).arg(y).arg(effectsInEngineEncode(pixel(1, x, y).g) * 255.0f)));
            QVERIFY2(effectsInEngineClose(pixel(0, x, y), pixel(1, x, y), &failure),
                     qPrintable(QStringLiteral("at (%1, %2) from the bottom left: ").arg(x).arg(y) + failure));
        }
    }
}

void TestEffectsInEngine::panoramaKeyedAlikeAtEitherEnd_data()
{
    QTest::addColumn<QString>("effectId");
    QTest::addColumn<QVariantMap>("values");
    const QVariantMap green{{QStringLiteral("r"), qRed(effectsInEngineScreen)},
                            {QStringLiteral("g"), qGreen(effectsInEngineScreen)},
                            {QStringLiteral("b"), qBlue(effectsInEngineScreen)},
                            {QStringLiteral("a"), 255}};
    QTest::newRow("chroma key, automatic colour")
        << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
        << QVariantMap{{QStringLiteral("method"), QStringLiteral("autoMid")},
                       {QStringLiteral("colorMatchBackgroundEnable"), false},
                       {QStringLiteral("spillSuppressionEnable"), false},
                       {QStringLiteral("lightWrapEnable"), false}};
    // A key set by hand whose colour match takes the statistics of the whole layer it keeps. (The spill's
    // replacement is the canvas below where the layer lies on it, and what lies beside the canvas differs
    // with the end shown, whatever the device holds: it is off.)
    QTest::newRow("chroma key, colour match")
        << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
        << QVariantMap{{QStringLiteral("method"), QStringLiteral("Manual")},
                       {QStringLiteral("keyColor"), green},
                       {QStringLiteral("colorMatchBackgroundEnable"), true},
                       {QStringLiteral("colorMatchBackgroundStrength"), 100},
                       {QStringLiteral("spillSuppressionEnable"), false},
                       {QStringLiteral("lightWrapEnable"), false}};
    // Keyed against a clean plate of the screen, which the whole layer gives.
    QTest::newRow("chroma key, adaptive colour")
        << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
        << QVariantMap{{QStringLiteral("method"), QStringLiteral("Manual")},
                       {QStringLiteral("keyColor"), green},
                       {QStringLiteral("adaptiveColor"), true},
                       {QStringLiteral("colorMatchBackgroundEnable"), false},
                       {QStringLiteral("spillSuppressionEnable"), false},
                       {QStringLiteral("lightWrapEnable"), false}};
    QTest::newRow("colour difference key, automatic colour")
        << QStringLiteral("com.tallux.brelvo.effects.ColorDifferenceKey")
        << QVariantMap{{QStringLiteral("keyColor"), QStringLiteral("auto")}};
}

// A keyer that reads the whole layer for its key, on a panorama far wider than the device's largest image
// at full size whose screen colour differs along it: the canvas showing the panorama's left end and the
// canvas showing its right end, which holds the same bands, are keyed alike, with the whole picture's
// screen colour, green.
void TestEffectsInEngine::panoramaKeyedAlikeAtEitherEnd()
{
    QFETCH(QString, effectId);
    QFETCH(QVariantMap, values);
    const QSize canvas(2000, 80);
    const QSize panorama(40000, 64);
    // The picture's rows are the canvas's 8 to 71 from the bottom.
    const int firstRow = 8;
    const QString panoramaPath = TestSupport::testRoot() + QStringLiteral("/key-panorama-40000.png");
    const QString groundPath = TestSupport::testRoot() + QStringLiteral("/key-panorama-ground.png");
    if (!QFile::exists(panoramaPath)) {
        QVERIFY(effectsInEngineKeyPanorama(panorama, canvas.width()).save(panoramaPath));
        QVERIFY(effectsInEngineGround(canvas).save(groundPath));
    }

    // The layer's middle lies on the canvas's; moved by 19 half canvases it shows either end.
    QVector<quint16> renders[2];
    for (int end = 0; end < 2; ++end) {
        Project::Project project(canvas);
        Project::ImageLayer *layer =
            effectsInEngineOverGround(&project, groundPath, panoramaPath, QVector2D(end == 0 ? 19.0f : -19.0f, 0.0f));
        QString refused;
        EffectPtr effect = effectsInEngineEffect(effectId, values, &refused);
        QVERIFY2(effect, qPrintable(refused));
        layer->addEffect(effect, 0);
        renders[end] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[end].size(), canvas.width() * canvas.height() * 4);
    }

    const auto pixel = [&renders, canvas](int end, int x, int y) {
        return effectsInEnginePixel(renders[end], canvas, x, y);
    };
    QString failure;
    // How far the green screen's pixels lie from its own green, at either end.
    double screenChange[2] = {0, 0};
    int screenPixels = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // The two ends' pixels fall on the reduced picture's pixels a little differently: the bands'
            // edges may differ.
            const int band = x % effectsInEngineKeyBand;
            if (band < 6 || band >= effectsInEngineKeyBand - 6)
                continue;
            QVERIFY2(effectsInEngineClose(pixel(1, x, y), pixel(0, x, y), &failure),
                     qPrintable(QStringLiteral("at (%1, %2) from the bottom left: the right end's ").arg(x).arg(y) +
                                failure));
            if (x / effectsInEngineKeyBand % 4 == 0 && y >= firstRow && y < firstRow + panorama.height()) {
                for (int end = 0; end < 2; ++end)
                    screenChange[end] += std::abs(double(effectsInEngineEncode(pixel(end, x, y).g)) -
                                                  qGreen(effectsInEngineScreen) / 255.0);
                ++screenPixels;
            }
        }
    }
    // Keyed with green, the green screen gives way to the ground, or its colour to what the keyer leaves.
    for (int end = 0; end < 2; ++end)
        QVERIFY2(screenChange[end] / screenPixels > 60.0 / 255.0,
                 qPrintable(QStringLiteral("the green screen at the %1 end lies %2 levels of green from its own")
                                .arg(end == 0 ? QStringLiteral("left") : QStringLiteral("right"))
                                .arg(screenChange[end] / screenPixels * 255.0)));
}

void TestEffectsInEngine::panoramaShownWholeAsSharpAsThePlainLayer_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("effectId");
    QTest::addColumn<QVariantMap>("values");
    const QVariantMap identity{{QStringLiteral("levels"),
                                QVariantMap{{QStringLiteral("channelView"), QStringLiteral("all")},
                                            {QStringLiteral("inputBlack"), effectsInEnginePerChannel(0, 0, 0, 0)},
                                            {QStringLiteral("inputWhite"), effectsInEnginePerChannel(1, 1, 1, 1)},
                                            {QStringLiteral("outputBlack"), effectsInEnginePerChannel(0, 0, 0, 0)},
                                            {QStringLiteral("outputWhite"), effectsInEnginePerChannel(1, 1, 1, 1)},
                                            {QStringLiteral("outputGamma"), effectsInEnginePerChannel(1, 1, 1, 1)}}}};
    // Keyers that find their key in the whole layer, which leave black and white as they are.
    const QVariantMap autoKey{{QStringLiteral("method"), QStringLiteral("autoMid")},
                              {QStringLiteral("colorMatchBackgroundEnable"), false},
                              {QStringLiteral("spillSuppressionEnable"), false},
                              {QStringLiteral("lightWrapEnable"), false}};
    for (int width : {40000, 17000}) {
        QTest::newRow(qPrintable(QStringLiteral("levels, %1 wide").arg(width)))
            << width << QStringLiteral("com.tallux.brelvo.effects.Levels") << identity;
        QTest::newRow(qPrintable(QStringLiteral("chroma key, automatic colour, %1 wide").arg(width)))
            << width << QStringLiteral("com.tallux.brelvo.effects.ChromaKey") << autoKey;
    }
    // Keyed against a clean plate of the screen, which the whole layer gives.
    QTest::newRow("chroma key, adaptive colour, 40000 wide")
        << 40000 << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
        << QVariantMap{{QStringLiteral("method"), QStringLiteral("Manual")},
                       {QStringLiteral("keyColor"), QVariantMap{{QStringLiteral("r"), qRed(effectsInEngineScreen)},
                                                                {QStringLiteral("g"), qGreen(effectsInEngineScreen)},
                                                                {QStringLiteral("b"), qBlue(effectsInEngineScreen)},
                                                                {QStringLiteral("a"), 255}}},
                       {QStringLiteral("adaptiveColor"), true},
                       {QStringLiteral("colorMatchBackgroundEnable"), false},
                       {QStringLiteral("spillSuppressionEnable"), false},
                       {QStringLiteral("lightWrapEnable"), false}};
    // An outline grows the layer's image on every side, off the canvas here; the picture within keeps its
    // detail on the canvas's grid wherever the padding puts the layer's own pixels.
    QTest::newRow("outline outside, 40000 wide")
        << 40000 << QStringLiteral("com.tallux.brelvo.effects.Outline") << effectsInEngineOutline(5, 255);
    // Clarity reads all of its input: where the canvas shows all of the picture, it reads it as kept sharp.
    QTest::newRow("clarity at rest, 40000 wide")
        << 40000 << QStringLiteral("com.tallux.brelvo.effects.Clarity")
        << QVariantMap{{QStringLiteral("amount"), 0.0}, {QStringLiteral("structure"), 0.0}};
    // The light of the grey canvas wrapped around the keyed screen's edge, where the picture kept lies on it.
    QVariantMap wrapped = autoKey;
    wrapped.insert(QStringLiteral("lightWrapEnable"), true);
    QTest::newRow("chroma key, light wrap, 40000 wide")
        << 40000 << QStringLiteral("com.tallux.brelvo.effects.ChromaKey") << wrapped;
    QTest::newRow("colour difference key, automatic colour, 40000 wide")
        << 40000 << QStringLiteral("com.tallux.brelvo.effects.ColorDifferenceKey")
        << QVariantMap{{QStringLiteral("keyColor"), QStringLiteral("auto")}};
}

// A panorama wider than the device's largest image, scaled to fill a canvas as wide as the device draws, so
// that the canvas shows all of it: with an effect that leaves its black and white detail as it is, the
// export holds the exact area average of the picture under each canvas pixel as closely as the export of
// the plain layer does, however fine the detail.
void TestEffectsInEngine::panoramaShownWholeAsSharpAsThePlainLayer()
{
    QFETCH(int, width);
    QFETCH(QString, effectId);
    QFETCH(QVariantMap, values);
    const QSize canvas(16384, 8);
    const float scale = float(canvas.width()) / float(width);
    // The picture covers every canvas row, so that each canvas pixel lies on it.
    const QSize picture(width, int(std::ceil(2.0 * canvas.height() / double(scale))));
    const QString path = TestSupport::testRoot() + QStringLiteral("/detail-panorama-%1.png").arg(width);
    QVERIFY(effectsInEngineSaveDetailPanorama(picture, path));

    // The plain layer, then the layer with the effect.
    QVector<quint16> renders[2];
    for (int with = 0; with < 2; ++with) {
        Project::Project project(canvas);
        // A grey canvas, which a keyer wraps around its screen's edge.
        project.setBackground(QColor(128, 128, 128));
        const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(path));
        layer->setScale(QVector2D(scale, scale));
        project.addLayer(layer, 0);
        if (with == 1) {
            QString refused;
            EffectPtr effect = effectsInEngineEffect(effectId, values, &refused);
            QVERIFY2(effect, qPrintable(refused));
            layer->addEffect(effect, 0);
        }
        renders[with] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[with].size(), canvas.width() * canvas.height() * 4);
    }

    // The layer's middle lies on the canvas's.
    const double left = canvas.width() / 2.0 - double(width) * double(scale) / 2.0;
    const std::vector<double> reference = effectsInEngineDetailReference(width, left, double(scale), canvas.width());
    // Canvas columns of the 1 px lines and of the ruler, away from the screen (and the light a keyer wraps
    // around its edge) and the picture's ends.
    const int first = int(std::ceil((effectsInEngineDetailScreen + 200) * double(scale) + left));
    const int last = canvas.width() - 8;
    const int row = canvas.height() / 2;
    EffectsInEngineDetailFigures figures[2];
    for (int with = 0; with < 2; ++with)
        figures[with] = effectsInEngineDetailFigures(renders[with], canvas, row, reference, left, double(scale), first, last);
    const QString said = QStringLiteral("plain layer %1 dB, %2 of the lines' contrast and %3 of the ruler's; "
                                         "with the effect %4 dB, %5 and %6")
                             .arg(figures[0].psnr).arg(figures[0].lines).arg(figures[0].ruler)
                             .arg(figures[1].psnr).arg(figures[1].lines).arg(figures[1].ruler);
    QVERIFY2(figures[0].psnr > 40.0, qPrintable(said));
    // The keyers' and clarity's own arithmetic in half floats may move a pixel by a fraction of a level
    // (45 dB); a picture softened by a reduction lies tens of dB further off.
    QVERIFY2(figures[1].psnr > std::min(figures[0].psnr - 3.0, 45.0) &&
                 std::abs(figures[1].lines - figures[0].lines) < 0.02 &&
                 std::abs(figures[1].ruler - figures[0].ruler) < 0.02,
             qPrintable(said));
}

// A soft vector mask on a panorama far wider than the device's largest image at full size, whose edge lies
// just beside the canvas: the softness it spreads onto the canvas's first columns is the softness the same
// edge spreads where the canvas shows it in its middle, with the layer moved by half a canvas.
void TestEffectsInEngine::panoramaSoftMaskAtTheCanvasEdgeAsInItsMiddle()
{
    const QSize canvas(2000, 80);
    const QSize panorama(40000, 64);
    const QString path = TestSupport::testRoot() + QStringLiteral("/panorama-40000.png");
    if (!QFile::exists(path))
        QVERIFY(effectsInEnginePanorama(panorama).save(path));
    // Unmoved, the canvas shows the panorama's columns 19000 to 20999; the mask keeps its columns 18990 to
    // 22989, its edge ten columns beside the canvas, softened over some thirty columns either side.
    const double from = 18990.0 / panorama.width();
    const double to = 22990.0 / panorama.width();
    const auto corner = [](double x, double y) {
        return ProjectVectorMaskPoint(ProjectVectorMaskPoint::Straight, QPointF(x, y), QPointF(), QPointF());
    };

    // Masked at the canvas's edge, masked in the canvas's middle (moved a half canvas right), plain there.
    QVector<quint16> renders[3];
    for (int render = 0; render < 3; ++render) {
        Project::Project project(canvas);
        Project::ImageLayer *layer = effectsInEngineOnBlack(&project, path);
        layer->setTranslate(QVector2D(render == 0 ? 0.0f : 1.0f, 0.0f));
        if (render < 2) {
            auto *mask = new Project::Masks::VectorMask();
            mask->setPoints({corner(from, 0.0), corner(to, 0.0), corner(to, 1.0), corner(from, 1.0)});
            mask->setClosed(true);
            mask->setSoftness(50.0);
            layer->addMask(mask, 0);
        }
        renders[render] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[render].size(), canvas.width() * canvas.height() * 4);
    }

    const auto pixel = [&renders, canvas](int render, int x, int y) {
        return effectsInEnginePixel(renders[render], canvas, x, y);
    };
    // The edge's softness does reach the canvas: its first column keeps part of the picture only.
    double kept = 0, whole = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        kept += pixel(1, canvas.width() / 2, y).g;
        whole += pixel(2, canvas.width() / 2, y).g;
    }
    QVERIFY2(kept < 0.97 * whole && kept > 0.3 * whole, qPrintable(QStringLiteral("%1 of the picture kept").arg(kept / whole)));
    QString failure;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width() / 2; ++x) {
            QVERIFY2(effectsInEngineClose(pixel(0, x, y), pixel(1, x + canvas.width() / 2, y), &failure),
                     qPrintable(QStringLiteral("at (%1, %2) from the bottom left: ").arg(x).arg(y) + failure));
        }
    }
}

void TestEffectsInEngine::tallPanoramaClarityAlikeWhereverShown_data()
{
    QTest::addColumn<int>("canvasHeight");
    // How many rows down the layer moves for the second render.
    QTest::addColumn<int>("moved");
    // The 2000 rows shown and the 188 clarity reads around them either way fit the device: kept at full size.
    QTest::newRow("the part shown and its reach within the device") << 2000 << 1000;
    // 16300 rows shown (16150 moved) and that reach do not: the whole picture, reduced, in both renders.
    QTest::newRow("the part shown and its reach past the device") << 16300 << 500;
}

// Clarity on a panorama taller than the device's largest image at full size, of which the canvas shows a
// part: its coarsest detail spans far more rows than any padding says, yet each row of the picture comes out
// alike wherever the canvas shows it, here with the layer moved down.
void TestEffectsInEngine::tallPanoramaClarityAlikeWhereverShown()
{
    QFETCH(int, canvasHeight);
    QFETCH(int, moved);
    const QSize canvas(200, canvasHeight);
    const QSize panorama(200, 17000);
    const QString path = TestSupport::testRoot() + QStringLiteral("/tall-panorama-17000.png");
    if (!QFile::exists(path)) {
        // Slow waves down and across it, which clarity works on at every scale.
        QImage picture(panorama, QImage::Format_RGB32);
        for (int y = 0; y < panorama.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < panorama.width(); ++x)
                row[x] = qRgb(int(128 + 80 * std::sin(y * 2.0 * M_PI / 397.0)),
                              int(128 + 60 * std::sin(x * 2.0 * M_PI / 151.0 + y / 500.0)), 100);
        }
        QVERIFY(picture.save(path));
    }

    QVector<quint16> renders[2];
    for (int render = 0; render < 2; ++render) {
        Project::Project project(canvas);
        Project::ImageLayer *layer = effectsInEngineOnBlack(&project, path);
        // A translation of 1 moves the layer by half the canvas.
        layer->setTranslate(QVector2D(0.0f, render == 0 ? 0.0f : float(2.0 * moved / canvas.height())));
        QString refused;
        EffectPtr effect = effectsInEngineEffect(QStringLiteral("com.tallux.brelvo.effects.Clarity"),
                                                 {{QStringLiteral("amount"), 100.0}, {QStringLiteral("structure"), 50.0}},
                                                 &refused);
        QVERIFY2(effect, qPrintable(refused));
        layer->addEffect(effect, 0);
        renders[render] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[render].size(), canvas.width() * canvas.height() * 4);
    }

    // Rows count from the bottom: moved down, the picture's row at the first render's row y lies that many rows
    // lower.
    const QString failure = effectsInEngineFirstUnlike(renders[1], renders[0], canvas, moved);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("the picture's row ") + failure));
}

void TestEffectsInEngine::scaledUpPanoramaClarityAsOnAPictureTheDeviceHolds_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("canvasWidth");
    // A picture filling a canvas twice as tall as itself: the canvas shows 2000 of its columns.
    QTest::newRow("twice its size") << 2.0f << 4000;
    // The canvas, as wide as the device draws, shows 14895 columns: with what clarity reads around them they
    // just fit the device.
    QTest::newRow("a tenth larger, on the widest canvas") << 1.1f << 16384;
}

// Clarity on a panorama wider than the device's largest image, scaled up on the canvas so that the part the
// canvas shows, with what clarity reads around it, fits the device at the render's resolution: the export is
// as sharp as, and holds the same pixels as, the same clarity on a picture the device holds whole, cut from
// the panorama around that part on the grid of clarity's coarsest level and scaled the same way.
void TestEffectsInEngine::scaledUpPanoramaClarityAsOnAPictureTheDeviceHolds()
{
    QFETCH(float, scale);
    QFETCH(int, canvasWidth);
    // 256 rows: six levels of half-resolution luminance, a pixel of the coarsest spanning 64 columns.
    const QSize panorama(40000, 256);
    // The panorama's columns 12032 (188 x 64) to 27967, whose middle is the panorama's.
    const QSize cut(15936, 256);
    const int cutFrom = 12032;
    const QSize canvas(canvasWidth, int(std::ceil(panorama.height() * double(scale))));
    const QString panoramaPath = TestSupport::testRoot() + QStringLiteral("/grey-detail-panorama-40000x256.png");
    const QString cutPath = TestSupport::testRoot() + QStringLiteral("/grey-detail-panorama-cut-%1.png").arg(cutFrom);
    // Mid tones, whose detail clarity raises.
    const QRgb dark = qRgb(100, 100, 100);
    const QRgb light = qRgb(140, 140, 140);
    QVERIFY(effectsInEngineSaveDetailPanorama(panorama, panoramaPath, 0, dark, light));
    QVERIFY(effectsInEngineSaveDetailPanorama(cut, cutPath, cutFrom, dark, light));

    // The panorama with clarity, the cut picture with it, the cut picture plain; each layer's middle lies on
    // the canvas's.
    QVector<quint16> renders[3];
    for (int render = 0; render < 3; ++render) {
        Project::Project project(canvas);
        Project::ImageLayer *layer = effectsInEngineOnBlack(&project, render == 0 ? panoramaPath : cutPath);
        layer->setScale(QVector2D(scale, scale));
        if (render < 2) {
            QString refused;
            EffectPtr effect = effectsInEngineEffect(QStringLiteral("com.tallux.brelvo.effects.Clarity"),
                                                     {{QStringLiteral("amount"), 100.0}, {QStringLiteral("structure"), 100.0}},
                                                     &refused);
            QVERIFY2(effect, qPrintable(refused));
            layer->addEffect(effect, 0);
        }
        renders[render] = effectsInEngineRendered(&project, false, canvas);
        QCOMPARE(renders[render].size(), canvas.width() * canvas.height() * 4);
    }

    // The figures of the panorama's middle row, and of the plain cut picture's, against the cut picture with
    // clarity, away from the canvas's edges, which the composite filters over the black beyond.
    const int row = canvas.height() / 2;
    const double left = canvas.width() / 2.0 - panorama.width() * double(scale) / 2.0;
    std::vector<double> reference(size_t(canvas.width()));
    for (int x = 0; x < canvas.width(); ++x)
        reference[size_t(x)] = double(effectsInEngineEncode(effectsInEnginePixel(renders[1], canvas, x, row).r));
    const int first = 4;
    const int last = canvas.width() - 4;
    const EffectsInEngineDetailFigures panoramaFigures =
        effectsInEngineDetailFigures(renders[0], canvas, row, reference, left, double(scale), first, last);
    const EffectsInEngineDetailFigures plainFigures =
        effectsInEngineDetailFigures(renders[2], canvas, row, reference, left, double(scale), first, last);
    const QString said = QStringLiteral("the panorama %1 dB from the cut picture, %2 of its lines' contrast and %3 of "
                                        "its ruler's; the plain cut picture %4 dB, %5 and %6")
                             .arg(panoramaFigures.psnr).arg(panoramaFigures.lines).arg(panoramaFigures.ruler)
                             .arg(plainFigures.psnr).arg(plainFigures.lines).arg(plainFigures.ruler);
    // Clarity raised the detail; on the panorama as on the cut picture, within its half floats' rounding.
    QVERIFY2(plainFigures.psnr < 40.0 && plainFigures.ruler < 0.9, qPrintable(said));
    QVERIFY2(panoramaFigures.psnr > 45.0 && std::abs(panoramaFigures.lines - 1.0) < 0.02 &&
                 std::abs(panoramaFigures.ruler - 1.0) < 0.02,
             qPrintable(said));
    // Every pixel, the picture's top and bottom rows among them.
    const QString failure = effectsInEngineFirstUnlike(renders[0], renders[1], canvas);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// A panorama wider than the device's largest image, scaled down and turned by 5 degrees, of which the
// canvas shows a part: each canvas pixel holds the area average of the picture under it, the 1 px lines
// and the ruler keeping their contrast as the unturned picture does, and no softer.
void TestEffectsInEngine::turnedPanoramaAsSharpAsTheAreaUnderEachPixel()
{
    const QSize canvas(400, 32);
    const int width = 40000;
    const float scale = 0.4096f;
    const float degrees = 5.0f;
    // Rows enough that the turned picture covers every canvas pixel.
    const QSize picture(width, 240);
    const QString path = TestSupport::testRoot() + QStringLiteral("/detail-panorama-turned.png");
    QVERIFY(effectsInEngineSaveDetailPanorama(picture, path));
    Project::Project project(canvas);
    project.setBackground(Qt::black);
    const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
    auto *layer = new Project::ImageLayer(assets->assetForFile(path));
    layer->setScale(QVector2D(scale, scale));
    layer->setRotation(degrees);
    project.addLayer(layer, 0);
    const QVector<quint16> render = effectsInEngineRendered(&project, false, canvas);
    QCOMPARE(render.size(), canvas.width() * canvas.height() * 4);

    // The picture's columns in linear light, summed from its left edge, for exact averages along a line.
    std::vector<double> sums(size_t(width) + 1, 0.0);
    for (int x = 0; x < width; ++x)
        sums[size_t(x) + 1] = sums[size_t(x)] + double(effectsInEngineDecode(qRed(effectsInEngineDetailColumn(x)) / 255.0f));
    const auto integral = [&sums, width](double u) {
        const double clamped = qBound(0.0, u, double(width));
        const int whole = std::min(int(clamped), width - 1);
        return sums[size_t(whole)] + (clamped - whole) * (sums[size_t(whole) + 1] - sums[size_t(whole)]);
    };
    // A canvas point (x right, y up from the canvas's middle) lies on the picture's column
    // width / 2 + (x cos t - y sin t) / scale: the layer turns about its middle, which lies on the canvas's.
    const double turn = double(degrees) * M_PI / 180.0;
    const auto column = [&](double x, double y) {
        return width / 2.0 + (std::cos(turn) * (x - canvas.width() / 2.0) - std::sin(turn) * (y - canvas.height() / 2.0)) /
                                 double(scale);
    };
    const int subRows = 64;
    double squares = 0, contrast[2] = {0, 0}, referenceContrast[2] = {0, 0};
    int pixels = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        double previous = 0, previousReference = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            double sum = 0;
            for (int r = 0; r < subRows; ++r) {
                const double py = y + (r + 0.5) / subRows;
                const double from = column(x, py);
                const double to = column(x + 1, py);
                sum += (integral(to) - integral(from)) / (to - from);
            }
            const double reference = double(effectsInEngineEncode(float(sum / subRows)));
            const double value = double(effectsInEngineEncode(effectsInEnginePixel(render, canvas, x, y).r));
            squares += std::pow(value - reference, 2.0);
            ++pixels;
            if (x > 0) {
                const int region = int(std::floor(column(x, y + 0.5))) % 2000 < 1000 ? 0 : 1;
                contrast[region] += std::abs(value - previous);
                referenceContrast[region] += std::abs(reference - previousReference);
            }
            previous = value;
            previousReference = reference;
        }
    }
    const double psnr = -10.0 * std::log10(std::max(squares / pixels, 1e-12));
    const double lines = contrast[0] / referenceContrast[0];
    const double ruler = contrast[1] / referenceContrast[1];
    QVERIFY2(psnr > 40.0 && std::abs(lines - 1.0) < 0.03 && std::abs(ruler - 1.0) < 0.03,
             qPrintable(QStringLiteral("%1 dB from the area under each pixel, %2 of the lines' contrast and %3 of the ruler's")
                            .arg(psnr)
                            .arg(lines)
                            .arg(ruler)));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestEffectsInEngine)
#include "tst_effectsinengine.moc"
