/*
 * Checks how layers become device images, in two kinds of test. Table-driven tests compute only
 * sizes and windows: how a padded layer is limited, and which part of a picture larger than the
 * device is kept, at what density and grid phase. The other tests render one layer through a
 * shared LayerRenderer, read the result back and compare it with values worked out on the CPU. One
 * environment, context and renderer serve the whole run, so context messages are drained before
 * each test. Device images have their bottom row first while QImage has its top row first, so
 * expected values are looked up with the row flipped.
 */
#include "plugins/framework/include/SrgbTransfer.h"
#include "tests/render/RenderTestEnvironment.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestSupport.h"

#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "render/CLMemoryManager.h"
#include "render/LayerImageFit.h"
#include "render/LayerRenderer.h"
#include "render/RenderContext.h"
#include "render/RenderRequest.h"
#include "render/RenderResult.h"
#include "render/ShownLayerArea.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"

#include <QColorSpace>
#include <QFile>
#include <QFloat16>
#include <QGuiApplication>
#include <QImage>
#include <QMatrix4x4>
#include <QtTest/QtTest>

#include <FreeImage.h>
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Colour is not premultiplied by alpha: the tests expect a layer's full colour even where its
// alpha is low or 0.
struct LayerRendererTestPixel
{
    float r = 0, g = 0, b = 0, a = 0;
};

// Level 0 of a device image, row 0 (the bottom row) first.
QVector<LayerRendererTestPixel> layerRendererTestRead(CLImage *image)
{
    // Stays empty when the read-back gives no bitmap, so callers see no pixels rather than invalid
    // ones.
    QVector<LayerRendererTestPixel> pixels;
    FIBITMAP *bitmap = image->readBack();
    if (!bitmap)
        return pixels;
    const int width = int(FreeImage_GetWidth(bitmap));
    const int height = int(FreeImage_GetHeight(bitmap));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x)
            pixels.append({row[x].red / 65535.0f, row[x].green / 65535.0f, row[x].blue / 65535.0f,
                           row[x].alpha / 65535.0f});
    }
    // The bitmap from readBack() belongs to this function and has to be released on this path.
    FreeImage_Unload(bitmap);
    return pixels;
}

// Level 0 of a half-float device image as it is, values outside 0..1 included; row 0 first.
QVector<LayerRendererTestPixel> layerRendererTestReadUnclipped(CLContext *cl, CLImage *image)
{
    QVector<LayerRendererTestPixel> pixels;
    // Four halves per pixel, packed without row padding, which matches the row pitch of 0 passed
    // to the read below.
    std::vector<qfloat16> halves(size_t(image->size().width()) * size_t(image->size().height()) * 4);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(image->size().width()), size_t(image->size().height()), 1};
    // The channel type is tested first, so the read is issued only when the image's texels have
    // the 8 bytes the buffer was sized for. CL_TRUE makes the read block, so the halves are
    // complete before they are converted.
    if (image->channelType() != CLChannelType_Half
        || clEnqueueReadImage(cl->commandQueue(), image->image(), CL_TRUE, origin, region, 0, 0, halves.data(), 0,
                              nullptr, nullptr) != CL_SUCCESS)
        return pixels;
    for (size_t i = 0; i < halves.size(); i += 4)
        pixels.append({float(halves[i]), float(halves[i + 1]), float(halves[i + 2]), float(halves[i + 3])});
    return pixels;
}

// Turns an sRGB-encoded file value into the linear value that picture layers are expected to hold
// on the device.
float layerRendererTestDecode(float v)
{
    return SrgbTransfer::decode(v);
}

// Half-float storage and the 16-bit read-back each lose about one part in 2000.
const float layerRendererTestTolerance = 2.0e-3f;

// Compares each channel on its own: with 0.25 expected, 0.2515 passes and 0.2525 does not. The
// test is written as "within tolerance", so a NaN in either pixel counts as a mismatch. The
// failure text is written only when false is returned.
bool layerRendererTestClose(const LayerRendererTestPixel &actual, const LayerRendererTestPixel &expected,
                            QString *failure)
{
    const float tolerance = layerRendererTestTolerance;
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
        return true;
    *failure = QStringLiteral("got (%1 %2 %3 %4), expected (%5 %6 %7 %8)")
                   .arg(actual.r)
                   .arg(actual.g)
                   .arg(actual.b)
                   .arg(actual.a)
                   .arg(expected.r)
                   .arg(expected.g)
                   .arg(expected.b)
                   .arg(expected.a);
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init() called before
// each run.
class TestLayerRenderer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sizeLimit_data();
    void sizeLimit();
    void pictureBeyondTheDeviceKeepsWhatTheCanvasUses_data();
    void pictureBeyondTheDeviceKeepsWhatTheCanvasUses();
    void pictureBeyondTheDeviceOnTheCanvasGrid_data();
    void pictureBeyondTheDeviceOnTheCanvasGrid();
    void pictureBeyondTheDeviceUnderMasksAndEffects_data();
    void pictureBeyondTheDeviceUnderMasksAndEffects();
    void pictureBeyondTheDeviceUnderEffectsOnTheCanvasGrid_data();
    void pictureBeyondTheDeviceUnderEffectsOnTheCanvasGrid();
    void unpaddedSizes();
    void solidLayerAtRenderScale();
    void imageLayerDecodedUpright();
    void imageLayerReducedFromHalfSizeLevel();
    void imageLayerThroughItsProfile();
    void textLayerCoverage();
    void layerMask_data();
    void layerMask();
    void missingPluginLeavesLayerAndWarns();

private:
    RenderTreeLayer solidLayer(QSize size, const QColor &color) const;
    // Hands back the source picture as well as the asset, so that a test can compute its expected
    // pixels from the same values. The result is null if saving fails or the asset is not an
    // image.
    std::shared_ptr<Project::AssetItemImage> photoAsset(QImage *picture);

    // Owns the test device setup; the context below is shared with it.
    std::unique_ptr<RenderTestEnvironment> m_environment;
    std::shared_ptr<RenderContext> m_context;
    std::unique_ptr<LayerRenderer> m_renderer;
    // Passed by address to the asset manager, so it is declared before it and is destroyed after
    // it.
    QObject m_project;
    std::shared_ptr<Project::AssetManager> m_assets;
};

void TestLayerRenderer::initTestCase()
{
    // A failed QVERIFY2 leaves this function at once, before anything is built on a context that
    // could not be set up. Qt Test then skips the test functions.
    m_environment = std::make_unique<RenderTestEnvironment>();
    QVERIFY2(m_environment->error().isEmpty(), qPrintable(m_environment->error()));
    m_context = m_environment->context;
    m_renderer = std::make_unique<LayerRenderer>(m_context);
    m_assets = std::make_shared<Project::AssetManager>(&m_project);
}

void TestLayerRenderer::cleanupTestCase()
{
    // The renderer goes first because it was built on the context, and the environment that
    // supplied the context goes last. Resetting an empty pointer does nothing, so this also works
    // after a failed initTestCase().
    m_renderer.reset();
    m_assets.reset();
    m_context.reset();
    m_environment.reset();
}

void TestLayerRenderer::init()
{
    // Discards what earlier tests or the setup left behind. Without it, a test that expects an
    // empty message list could fail over messages it did not cause.
    m_context->clContext()->takeMessages();
}

RenderTreeLayer TestLayerRenderer::solidLayer(QSize size, const QColor &color) const
{
    RenderTreeLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("solid");
    // The layer kinds used in these tests are 0 for a picture, 1 for a solid colour and 2 for
    // text.
    layer.type = 1;
    layer.width = float(size.width());
    layer.height = float(size.height());
    layer.solidColor = color;
    // Fresh ids on every call, so no two layers made here can be taken for the same one.
    layer.textureId = QUuid::createUuid();
    return layer;
}

std::shared_ptr<Project::AssetItemImage> TestLayerRenderer::photoAsset(QImage *picture)
{
    // Smooth colour ramps with some texture, like a photograph at this size.
    *picture = QImage(8, 6, QImage::Format_RGB32);
    // Red runs from 20 to 223 and green from 230 down to 45, so neither leaves 0..255. Blue wraps:
    // at x = 7, y = 5 it is 845 % 256 = 77. The file is a PNG, which is lossless, so the picture
    // in memory stays an exact reference.
    for (int y = 0; y < picture->height(); ++y) {
        for (int x = 0; x < picture->width(); ++x)
            picture->setPixel(x, y, qRgb(20 + x * 29, 230 - y * 37, (x * y * 23 + 40) % 256));
    }
    const QString path = TestSupport::testRoot() + QStringLiteral("/photo.png");
    if (!picture->save(path))
        return nullptr;
    // The cast gives null if the manager made another kind of asset, which is why callers verify
    // the pointer before use.
    return std::dynamic_pointer_cast<Project::AssetItemImage>(m_assets->assetForFile(path));
}

void TestLayerRenderer::sizeLimit_data()
{
    QTest::addColumn<QSize>("layer");
    QTest::addColumn<QSize>("padded");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("small layer, small padding") << QSize(100, 50) << QSize(120, 66) << QSize(120, 66);
    // The layer's own size wins over the limit: at 64 Mpx it is already past 52 Mpx, so all
    // padding is dropped but the layer itself is not reduced.
    QTest::newRow("64 Mpx layer keeps its size") << QSize(8000, 8000) << QSize(9000, 9000) << QSize(8000, 8000);
    // Padding is cut back rather than dropped. 100 Mpx is too much, and the result of 7000 x 7000
    // is 49 Mpx, still larger than the 6000 x 6000 layer.
    QTest::newRow("36 Mpx padded to 100 Mpx") << QSize(6000, 6000) << QSize(10000, 10000) << QSize(7000, 7000);
    // Pins the boundary: 5200 x 10000 is 52 Mpx exactly and must come back unchanged, so the limit
    // is inclusive.
    QTest::newRow("exactly 52 Mpx is kept") << QSize(4000, 4000) << QSize(5200, 10000) << QSize(5200, 10000);
}

void TestLayerRenderer::sizeLimit()
{
    QFETCH(QSize, layer);
    QFETCH(QSize, padded);
    QFETCH(QSize, expected);
    QCOMPARE(LayerRenderer::limitMaxSize(layer, padded), expected);
}

void TestLayerRenderer::pictureBeyondTheDeviceKeepsWhatTheCanvasUses_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<float>("renderScale");
    QTest::addColumn<float>("layerScale");
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<quint64>("deviceBytes");
    QTest::addColumn<QSizeF>("density");
    QTest::addColumn<QRect>("window");
    // 8 GiB. A full 16384 x 16384 image at 8 bytes per pixel takes 2 GiB, so in rows using this
    // value only the side lengths can force a reduction.
    const quint64 plenty = quint64(1) << 33;
    // A device of 16384 x 16384 images.
    QTest::newRow("40000 at full size on a 16000 canvas keeps full density, as the part shown")
        << QSize(40000, 3000) << 1.0f << 1.0f << QRectF(12000, 0, 16000, 3000) << plenty << QSizeF(1, 1)
        << QRect(11998, 0, 16004, 3000);
    // The window is in stored pixels, not picture pixels: 12000 * 0.5 = 6000, less a margin of 2
    // gives 5998, and 16000 * 0.5 + 4 gives a width of 8004. The height has no margin because the
    // part shown already reaches both ends of the picture.
    QTest::newRow("at a reduced render scale, the part shown at that scale")
        << QSize(40000, 3000) << 0.5f << 1.0f << QRectF(12000, 0, 16000, 3000) << plenty << QSizeF(0.5, 0.5)
        << QRect(5998, 0, 8004, 1500);
    // 40000 * 0.25 = 10000 columns fit the device, so the whole picture is kept at the scale at
    // which it is drawn.
    QTest::newRow("scaled down on the canvas, at the layer's scale")
        << QSize(40000, 3000) << 1.0f << 0.25f << QRectF(0, 0, 40000, 3000) << plenty << QSizeF(0.25, 0.25)
        << QRect(0, 0, 10000, 750);
    // The part shown ends at x = -7000, entirely outside the picture. The window must still be a
    // valid one, hence a single pixel instead of an empty rectangle.
    QTest::newRow("beside the canvas, one pixel")
        << QSize(40000, 3000) << 1.0f << 1.0f << QRectF(-9000, 0, 2000, 3000) << plenty << QSizeF(1, 1)
        << QRect(0, 0, 1, 1);
    // An empty shown rectangle stands for the whole picture. Only the width is too large, so only
    // it is reduced, to 16384 / 40000 = 0.4096, while the 3000 rows keep full density.
    QTest::newRow("the whole needed (effects, masks), reduced to the device's width")
        << QSize(40000, 3000) << 1.0f << 1.0f << QRectF() << plenty << QSizeF(16384.0 / 40000, 1)
        << QRect(0, 0, 16384, 3000);
    // The layer's scale of 0.25 is not applied when the whole is needed: the density is 0.4096, as
    // in the row above, not 0.25.
    QTest::newRow("the whole needed on a layer scaled down, reduced only as far as the device needs")
        << QSize(40000, 3000) << 1.0f << 0.25f << QRectF() << plenty << QSizeF(16384.0 / 40000, 1)
        << QRect(0, 0, 16384, 3000);
    // No exact window is given, as its width depends on rounding. The empty rectangle makes the
    // test check instead that the width comes close to the device's.
    QTest::newRow("the part shown beyond the device, reduced to fit")
        << QSize(40000, 3000) << 1.0f << 1.0f << QRectF(0, 0, 20000, 3000) << plenty
        << QSizeF(16384.0 / 20004, 1) << QRect();
    // Here the byte limit decides, not the side length: at 8 bytes per pixel 10000 x 10000 needs
    // 800 MB and 200 MB are allowed. A quarter of the pixels means half of each side.
    QTest::newRow("the allocation limit reduces both sides alike")
        << QSize(10000, 10000) << 1.0f << 1.0f << QRectF() << quint64(8) * 5000 * 5000 << QSizeF(0.5, 0.5)
        << QRect(0, 0, 5000, 5000);
}

void TestLayerRenderer::pictureBeyondTheDeviceKeepsWhatTheCanvasUses()
{
    QFETCH(QSize, picture);
    QFETCH(float, renderScale);
    QFETCH(float, layerScale);
    QFETCH(QRectF, shown);
    QFETCH(quint64, deviceBytes);
    QFETCH(QSizeF, density);
    QFETCH(QRect, window);
    const QSize device(16384, 16384);
    const LayerImageFit fit =
        LayerImageFit::choose(picture, renderScale, layerScale, layerScale, shown, device, deviceBytes);
    // Holds for each row whatever its expected window: a choice the device could not allocate
    // would be useless, however close its density.
    QVERIFY(LayerImageFit::fits(fit.window().size(), device, deviceBytes));
    QVERIFY2(std::abs(fit.density().width() - density.width()) < 1e-3 &&
                 std::abs(fit.density().height() - density.height()) < 1e-3,
             qPrintable(QStringLiteral("density %1 x %2").arg(fit.density().width()).arg(fit.density().height())));
    // Where the density was reduced to fit, the window fills the device's width within rounding.
    if (window.isValid())
        QCOMPARE(fit.window(), window);
    else
        QVERIFY2(fit.window().width() > device.width() - 8, qPrintable(QString::number(fit.window().width())));
}

void TestLayerRenderer::pictureBeyondTheDeviceOnTheCanvasGrid_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<float>("renderScale");
    QTest::addColumn<float>("layerScale");
    QTest::addColumn<float>("rotation");
    // Where the canvas's left edge falls on the picture, in picture pixels.
    QTest::addColumn<double>("left");
    // An empty window: the canvas does not meet the picture on a grid of its own.
    QTest::addColumn<QRect>("window");
    QTest::addColumn<double>("phase");
    // About 0.964, the scale at which a 17000-wide picture exactly fills 16384 columns. The 600
    // rows then become about 578.
    const double d = 16384.0 / 17000.0;
    // A device of 16384 x 16384 images, which the largest canvas fills: the picture at that canvas's
    // density, not reduced for a margin around it.
    QTest::newRow("just past the device, on the largest canvas")
        << QSize(17000, 600) << QSize(16384, 578) << 1.0f << float(d) << 0.0f << 0.0 << QRect(0, 0, 16384, 578) << 0.0;
    // The canvas's grid starts 0.3 of its pixel into the picture's: the stored grid starts 0.7 of a
    // pixel before the picture, so the canvas's first pixel is stored pixel 1.
    QTest::newRow("a canvas pixel's fraction in")
        << QSize(17000, 600) << QSize(9000, 578) << 1.0f << float(d) << 0.0f << 0.3 / d << QRect(1, 0, 9000, 578)
        << -0.7;
    // Both scales enter the grid: 19000 * 0.5 = 9500 for the left edge, and the 2000 x 64 canvas
    // is rendered as 1000 x 32. Since 9500 is whole, the phase is 0.
    QTest::newRow("at a reduced render scale")
        << QSize(40000, 64) << QSize(2000, 64) << 0.5f << 1.0f << 0.0f << 19000.0 << QRect(9500, 0, 1000, 32) << 0.0;
    // For rows with an empty window the test returns before it looks at density or phase, so the
    // phase given here is not compared.
    QTest::newRow("turned, no grid of the canvas's")
        << QSize(17000, 600) << QSize(9000, 578) << 1.0f << float(d) << 30.0f << 0.0 << QRect() << 0.0;
    QTest::newRow("magnified, the picture's own pixels")
        << QSize(17000, 600) << QSize(9000, 578) << 1.0f << 2.0f << 0.0f << 0.0 << QRect() << 0.0;
}

void TestLayerRenderer::pictureBeyondTheDeviceOnTheCanvasGrid()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(float, renderScale);
    QFETCH(float, layerScale);
    QFETCH(float, rotation);
    QFETCH(double, left);
    QFETCH(QRect, window);
    QFETCH(double, phase);
    // Canvas render pixels to picture pixels, the canvas's bottom edge on the picture's.
    QMatrix4x4 canvasToLayer;
    // QMatrix4x4 multiplies each step on the right, so a point is scaled first, then rotated, then
    // moved. With a render scale of 0.5 and left = 19000, render column 1000 maps to 1000 * 2 +
    // 19000 = 21000. Another order would scale or rotate the offset too.
    canvasToLayer.translate(float(left), 0.0f);
    canvasToLayer.rotate(rotation, 0.0f, 0.0f, 1.0f);
    canvasToLayer.scale(1.0f / (renderScale * layerScale));
    // Rounded up so that a partly covered last column or row still counts as a render pixel.
    const QSize render(int(std::ceil(canvas.width() * renderScale)), int(std::ceil(canvas.height() * renderScale)));
    const LayerImageFit fit = LayerImageFit::onCanvasGrid(picture, renderScale, ShownLayerArea(canvasToLayer, render),
                                                          QSize(16384, 16384), quint64(1) << 33);
    // Checked before the validity test, so a row that expects no grid fails if a window is
    // returned after all.
    QCOMPARE(fit.window(), window);
    if (!fit.isValid())
        return;
    const double density = double(renderScale) * double(layerScale);
    // Much tighter than the window test's 1e-3, because a density error adds up along the picture:
    // 1e-3 over 17000 columns would be 17 pixels, 1e-6 is about 0.02 of one.
    QVERIFY2(std::abs(fit.density().width() - density) < 1e-6 && std::abs(fit.density().height() - density) < 1e-6,
             qPrintable(QStringLiteral("density %1 x %2").arg(fit.density().width()).arg(fit.density().height())));
    // The vertical phase is 0 in each row that gets this far, since the canvas's bottom edge lies
    // on the picture's.
    QVERIFY2(std::abs(fit.phase().x() - phase) < 1e-3 && std::abs(fit.phase().y()) < 1e-3,
             qPrintable(QStringLiteral("phase %1, %2").arg(fit.phase().x()).arg(fit.phase().y())));
}

void TestLayerRenderer::pictureBeyondTheDeviceUnderMasksAndEffects_data()
{
    QTest::addColumn<QSize>("padded");
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<int>("reach");
    // Whether all of the reach is needed: an effect whose result anywhere depends on all of it.
    QTest::addColumn<bool>("reachNeeded");
    QTest::addColumn<bool>("context");
    // An empty window: even the part shown with its reach exceeds the device.
    QTest::addColumn<QRect>("window");
    // A device of 16384 x 16384 images; render pixels of the padded layer image.
    QTest::newRow("masks: the part shown and their reach")
        << QSize(40000, 64) << QRectF(19000, 0, 2000, 64) << 4 << false << false << QRect(18996, 0, 2008, 64);
    // The 2008 columns of the row above leave 14376 of the device's 16384. Half of that, 7188,
    // goes on either side: 18996 - 7188 = 11808.
    QTest::newRow("effects: as much around it as the device holds")
        << QSize(40000, 64) << QRectF(19000, 0, 2000, 64) << 4 << false << true << QRect(11808, 0, 16384, 64);
    // Nothing lies to the right of column 40000, so the room left over is all spent on the left
    // and the window still has the full device width.
    QTest::newRow("effects near the picture's end: the context on the other side")
        << QSize(40000, 64) << QRectF(38000, 0, 2000, 64) << 4 << false << true << QRect(40000 - 16384, 0, 16384, 64);
    // With context asked for, a layer that fits is kept whole, and the part shown no longer
    // matters.
    QTest::newRow("effects: all of a layer the device holds")
        << QSize(12000, 64) << QRectF(5000, 0, 2000, 64) << 4 << false << true << QRect(0, 0, 12000, 64);
    QTest::newRow("beside the canvas, one pixel")
        << QSize(40000, 64) << QRectF(-9000, 0, 2000, 64) << 4 << false << true << QRect(0, 31, 1, 1);
    // 20000 columns exceed 16384 before any reach is added. This function is expected to give
    // nothing then, rather than a reduced density.
    QTest::newRow("the part shown beyond the device")
        << QSize(40000, 64) << QRectF(0, 0, 20000, 64) << 4 << false << false << QRect();
    // At the picture's end the reach is cut where the picture ends; elsewhere the canvas's 15500 columns
    // would need 500 more on either side, which the device does not hold, unless the reach is 442 at most.
    QTest::newRow("at the picture's end, the reach as far as it goes")
        << QSize(40000, 64) << QRectF(24500, 0, 15500, 64) << 500 << false << false << QRect(24000, 0, 16000, 64);
    // Judged as if the canvas were in the middle: 15500 + 2 * 500 = 16500 is more than 16384. The
    // same window cut at the picture's end would be only 16000 wide, but it is refused when all of
    // the reach is needed.
    QTest::newRow("at the picture's end, all of a reach the device would not hold elsewhere: nothing")
        << QSize(40000, 64) << QRectF(24500, 0, 15500, 64) << 500 << true << false << QRect();
    // 15500 + 2 * 442 = 16384 is exactly the device's width, so this is the largest reach
    // accepted. The window then runs from 24500 - 442 = 24058 to the picture's end at 40000.
    QTest::newRow("at the picture's end, all of a reach the device holds anywhere")
        << QSize(40000, 64) << QRectF(24500, 0, 15500, 64) << 442 << true << false << QRect(24058, 0, 15942, 64);
}

void TestLayerRenderer::pictureBeyondTheDeviceUnderMasksAndEffects()
{
    QFETCH(QSize, padded);
    QFETCH(QRectF, shown);
    QFETCH(int, reach);
    QFETCH(bool, reachNeeded);
    QFETCH(bool, context);
    QFETCH(QRect, window);
    const LayerImageFit fit = LayerImageFit::aroundShownArea(padded, 1.0f, shown, reach, reachNeeded, context,
                                                             QSize(16384, 16384), quint64(1) << 33);
    QCOMPARE(fit.window(), window);
    // At a render scale of 1 the density must be exactly 1: a window is either kept at full
    // density or not given at all.
    if (fit.isValid())
        QCOMPARE(fit.density(), QSizeF(1.0, 1.0));
}

void TestLayerRenderer::pictureBeyondTheDeviceUnderEffectsOnTheCanvasGrid_data()
{
    QTest::addColumn<QSize>("canvas");
    // Where the canvas's left edge falls on the picture, in picture pixels.
    QTest::addColumn<double>("left");
    QTest::addColumn<int>("reach");
    // Whether all of the reach is needed: an effect whose result anywhere depends on all of it.
    QTest::addColumn<bool>("reachNeeded");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<double>("phase");
    // A 40000 x 64 picture at 0.4096 of its size, its effects padding it by 10 render pixels on the left
    // (4.096 stored pixels): the padded image's grid starts 0.904 of a pixel before it, and the layer's own
    // pixels 5 stored pixels into it. A device of 16384 x 16384 images.
    QTest::newRow("all of it on the largest canvas: the reach the device holds besides, none")
        << QSize(16384, 26) << 0.0 << 3 << false << QRect(5, 0, 16384, 26) << 0.0;
    // The same canvas with its reach would need 16384 + 2 * 3 = 16390 columns, and the reach may
    // not be given up here.
    QTest::newRow("all of it on the largest canvas, all of the reach needed: nothing")
        << QSize(16384, 26) << 0.0 << 3 << true << QRect() << 0.0;
    // The canvas's grid starts 0.6 of a stored pixel before the picture's pixel 7783; padded by 4.096, its
    // grid starts 0.504 of a pixel before the padded image and the layer's own pixels 4 pixels into it.
    QTest::newRow("part of it, with the reach")
        << QSize(2000, 26) << 19000.0 << 3 << false << QRect(7784, 0, 2006, 27) << -0.6;
    // The canvas's 15000 columns, the padded image's 414 to 15413, with a reach of 692 either way just fit
    // the device, here cut at the image's start; with a reach one more they would not in the image's middle.
    QTest::newRow("part of it, all of a reach the device holds anywhere")
        << QSize(15000, 26) << 1000.0 << 692 << true << QRect(0, 0, 16106, 27) << -0.4;
    // 15000 + 2 * 693 = 16386, two columns too many. The phase in this row is not compared, as the
    // test returns once it has matched the empty window.
    QTest::newRow("part of it, all of a reach the device does not hold everywhere: nothing")
        << QSize(15000, 26) << 1000.0 << 693 << true << QRect() << -0.4;
}

// Effects drawn over a picture past the device, kept on the canvas's grid: the window of the padded
// image's stored pixels that the canvas shows, with what the effects read around it.
void TestLayerRenderer::pictureBeyondTheDeviceUnderEffectsOnTheCanvasGrid()
{
    QFETCH(QSize, canvas);
    QFETCH(double, left);
    QFETCH(int, reach);
    QFETCH(bool, reachNeeded);
    QFETCH(QRect, window);
    QFETCH(double, phase);
    const float layerScale = 0.4096f;
    QMatrix4x4 canvasToLayer;
    canvasToLayer.translate(float(left), 0.0f);
    canvasToLayer.scale(1.0f / layerScale);
    // The size passed in is the padded one, 40000 + 10 columns, and the point tells where the
    // picture starts in it. The matrix still maps to the unpadded picture, so the offset must not
    // be added to it as well.
    const LayerImageFit fit = LayerImageFit::onCanvasGridAround(QSize(40010, 64), QPoint(10, 0), 1.0f,
                                                                ShownLayerArea(canvasToLayer, canvas), reach,
                                                                reachNeeded, false, QSize(16384, 16384),
                                                                quint64(1) << 33);
    QCOMPARE(fit.window(), window);
    if (!fit.isValid())
        return;
    QVERIFY2(std::abs(fit.phase().x() - phase) < 1e-3 && std::abs(fit.phase().y()) < 1e-3,
             qPrintable(QStringLiteral("phase %1, %2").arg(fit.phase().x()).arg(fit.phase().y())));
    // The padding of 4.096 stored pixels has to end on the canvas's grid, so the whole pixels
    // before the layer depend on the phase: 4.096 - 0.6 = 3.496 rounds up to 4, while 4.096 with
    // phase 0 rounds up to 5.
    QCOMPARE(LayerImageFit::paddedOffset(fit.phase().x(), 10 * 0.4096), left > 0.0 ? 4 : 5);
}

void TestLayerRenderer::unpaddedSizes()
{
    RenderTreeLayer layer = solidLayer(QSize(101, 51), Qt::red);
    // The fraction must not count: 101 * 0.3 = 30.3 gives 31 columns and 51 * 0.3 = 15.3 gives 16
    // rows. The fraction is dropped before scaling, the rounding up comes after it.
    layer.width = 101.7f;
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 0.3f, QSize(200, 100)));
    // Sizes count whole layer pixels, then round up at the render scale.
    QCOMPARE(m_renderer->fullSize(), QSize(int(std::ceil(101 * 0.3f)), int(std::ceil(51 * 0.3f))));
    // With no effects and no mask there is no padding, so base and full size agree, the offset is
    // 0 and the ratio is 1.
    QCOMPARE(m_renderer->baseSize(), m_renderer->fullSize());
    QCOMPARE(m_renderer->fullOffset(), QPoint(0, 0));
    QCOMPARE(m_renderer->fullRatio(), QSizeF(1.0, 1.0));
}

void TestLayerRenderer::solidLayerAtRenderScale()
{
    const QColor color = QColor::fromRgbF(0.25, 0.5, 0.75, 0.6);
    QVERIFY(m_renderer->renderLayer(solidLayer(QSize(10, 6), color), 0, 0, nullptr, 0.5f, QSize(10, 6)));
    CLImage *image = m_renderer->image();
    QCOMPARE(image->size(), QSize(5, 3));
    const QVector<LayerRendererTestPixel> pixels = layerRendererTestRead(image);
    QString failure;
    // The colour is expected as it was given, neither decoded from sRGB nor multiplied by the
    // alpha of 0.6. Picture layers differ in this: their file values are decoded.
    for (const LayerRendererTestPixel &pixel : pixels)
        QVERIFY2(layerRendererTestClose(pixel, {0.25f, 0.5f, 0.75f, 0.6f}, &failure), qPrintable(failure));
    QCOMPARE(m_context->clContext()->takeMessages(), QStringList());
}

void TestLayerRenderer::imageLayerDecodedUpright()
{
    QImage picture;
    auto asset = photoAsset(&picture);
    QVERIFY(asset);
    RenderTreeLayer layer;
    layer.id = QUuid::createUuid();
    layer.type = 0;
    layer.width = 8;
    layer.height = 6;
    layer.imageAsset = asset;
    layer.textureId = QUuid::createUuid();
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 1.0f, QSize(8, 6)));
    CLImage *image = m_renderer->image();
    QCOMPARE(image->size(), QSize(8, 6));
    const QVector<LayerRendererTestPixel> pixels = layerRendererTestRead(image);
    QString failure;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Device row 0 is the bottom row of the picture.
            const QRgb file = picture.pixel(x, 5 - y);
            // A picture without alpha has to come out fully opaque, hence the constant 1.0.
            const LayerRendererTestPixel expected{layerRendererTestDecode(qRed(file) / 255.0f),
                                                  layerRendererTestDecode(qGreen(file) / 255.0f),
                                                  layerRendererTestDecode(qBlue(file) / 255.0f), 1.0f};
            QVERIFY2(layerRendererTestClose(pixels.at(y * 8 + x), expected, &failure),
                     qPrintable(QStringLiteral("(%1, %2): ").arg(x).arg(y) + failure));
        }
    }
    QCOMPARE(m_context->clContext()->takeMessages(), QStringList());
}

void TestLayerRenderer::imageLayerReducedFromHalfSizeLevel()
{
    QImage picture;
    auto asset = photoAsset(&picture);
    QVERIFY(asset);
    RenderTreeLayer layer;
    layer.id = QUuid::createUuid();
    layer.type = 0;
    layer.width = 8;
    layer.height = 6;
    layer.imageAsset = asset;
    layer.textureId = QUuid::createUuid();
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 0.5f, QSize(8, 6)));
    CLImage *image = m_renderer->image();
    QCOMPARE(image->size(), QSize(4, 3));
    const QVector<LayerRendererTestPixel> pixels = layerRendererTestRead(image);
    QString failure;
    // At half scale each pixel is the mean of a 2 x 2 block of linear values.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            LayerRendererTestPixel expected{0, 0, 0, 1};
            // Device pixel (1, 0) covers picture columns 2 and 3 in rows 5 and 4, the bottom two.
            // Each value is decoded before it is averaged; averaging the encoded values first
            // would give a different, darker result wherever the four differ.
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb file = picture.pixel(2 * x + dx, 5 - (2 * y + dy));
                    expected.r += layerRendererTestDecode(qRed(file) / 255.0f) / 4;
                    expected.g += layerRendererTestDecode(qGreen(file) / 255.0f) / 4;
                    expected.b += layerRendererTestDecode(qBlue(file) / 255.0f) / 4;
                }
            }
            QVERIFY2(layerRendererTestClose(pixels.at(y * 4 + x), expected, &failure),
                     qPrintable(QStringLiteral("(%1, %2): ").arg(x).arg(y) + failure));
        }
    }
}

// An Adobe RGB picture in the sRGB working space: sRGB's primaries and secondaries, whose table
// neighbours lie beyond the working space's gamut, come through as Little CMS converts them, and
// Adobe RGB's own green and red, beyond that gamut, are clipped to it.
void TestLayerRenderer::imageLayerThroughItsProfile()
{
    // The test depends on this system profile being installed; without it the check below fails
    // instead of skipping the test.
    QFile profile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
    QVERIFY(profile.open(QIODevice::ReadOnly));
    const QByteArray adobeBytes = profile.readAll();
    cmsHPROFILE adobe = cmsOpenProfileFromMem(adobeBytes.constData(), cmsUInt32Number(adobeBytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE linear = ReferenceProfiles::linearSrgb();
    // Works on 8-bit values because the results become the pixels of an 8-bit file. The second
    // transform uses doubles, so the reference adds no rounding of its own and can leave 0..1.
    cmsHTRANSFORM toAdobe = cmsCreateTransform(srgb, TYPE_RGB_8, adobe, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM toWorking = cmsCreateTransform(adobe, TYPE_RGB_DBL, linear, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);

    const unsigned char srgbEdge[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    QVector<QRgb> file;
    for (const auto &colour : srgbEdge) {
        unsigned char encoded[3];
        cmsDoTransform(toAdobe, colour, encoded, 1);
        file.append(qRgb(encoded[0], encoded[1], encoded[2]));
    }
    // These two are Adobe RGB's own primaries, written directly. In linear sRGB the green has a
    // red part below 0 and the red has one above 1, which is what the bounds on the expected
    // values cut off.
    file << qRgb(0, 255, 0) << qRgb(255, 0, 0);
    QVector<LayerRendererTestPixel> expected;
    for (const QRgb value : file) {
        const double encoded[3] = {qRed(value) / 255.0, qGreen(value) / 255.0, qBlue(value) / 255.0};
        double converted[3];
        cmsDoTransform(toWorking, encoded, converted, 1);
        expected.append({float(qBound(0.0, converted[0], 1.0)), float(qBound(0.0, converted[1], 1.0)),
                         float(qBound(0.0, converted[2], 1.0)), 1.0f});
    }
    cmsDeleteTransform(toWorking);
    cmsDeleteTransform(toAdobe);
    cmsCloseProfile(linear);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);

    QImage picture(file.size(), 1, QImage::Format_RGB32);
    for (int x = 0; x < file.size(); ++x)
        picture.setPixel(x, 0, file.at(x));
    // Only attaches the profile and leaves the pixel values alone, which is right here because
    // they are Adobe RGB values already.
    picture.setColorSpace(QColorSpace::fromIccProfile(adobeBytes));
    const QString path = TestSupport::testRoot() + QStringLiteral("/adobe-edges.png");
    QVERIFY(picture.save(path));
    auto asset = std::dynamic_pointer_cast<Project::AssetItemImage>(m_assets->assetForFile(path));
    // Makes sure the profile survived saving and loading; otherwise the failure would appear only
    // as unexplained colour differences further down.
    QVERIFY(asset && asset->iccProfile());

    RenderTreeLayer layer;
    layer.id = QUuid::createUuid();
    layer.type = 0;
    layer.width = float(file.size());
    layer.height = 1;
    layer.imageAsset = asset;
    layer.textureId = QUuid::createUuid();
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 1.0f, QSize(file.size(), 1)));
    // Read as raw halves, because the 16-bit read-back cannot hold values outside 0..1 and would
    // hide a colour that the renderer had failed to clip.
    const QVector<LayerRendererTestPixel> pixels = layerRendererTestReadUnclipped(m_context->clContext(), m_renderer->image());
    // Also catches a failed read, which returns no pixels, before they are indexed below.
    QCOMPARE(pixels.size(), file.size());
    QString failure;
    for (int x = 0; x < file.size(); ++x)
        QVERIFY2(layerRendererTestClose(pixels.at(x), expected.at(x), &failure),
                 qPrintable(QStringLiteral("pixel %1: ").arg(x) + failure));
    QCOMPARE(m_context->clContext()->takeMessages(), QStringList());
}

void TestLayerRenderer::textLayerCoverage()
{
    QImage coverage(7, 4, QImage::Format_Grayscale8);
    // Written through scanLine() because QImage pads rows to 4 bytes, so 7-pixel rows are not
    // contiguous. The largest value is 6 * 36 + 3 * 5 = 231, so nothing wraps.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x)
            coverage.scanLine(y)[x] = uchar(x * 36 + y * 5);
    }
    RenderTreeLayer layer;
    layer.id = QUuid::createUuid();
    layer.type = 2;
    layer.width = 7;
    layer.height = 4;
    layer.textImage = coverage;
    layer.textColor = QColor::fromRgbF(0.2, 0.4, 0.6, 0.5);
    layer.textureId = QUuid::createUuid();
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 1.0f, QSize(7, 4)));
    const QVector<LayerRendererTestPixel> pixels = layerRendererTestRead(m_renderer->image());
    QString failure;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Coverage scales only the alpha. A coverage of 231 gives 231 / 255 * 0.5 = 0.453, and
            // where the coverage is 0 the text colour is still expected with alpha 0.
            const float a = coverage.scanLine(3 - y)[x] / 255.0f * 0.5f;
            QVERIFY2(layerRendererTestClose(pixels.at(y * 7 + x), {0.2f, 0.4f, 0.6f, a}, &failure),
                     qPrintable(QStringLiteral("(%1, %2): ").arg(x).arg(y) + failure));
        }
    }
}

void TestLayerRenderer::layerMask_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("apply") << 0;
    QTest::newRow("show") << 1;
    QTest::newRow("overlay") << 2;
    QTest::newRow("disable all") << 3;
    QTest::newRow("replace") << 4;
}

void TestLayerRenderer::layerMask()
{
    QFETCH(int, mode);
    const QSize size(6, 3);
    RenderTreeLayer layer = solidLayer(size, QColor::fromRgbF(0.1, 0.3, 0.9, 0.8));
    layer.maskDisplayMode = mode;
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 1.0f, size));

    QVector<quint16> values;
    // Eighteen even steps over the full range: 65535 / 17 is exactly 3855, so the first value is 0
    // and the last 65535, and both ends of each mode are covered.
    for (int i = 0; i < size.width() * size.height(); ++i)
        values.append(quint16(i * 65535 / 17));
    // Two bytes per mask value, one value per pixel. The values are in the device image's own
    // order, so index i means the same pixel in the mask and in the read-back.
    CLBuffer *mask = m_context->memoryManager()->buffer(QUuid::createUuid(), size_t(values.size()) * 2);
    mask->upload(values.constData(), size_t(values.size()) * 2);
    m_renderer->applyMask(mask, size);

    const QVector<LayerRendererTestPixel> pixels = layerRendererTestRead(m_renderer->image());
    const LayerRendererTestPixel colour{0.1f, 0.3f, 0.9f, 0.8f};
    QString failure;
    for (int i = 0; i < values.size(); ++i) {
        const float m = values.at(i) / 65535.0f;
        LayerRendererTestPixel expected = colour;
        switch (mode) {
        case 0: expected.a = colour.a * m; break;
        case 1: expected = {m, m, m, 1.0f}; break;
        // Blends towards opaque red by k, at most 0.8. Where m = 1, red becomes 0.1 + 0.9 * 0.8 =
        // 0.82, green 0.3 * 0.2 = 0.06, blue 0.9 * 0.2 = 0.18 and alpha 0.8 + 0.2 * 0.8 = 0.96.
        case 2: {
            const float k = 0.8f * m;
            expected = {colour.r + (1 - colour.r) * k, colour.g * (1 - k), colour.b * (1 - k),
                        colour.a + (1 - colour.a) * k};
            break;
        }
        // The mask takes the place of the layer's alpha instead of scaling it: m = 1 gives 1.0
        // here but 0.8 in mode 0. Mode 3 takes the default branch and expects the layer unchanged.
        case 4: expected.a = m; break;
        default: break;
        }
        QVERIFY2(layerRendererTestClose(pixels.at(i), expected, &failure),
                 qPrintable(QStringLiteral("pixel %1: ").arg(i) + failure));
    }
}

void TestLayerRenderer::missingPluginLeavesLayerAndWarns()
{
    const QString iid = QStringLiteral("com.tallux.brelvo.effect.notinstalled");
    RenderTreeLayer layer = solidLayer(QSize(5, 4), QColor::fromRgbF(0.5, 0.25, 0.125, 1.0));
    RenderTreeEffect effect;
    effect.id = QUuid::createUuid();
    effect.iid = iid;
    layer.effects = {effect, effect};
    // The list holds two copies of one effect, so the second needs an id of its own to count as a
    // separate effect.
    layer.effects[1].id = QUuid::createUuid();
    QVERIFY(m_renderer->renderLayer(layer, 0, 0, nullptr, 1.0f, QSize(5, 4)));
    // An effect whose plug-in is missing still has its entry in the paddings, so there is one per
    // effect, but it must not enlarge the layer.
    QCOMPARE(m_renderer->paddings().size(), 2);
    QCOMPARE(m_renderer->fullSize(), QSize(5, 4));
    const QVector<LayerRendererTestPixel> before = layerRendererTestRead(m_renderer->image());

    auto result = std::make_shared<RenderResult>();
    RenderRequest request;
    request.tree.canvasSize = QSize(5, 4);
    bool stop = false;
    // The effects are run from the last index to the first. A missing plug-in must leave stop
    // false, so that the remaining effects and layers can still be rendered.
    m_renderer->renderEffect(1, nullptr, nullptr, result, request, &stop);
    QVERIFY(!stop);
    m_renderer->renderEffect(0, nullptr, nullptr, result, request, &stop);
    QVERIFY(!stop);

    const RenderMessage expected(RenderMessage::Warning,
                                 QStringLiteral("Could not render effect plugin ") + iid +
                                     QStringLiteral(": plug-in not available"));
    // Two equal warnings are expected, one for each effect, so repeated messages are not merged.
    QCOMPARE(result->messages(), QList<RenderMessage>({expected, expected}));
    const QVector<LayerRendererTestPixel> after = layerRendererTestRead(m_renderer->image());
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after.at(i).r, before.at(i).r);
        QCOMPARE(after.at(i).a, before.at(i).a);
    }
}

// The .moc include after this is needed because the Q_OBJECT class is declared in this source file
// and not in a header.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestLayerRenderer)
#include "tst_layerrenderer.moc"
