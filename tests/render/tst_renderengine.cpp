#include "app/DeviceLimits.h"
#include "automation/OutputHolds.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/ReferenceFlattening.h"
#include "tests/support/TestSupport.h"

// The asset notifications (through the text layer) must come before the project class's name
// shadows the namespace's.
#include "project/TextLayer.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/effects/Effect.h"
#include "project/masks/AreaMask.h"
#include "project/masks/GradientMask.h"
#include "render/CanvasLimit.h"
#include "render/RenderEngine.h"
#include "render/RenderEngineWorker.h"
#include "render/RenderRequest.h"
#include "render/RenderResult.h"
#include "render/RenderResultTexture.h"
#include "render/RenderTree.h"
#include "render/SharedTextureReader.h"
#include "render/opencl/CLImage.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVector2D>
#include <QtTest/QtTest>

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

struct RenderEngineTestPixel
{
    float r = 0, g = 0, b = 0, a = 0;
};

// Pixels of a read-back bitmap, row 0 (the bottom row) first. Frees the bitmap when asked to.
QVector<RenderEngineTestPixel> renderEngineTestPixels(FIBITMAP *bitmap, bool free)
{
    QVector<RenderEngineTestPixel> pixels;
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
    if (free)
        FreeImage_Unload(bitmap);
    return pixels;
}

float renderEngineTestDecode(float v)
{
    return SrgbTransfer::decode(v);
}

float renderEngineTestEncode(float v)
{
    v = qBound(0.0f, v, 1.0f);
    return SrgbTransfer::encode(v);
}

// The CPU model of one layer for the reference: straight RGBA in the working space, row 0 at the
// bottom, and the record that places it.
struct RenderEngineTestLayer
{
    RenderTreeLayer record;
    int width = 0;
    int height = 0;
    QVector<RenderEngineTestPixel> pixels;

    RenderEngineTestPixel texel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        return pixels.at(y * width + x);
    }

    // Linear filtering with a transparent border, as the device samples layer images.
    RenderEngineTestPixel sample(float qx, float qy) const
    {
        if (qx < 0.0f || qy < 0.0f || qx >= width + 0.5f || qy >= height + 0.5f)
            return {};
        const float fx = qx - 0.5f;
        const float fy = qy - 0.5f;
        const int x0 = int(std::floor(fx));
        const int y0 = int(std::floor(fy));
        const float tx = fx - x0;
        const float ty = fy - y0;
        RenderEngineTestPixel out;
        const RenderEngineTestPixel corners[4] = {texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1),
                                                  texel(x0 + 1, y0 + 1)};
        const float weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
        for (int i = 0; i < 4; ++i) {
            out.r += corners[i].r * weights[i];
            out.g += corners[i].g * weights[i];
            out.b += corners[i].b * weights[i];
            out.a += corners[i].a * weights[i];
        }
        return out;
    }

    // Where the canvas point (render pixels from the left and the bottom) falls on the layer: the
    // layer's anchor sits at the origin point plus its offset, it turns about the anchor, is scaled
    // and mirrored about its centre.
    QPointF layerPoint(float px, float py, QSize canvas) const
    {
        const RenderTreeLayer &l = record;
        const double b = l.width / 2.0;
        const double c = l.height / 2.0;
        const double ax = b * (l.anchorX + 1.0);
        const double ay = c * (l.anchorY + 1.0);
        const double ox = canvas.width() / 2.0 * (l.originX + 1.0);
        const double oy = canvas.height() / 2.0 * (l.originY + 1.0);
        const double vx = px - l.x - ox;
        const double vy = py - l.y - oy;
        const double theta = l.rotation * M_PI / 180.0;
        double rx = vx * std::cos(theta) - vy * std::sin(theta);
        double ry = vx * std::sin(theta) + vy * std::cos(theta);
        rx = rx / std::abs(l.scaleX) + ax;
        ry = ry / std::abs(l.scaleY) + ay;
        if (l.flips & 1)
            rx = 2 * b - rx;
        if (l.flips & 2)
            ry = 2 * c - ry;
        return QPointF(rx, ry);
    }
};

// Normal blending of straight colours on sRGB-encoded values.
RenderEngineTestPixel renderEngineTestNormal(const RenderEngineTestPixel &backdrop, const RenderEngineTestPixel &layer,
                                             float opacity)
{
    const float a = qBound(0.0f, layer.a, 1.0f) * opacity;
    const float ba = qBound(0.0f, backdrop.a, 1.0f);
    const float w1 = a - a * ba;
    const float w2 = ba - a * ba;
    const float w3 = a * ba;
    const float alpha = w1 + w2 + w3;
    auto channel = [&](float s, float b) {
        const float es = renderEngineTestEncode(s);
        const float eb = renderEngineTestEncode(b);
        float v = w1 * es + w2 * eb + w3 * es;
        if (alpha != 0.0f)
            v /= alpha;
        return qBound(0.0f, renderEngineTestDecode(v), 1.0f);
    };
    return {channel(layer.r, backdrop.r), channel(layer.g, backdrop.g), channel(layer.b, backdrop.b),
            qBound(0.0f, alpha, 1.0f)};
}

// A photograph-like picture: smooth light falloff, coloured regions and fine texture.
QImage renderEngineTestPhoto(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double light = 0.6 + 0.4 * std::cos((x - width * 0.3) / width * 2.0) * std::cos((y - height * 0.6) / height * 1.5);
            const int texture = ((x * 7 + y * 13) % 11) - 5;
            picture.setPixel(x, y, qRgb(qBound(0, int(light * (90 + x * 3)) + texture, 255),
                                        qBound(0, int(light * (200 - y * 4)) + texture, 255),
                                        qBound(0, int(light * (60 + (x ^ y) * 2)) + texture, 255)));
        }
    }
    return picture;
}

// A picture for pictures wider than the device's images: slow waves across and down, and a fine
// texture that any shift or softening at full size shows.
QImage renderEngineTestPanorama(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(int(128 + 100 * std::sin(x * 2.0 * M_PI / 997.0)),
                          int(128 + 100 * std::sin(y * 2.0 * M_PI / 37.0 + x / 3000.0)), (x * 37 + y * 11) % 256);
        }
    }
    return picture;
}

// A ruler: dark lines one pixel wide every fourth column and every fourth row on a light ground.
QImage renderEngineTestRuler(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = x % 4 == 0 || y % 4 == 0 ? qRgb(30, 30, 30) : qRgb(235, 235, 235);
    }
    return picture;
}

// The picture's linear colour averaged over a rectangle of its pixels (rows from the bottom), each
// pixel weighed by how much of it the rectangle covers: the picture scaled independently of the
// device's way of doing it.
RenderEngineTestPixel renderEngineTestAreaAverage(const QImage &picture, const QRectF &area)
{
    const double left = qMax(0.0, area.left());
    const double right = qMin(double(picture.width()), area.right());
    const double bottom = qMax(0.0, area.top());
    const double top = qMin(double(picture.height()), area.bottom());
    double sum[3] = {0, 0, 0};
    double weight = 0;
    for (int y = int(std::floor(bottom)); y < int(std::ceil(top)); ++y) {
        const double wy = qMin(y + 1.0, top) - qMax(double(y), bottom);
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(picture.height() - 1 - y));
        for (int x = int(std::floor(left)); x < int(std::ceil(right)); ++x) {
            const double w = wy * (qMin(x + 1.0, right) - qMax(double(x), left));
            sum[0] += w * renderEngineTestDecode(qRed(row[x]) / 255.0f);
            sum[1] += w * renderEngineTestDecode(qGreen(row[x]) / 255.0f);
            sum[2] += w * renderEngineTestDecode(qBlue(row[x]) / 255.0f);
            weight += w;
        }
    }
    if (weight <= 0)
        return {};
    return {float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight), 1.0f};
}

} // namespace

class TestRenderEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queuePolicy();
    void screenScale_data();
    void screenScale();
    void memoryFormulasSaturate();
    void videoMemoryCheck_data();
    void videoMemoryCheck();
    void largestCanvasLikeAPicture_data();
    void largestCanvasLikeAPicture();
    void deviceLimitsLastAsLongAsTheEngine();
    void sceneMatchesCpuReference();
    void incrementalRendersMatchFullRenders();
    void unchangedScreenSkippedExportAlwaysAnswered();
    void stoppedEngineAnswersExportsAndResumes();
    void histogramOfTheRender();
    void exportFittedToOutputSize_data();
    void exportFittedToOutputSize();
    void screenResultKeepsItsPictureThroughAnExport_data();
    void screenResultKeepsItsPictureThroughAnExport();
    void exportAtFullViewHoldsNoSecondCanvas();
    void waitingExportsKeepTheirPicturesWithinTheBudget();
    void outputsFlattenedOverWhite_data();
    void outputsFlattenedOverWhite();
    void anotherProjectShowsNothingOfTheOneBefore();
    void badInputCompletesWithMessage_data();
    void badInputCompletesWithMessage();
    void pictureLargerThanTheDeviceImage_data();
    void pictureLargerThanTheDeviceImage();
    void pictureJustPastTheDeviceScaledOnce_data();
    void pictureJustPastTheDeviceScaledOnce();
    void maskedPictureLargerThanTheDeviceImage();

private:
    std::unique_ptr<Project::Project> makeProject(QSize canvas);
    Project::ImageLayer *addPhotoLayer(Project::Project *project, const QString &name, QSize size);
    RenderResultPtr waitForResult(QSignalSpy &spy);
    // A screen result's pixels read from its texture, as the program reads them for a thumbnail.
    QVector<RenderEngineTestPixel> screenPixels(const RenderResultPtr &result);
    // The answer to an export request of the project; null when none came.
    RenderResultPtr exportResult(RenderEngine &engine, Project::Project *project);
    QVector<RenderEngineTestPixel> exportPixels(RenderEngine &engine, Project::Project *project);

    QString m_fontFamily;
};

void TestRenderEngine::initTestCase()
{
    RenderEngine::registerMetaTypes();
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
    // A pinned font file, so text pixels do not depend on the machine's font set.
    const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QVERIFY2(font >= 0, "DejaVuSans.ttf (fonts-dejavu-core) is needed");
    m_fontFamily = QFontDatabase::applicationFontFamilies(font).value(0);
}

std::unique_ptr<Project::Project> TestRenderEngine::makeProject(QSize canvas)
{
    auto project = std::make_unique<Project::Project>(canvas);
    project->setZoomToFit(false);
    project->setZoomLevelFixed(1.0f, false);
    project->setBackground(QColor(30, 60, 90));
    return project;
}

Project::ImageLayer *TestRenderEngine::addPhotoLayer(Project::Project *project, const QString &name, QSize size)
{
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!renderEngineTestPhoto(size.width(), size.height()).save(path))
        return nullptr;
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
    auto *layer = new Project::ImageLayer(assets->assetForFile(path));
    layer->setName(name);
    project->addLayer(layer, 0);
    return layer;
}

RenderResultPtr TestRenderEngine::waitForResult(QSignalSpy &spy)
{
    if (spy.isEmpty() && !spy.wait(TestLimits::waitMs()))
        return nullptr;
    return spy.takeFirst().at(0).value<RenderResultPtr>();
}

QVector<RenderEngineTestPixel> TestRenderEngine::screenPixels(const RenderResultPtr &result)
{
    const std::shared_ptr<RenderResultTexture> texture = result->texture();
    if (!texture)
        return {};
    SharedTextureReader reader;
    QString failure;
    const QByteArray texels = reader.read(texture->context(), texture->textureId(), texture->size(), &failure);
    if (texels.isEmpty())
        qWarning() << "the screen result's texture could not be read:" << failure;
    return renderEngineTestPixels(CLImage::halfTexelsToBitmap(texels, texture->size()), true);
}

RenderResultPtr TestRenderEngine::exportResult(RenderEngine &engine, Project::Project *project)
{
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    const QUuid id = QUuid::createUuid();
    engine.requestRenderForExport(id, project);
    RenderResultPtr result = waitForResult(exports);
    return result && result->requestId() == id ? result : nullptr;
}

QVector<RenderEngineTestPixel> TestRenderEngine::exportPixels(RenderEngine &engine, Project::Project *project)
{
    const RenderResultPtr result = exportResult(engine, project);
    if (!result)
        return {};
    const QVector<RenderEngineTestPixel> pixels = renderEngineTestPixels(result->bitmap(), false);
    result->releaseBitmap();
    return pixels;
}

void TestRenderEngine::queuePolicy()
{
    // A worker without a thread or context: its render events find nothing to render with, so
    // the queue stays as the policy left it.
    RenderEngineWorker worker;
    RenderRequest screenA;
    RenderRequest export1;
    export1.kind = RenderRequest::Export;
    RenderRequest print1;
    print1.kind = RenderRequest::Print;
    RenderRequest screenB;
    RenderRequest export2;
    export2.kind = RenderRequest::Export;
    auto ids = [&worker] {
        QList<QUuid> list;
        for (const RenderRequest &request : worker.queuedRequests())
            list.append(request.id);
        return list;
    };
    worker.queueRequest(screenA);
    worker.queueRequest(export1);
    worker.queueRequest(print1);
    QCOMPARE(ids(), QList<QUuid>({screenA.id, export1.id, print1.id}));
    worker.queueRequest(screenB);
    QCOMPARE(ids(), QList<QUuid>({screenB.id, export1.id, print1.id}));
    worker.queueRequest(export2);
    QCOMPARE(ids(), QList<QUuid>({screenB.id, export1.id, print1.id, export2.id}));
    QCoreApplication::processEvents();
    QCOMPARE(worker.queuedRequests().size(), 4);
}

void TestRenderEngine::screenScale_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("fitViewer");
    QTest::addColumn<float>("fitZoom");
    QTest::addColumn<float>("scale");
    QTest::newRow("quarter, fit viewer at half") << 0.25f << true << 0.5f << 0.5f;
    QTest::newRow("quarter without the flag") << 0.25f << false << 0.5f << 0.25f;
    QTest::newRow("zoomed in") << 2.0f << true << 0.5f << 1.0f;
    QTest::newRow("fit zoom below the zoom") << 0.5f << true << 0.25f << 0.5f;
}

void TestRenderEngine::screenScale()
{
    QFETCH(float, zoom);
    QFETCH(bool, fitViewer);
    QFETCH(float, fitZoom);
    QFETCH(float, scale);
    QCOMPARE(RenderEngine::screenScale(zoom, fitViewer, fitZoom), scale);
}

void TestRenderEngine::memoryFormulasSaturate()
{
    // 8 GiB, one 3840 x 2160 screen of depth 32: 99532800 bytes of screens.
    QCOMPARE(CanvasLimit::usableQuarter(quint64(8) << 30, 99532800), quint64(2122600448));
    // A failed query (0) or screens larger than the device give nothing, not a wrapped-around value.
    QCOMPARE(CanvasLimit::usableQuarter(0, 99532800), quint64(0));
    QCOMPARE(CanvasLimit::usableQuarter(1000, 5000), quint64(0));
}

void TestRenderEngine::videoMemoryCheck_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<quint64>("globalMemory");
    QTest::addColumn<quint64>("screens");
    QTest::addColumn<QString>("shortfall");
    const quint64 gib = quint64(1) << 30;
    // One 3840 x 2160 screen of depth 32: 99532800 bytes.
    QTest::newRow("fits") << QSize(4000, 3000) << 8 * gib << quint64(99532800) << QString();
    QTest::newRow("more pixels than the screens leave") << QSize(16000, 10000) << 2 * gib << quint64(99532800)
                                                        << "Not enough video memory for canvas: requested 16000x10000, maximum is 127996928 pixels";
    QTest::newRow("wider than the device's images") << QSize(20000, 100) << 8 * gib << quint64(99532800)
                                                    << "Not enough video memory for canvas: requested 20000x100, maximum is 16384x16384";
    QTest::newRow("screens that take the whole device") << QSize(1, 1) << gib << 2 * gib
                                                        << "Not enough video memory for canvas: requested 1x1, maximum is 0 pixels";
    QTest::newRow("no output size") << QSize(0, 0) << gib << 2 * gib << QString();
}

// A canvas is checked against the device's memory less the screens' share it is given: the render thread
// takes the share the window's thread recorded and asks no window system.
void TestRenderEngine::videoMemoryCheck()
{
    QFETCH(QSize, size);
    QFETCH(quint64, globalMemory);
    QFETCH(quint64, screens);
    QFETCH(QString, shortfall);
    QCOMPARE(CanvasLimit(DeviceLimits(globalMemory, quint64(2) << 30, QSize(16384, 16384)), screens).shortfall(size),
             shortfall);
}

void TestRenderEngine::largestCanvasLikeAPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<quint64>("globalMemory");
    QTest::addColumn<QSize>("canvas");
    const quint64 gib = quint64(1) << 30;
    QTest::newRow("drawn as it is") << QSize(4000, 3000) << 8 * gib << QSize(4000, 3000);
    // 600 x 16384 / 17000 = 578.26
    QTest::newRow("a panorama wider than the device's images") << QSize(17000, 600) << 8 * gib << QSize(16384, 578);
    // 300 x 16384 / 40000 = 122.88
    QTest::newRow("taller than the device's images") << QSize(300, 40000) << 8 * gib << QSize(122, 16384);
    // 127996928 pixels at most: sqrt(127996928 / 160000000) = 0.894416, each side rounded down.
    QTest::newRow("more pixels than the screens leave") << QSize(16000, 10000) << 2 * gib << QSize(14310, 8944);
    QTest::newRow("a thread of a picture keeps a pixel") << QSize(40000, 1) << 8 * gib << QSize(16384, 1);
}

// A canvas made from a picture's size is the largest of its proportions the device draws.
void TestRenderEngine::largestCanvasLikeAPicture()
{
    QFETCH(QSize, picture);
    QFETCH(quint64, globalMemory);
    QFETCH(QSize, canvas);
    // One 3840 x 2160 screen of depth 32: 99532800 bytes.
    const CanvasLimit limit(DeviceLimits(globalMemory, quint64(2) << 30, QSize(16384, 16384)), quint64(99532800));
    QCOMPARE(limit.largestLike(picture), canvas);
    QCOMPARE(limit.shortfall(canvas), QString());
    // No device known yet: nothing to limit by.
    QCOMPARE(CanvasLimit().largestLike(picture), picture);
}

// What the engine's device holds is known from the engine's start for as long as the engine lives: asked
// at once, as by a picture opened at start, the answer waits for the device, and nothing of it is left
// to limit anything after the engine.
void TestRenderEngine::deviceLimitsLastAsLongAsTheEngine()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(64, 48));
    const QSize panorama(40000, 100);
    {
        RenderEngine engine(project.get());
        const QSize canvas = CanvasLimit::ofDevice().largestLike(panorama);
        QVERIFY2(canvas.width() < panorama.width(),
                 qPrintable(QStringLiteral("a canvas of %1 x %2").arg(canvas.width()).arg(canvas.height())));
        QVERIFY(DeviceLimits::ofDevice().isKnown());
    }
    QCOMPARE(CanvasLimit::ofDevice().largestLike(panorama), panorama);
    QVERIFY(!DeviceLimits::ofDevice().isKnown());
}

void TestRenderEngine::sceneMatchesCpuReference()
{
    const QSize canvas(64, 48);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    Project::ImageLayer *photo = addPhotoLayer(project.get(), QStringLiteral("photo"), QSize(40, 30));
    QVERIFY(photo);
    photo->setScale(QVector2D(1.25f, 0.9f));
    photo->setRotation(30.0f);
    photo->setFlips(Project::Layer::FlipMode_Horizontal);
    photo->setTranslate(QVector2D(0.05f, -0.1f));

    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(200, 40, 40));
    solid->setOpacity(0.7f);
    solid->addMask(new Project::Masks::GradientMask(), 0);
    project->addLayer(solid, 0);

    // The reference draws the coverage the tree recorded for the text; a tree without it skips the
    // layer, and so does the reference.
    auto *text = new Project::TextLayer(QStringLiteral("Hi"), QFont(m_fontFamily, 20), project.get());
    text->setColor(QColor(250, 240, 120));
    text->setFlips(Project::Layer::FlipMode_Vertical);
    project->addLayer(text, 0);

    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    const RenderResultPtr result = waitForResult(screens);
    QVERIFY(result);
    QCOMPARE(result->messages(), QList<RenderMessage>());
    QVERIFY(result->textureId() != 0);
    const QVector<RenderEngineTestPixel> actual = screenPixels(result);
    QCOMPARE(actual.size(), canvas.width() * canvas.height());

    // The reference: the same records, drawn and composited on the CPU.
    const RenderTree tree(project.get());
    const QList<RenderTreeLayer> records = tree.layers();
    QCOMPARE(records.size(), 3);
    const QImage picture = renderEngineTestPhoto(40, 30);
    QVector<RenderEngineTestLayer> layers;
    for (const RenderTreeLayer &record : records) {
        RenderEngineTestLayer layer;
        layer.record = record;
        layer.width = int(record.width);
        layer.height = int(record.height);
        layer.pixels.resize(layer.width * layer.height);
        for (int y = 0; y < layer.height; ++y) {
            for (int x = 0; x < layer.width; ++x) {
                RenderEngineTestPixel &p = layer.pixels[y * layer.width + x];
                if (record.type == 0) {
                    QCOMPARE(layer.width, picture.width());
                    const QRgb file = picture.pixel(x, layer.height - 1 - y);
                    p = {renderEngineTestDecode(qRed(file) / 255.0f), renderEngineTestDecode(qGreen(file) / 255.0f),
                         renderEngineTestDecode(qBlue(file) / 255.0f), 1.0f};
                } else if (record.type == 1) {
                    // The default gradient runs from the top (hidden) to the bottom (shown).
                    const double v = 1.0 - double(y) / layer.height;
                    const double m = std::floor((1.0 - std::cos(M_PI * v)) / 2.0 * 65535.0) / 65535.0;
                    p = {float(record.solidColor.redF()), float(record.solidColor.greenF()),
                         float(record.solidColor.blueF()), float(record.solidColor.alphaF() * m)};
                } else {
                    const QImage &coverage = record.textImage;
                    const int row = layer.height - 1 - y;
                    const float a = (x < coverage.width() && row < coverage.height())
                                        ? coverage.constScanLine(row)[x] / 255.0f
                                        : 0.0f;
                    p = {float(record.textColor.redF()), float(record.textColor.greenF()),
                         float(record.textColor.blueF()), float(record.textColor.alphaF()) * a};
                }
            }
        }
        layers.append(layer);
    }
    // Half layers, lookups and filtering differ slightly from float arithmetic: 3 levels of 255.
    const float tolerance = 3.0f / 255.0f;
    int compared = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool edge = x == 0 || y == 0 || x == canvas.width() - 1 || y == canvas.height() - 1;
            if (!edge && (x % 5 != 2 || y % 3 != 1))
                continue;
            const QColor background = tree.background();
            RenderEngineTestPixel expected{float(background.redF()), float(background.greenF()),
                                           float(background.blueF()), float(background.alphaF())};
            for (const RenderEngineTestLayer &layer : qAsConst(layers)) {
                const QPointF q = layer.layerPoint(x + 0.5f, y + 0.5f, canvas);
                expected = renderEngineTestNormal(expected, layer.sample(float(q.x()), float(q.y())),
                                                  layer.record.opacity);
            }
            const RenderEngineTestPixel &got = actual.at(y * canvas.width() + x);
            const float differences[4] = {
                std::abs(renderEngineTestEncode(got.r) - renderEngineTestEncode(expected.r)),
                std::abs(renderEngineTestEncode(got.g) - renderEngineTestEncode(expected.g)),
                std::abs(renderEngineTestEncode(got.b) - renderEngineTestEncode(expected.b)), std::abs(got.a - expected.a)};
            for (float difference : differences) {
                QVERIFY2(difference <= tolerance,
                         qPrintable(QStringLiteral("pixel (%1, %2) from the bottom left: got %3 %4 %5 %6, expected "
                                                   "%7 %8 %9 %10")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got.r)
                                        .arg(got.g)
                                        .arg(got.b)
                                        .arg(got.a)
                                        .arg(expected.r)
                                        .arg(expected.g)
                                        .arg(expected.b)
                                        .arg(expected.a)));
            }
            ++compared;
        }
    }
    QVERIFY(compared > 300);
}

void TestRenderEngine::incrementalRendersMatchFullRenders()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(48, 40));
    QList<Project::Layer *> layers;
    layers.append(addPhotoLayer(project.get(), QStringLiteral("first"), QSize(30, 24)));
    layers.append(addPhotoLayer(project.get(), QStringLiteral("second"), QSize(20, 28)));
    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(20, 200, 90));
    solid->setOpacity(0.4f);
    project->addLayer(solid, 0);
    layers.append(solid);
    auto *masked = new Project::SolidLayer();
    masked->setColor(QColor(240, 230, 10));
    masked->addMask(new Project::Masks::GradientMask(), 0);
    project->addLayer(masked, 0);
    layers.append(masked);
    auto *text = new Project::TextLayer(QStringLiteral("Ab"), QFont(m_fontFamily, 14), project.get());
    project->addLayer(text, 0);
    layers.append(text);

    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    QRandomGenerator random(20261212);
    RenderTree shown;
    Project::Layer *edited = nullptr;
    for (int step = 0; step < 30; ++step) {
        // Mostly more edits of the layer edited last, as a user drags or adjusts one layer: the
        // composite of the layers below it is then reused.
        const int edits = 1 + int(random.bounded(2));
        for (int e = 0; e < edits; ++e) {
            if (!edited || random.bounded(10) >= 6)
                edited = layers.at(int(random.bounded(layers.size())));
            Project::Layer *layer = edited;
            switch (random.bounded(6)) {
            case 0:
                layer->setTranslate(QVector2D(float(random.bounded(40)) / 100.0f - 0.2f,
                                              float(random.bounded(40)) / 100.0f - 0.2f));
                break;
            case 1: layer->setOpacity(float(random.bounded(11)) / 10.0f); break;
            case 2: layer->setVisible(!layer->visible()); break;
            case 3: layer->setRotation(float(random.bounded(360))); break;
            case 4: {
                // Move the layer to another place in the stack.
                project->removeLayer(layer);
                project->addLayer(layer, int(random.bounded(project->layerCount() + 1)));
                break;
            }
            default:
                if (auto *colored = qobject_cast<Project::SolidLayer *>(layer))
                    colored->setColor(QColor::fromHsv(int(random.bounded(360)), 200, 220));
                else
                    layer->setFlips(Project::Layer::FlipModes(int(random.bounded(4))));
                break;
            }
        }
        // An edit may set a value the layer already had: then there is nothing to render, and a
        // screen request would rightly get no answer.
        const RenderTree tree(project.get());
        if (tree.diff(shown).isEmpty())
            continue;
        shown = tree;
        engine.requestRenderForScreen();
        const RenderResultPtr result = waitForResult(screens);
        QVERIFY(result);
        const QVector<RenderEngineTestPixel> incremental = screenPixels(result);
        const QVector<RenderEngineTestPixel> full = exportPixels(engine, project.get());
        QCOMPARE(incremental.size(), full.size());
        for (int i = 0; i < full.size(); ++i) {
            if (incremental.at(i).r != full.at(i).r || incremental.at(i).g != full.at(i).g ||
                incremental.at(i).b != full.at(i).b || incremental.at(i).a != full.at(i).a)
                QFAIL(qPrintable(QStringLiteral("step %1: pixel %2 differs from the full render").arg(step).arg(i)));
        }
    }
}

void TestRenderEngine::unchangedScreenSkippedExportAlwaysAnswered()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(32, 24));
    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(100, 150, 200));
    project->addLayer(solid, 0);
    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    QSignalSpy answered(&engine, &RenderEngine::screenRequestAnswered);

    engine.requestRenderForScreen();
    const QUuid drawn = engine.owedScreenRequest();
    const RenderResultPtr picture = waitForResult(screens);
    QVERIFY(picture);
    // The picture stands for the state its request was asked for.
    QCOMPARE(picture->requestId(), drawn);
    QVERIFY(picture->tree().diff(RenderTree(project.get())).isEmpty());
    engine.requestRenderForScreen();
    const QUuid unchanged = engine.owedScreenRequest();
    QVERIFY(!unchanged.isNull() && unchanged != drawn);
    // Two exports of the same unchanged tree: each gets its own answer.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    engine.requestRenderForExport(first, project.get());
    engine.requestRenderForExport(second, project.get());
    const RenderResultPtr a = waitForResult(exports);
    const RenderResultPtr b = waitForResult(exports);
    QVERIFY(a && b);
    QCOMPARE(a->requestId(), first);
    QCOMPARE(b->requestId(), second);
    QVERIFY(a->bitmap() && b->bitmap());
    a->releaseBitmap();
    b->releaseBitmap();
    QSignalSpy prints(&engine, &RenderEngine::finishedRenderingForPrint);
    const QUuid printId = QUuid::createUuid();
    engine.requestRenderForPrint(printId);
    const RenderResultPtr printed = waitForResult(prints);
    QVERIFY(printed && printed->bitmap());
    QCOMPARE(printed->requestId(), printId);
    QCOMPARE(int(FreeImage_GetWidth(printed->bitmap())), 32);
    QCOMPARE(engine.latestResult(), printed);
    printed->releaseBitmap();
    // The second screen request went ahead of the exports, so its answer came first: nothing changed,
    // it was skipped, and the picture before it shows it. Nothing is owed any more.
    QCOMPARE(screens.count(), 0);
    QCOMPARE(answered.count(), 2);
    QCOMPARE(answered.at(0).first().toUuid(), drawn);
    QCOMPARE(answered.at(1).first().toUuid(), unchanged);
    QVERIFY(engine.owedScreenRequest().isNull());
    QCOMPARE(engine.latestScreenResult(), picture);
}

void TestRenderEngine::stoppedEngineAnswersExportsAndResumes()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(32, 24));
    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    engine.requestRenderForScreen();
    QVERIFY(waitForResult(screens));

    engine.freeGpuMemory(true);
    const QUuid id = QUuid::createUuid();
    engine.requestRenderForExport(id, project.get());
    const RenderResultPtr refused = waitForResult(exports);
    QVERIFY(refused);
    QCOMPARE(refused->requestId(), id);
    QCOMPARE(refused->messages(),
             QList<RenderMessage>({RenderMessage(RenderMessage::Error,
                                                 QStringLiteral("Rendering was stopped before this request was rendered."))}));
    QVERIFY(!refused->bitmap());

    // Screen requests wait while stopped, and are rendered once a project is set again.
    engine.requestRenderForScreen();
    // Nothing that works waits for this render, so no length of the wait fails it; the wait gives a render
    // that went on while stopped the time to show.
    QVERIFY(!screens.wait(300));
    engine.setProject(project.get());
    QVERIFY(waitForResult(screens));
}

void TestRenderEngine::histogramOfTheRender()
{
    const QSize canvas(32, 24);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    project->setLayerToolHistogram(true);
    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    const RenderResultPtr result = waitForResult(screens);
    QVERIFY(result);
    const std::vector<float> &bins = result->histogram();
    QCOMPARE(int(bins.size()), 1024);

    // One colour everywhere: each channel is a single spike of every pixel at full weight, counts
    // divided by (s - 1) with s = 65535 / (width + 1), then smoothed twice over three bins. The histogram
    // counts sRGB-encoded values: the background's own, as picked.
    const QColor background = project->background();
    const float encoded[3] = {float(background.redF()), float(background.greenF()), float(background.blueF())};
    const float luminance = 0.299f * encoded[0] + 0.587f * encoded[1] + 0.114f * encoded[2];
    const float values[4] = {encoded[0], encoded[1], encoded[2], luminance};
    const float spike = float(canvas.width() * canvas.height()) / float(65535 / (canvas.width() + 1) - 1);
    for (int channel = 0; channel < 4; ++channel) {
        const int bin = qBound(0, int(values[channel] * 255.0f + 0.5f), 255);
        float sum = 0.0f;
        for (int i = 0; i < 256; ++i)
            sum += bins[size_t(i * 4 + channel)];
        QVERIFY2(std::abs(sum - spike) < 1e-3f * spike, qPrintable(QStringLiteral("channel %1").arg(channel)));
        QVERIFY(std::abs(bins[size_t(bin * 4 + channel)] - spike / 3) < 1e-3f * spike);
        QVERIFY(std::abs(bins[size_t((bin + 1) * 4 + channel)] - spike * 2 / 9) < 1e-3f * spike);
        QVERIFY(std::abs(bins[size_t((bin - 2) * 4 + channel)] - spike / 9) < 1e-3f * spike);
    }
}

void TestRenderEngine::exportFittedToOutputSize_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("bands");
    QTest::newRow("letterbox") << 1 << true;
    QTest::newRow("filled crop") << 2 << false;
}

void TestRenderEngine::exportFittedToOutputSize()
{
    QFETCH(int, mode);
    QFETCH(bool, bands);
    std::unique_ptr<Project::Project> project = makeProject(QSize(40, 20));
    project->setBackground(QColor(255, 0, 0));
    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(0, 0, 255));
    project->addLayer(solid, 0);
    project->setExportSize(QSize(10, 10));
    project->setExportSizeMode(mode);

    RenderEngine engine(project.get());
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    qint64 firstUsage = 0;
    for (int round = 0; round < 2; ++round) {
        engine.requestRenderForExport(QUuid::createUuid(), project.get());
        const RenderResultPtr result = waitForResult(exports);
        QVERIFY(result && result->bitmap());
        // The result keeps the canvas size; the bitmap has the output's.
        QCOMPARE(result->width(), 40);
        QCOMPARE(result->height(), 20);
        QCOMPARE(int(FreeImage_GetWidth(result->bitmap())), 10);
        QCOMPARE(int(FreeImage_GetHeight(result->bitmap())), 10);
        const QVector<RenderEngineTestPixel> pixels = renderEngineTestPixels(result->bitmap(), false);
        result->releaseBitmap();
        // The canvas lies across the middle; the letterbox shows the background above and below.
        const RenderEngineTestPixel centre = pixels.at(5 * 10 + 5);
        const RenderEngineTestPixel corner = pixels.at(0);
        QVERIFY(centre.b > 0.99f && centre.r < 0.01f);
        QCOMPARE(corner.r > 0.99f, bands);
        QCOMPARE(corner.b > 0.99f, !bands);
        // The fit's copy of the canvas is released after use: repeated exports hold no more memory.
        if (round == 0)
            firstUsage = result->gpuMemoryUsage();
        else
            QCOMPARE(result->gpuMemoryUsage(), firstUsage);
    }
}

void TestRenderEngine::screenResultKeepsItsPictureThroughAnExport_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("exportSize");
    // Rendered for the screen at a smaller scale than the export's whole canvas.
    QTest::newRow("canvas at full scale") << QSize(800, 600) << 0.25f << QSize(0, 0);
    // The export's canvas fitted into an output of another size.
    QTest::newRow("fitted output") << QSize(40, 20) << 1.0f << QSize(10, 10);
}

void TestRenderEngine::screenResultKeepsItsPictureThroughAnExport()
{
    QFETCH(QSize, canvas);
    QFETCH(float, zoom);
    QFETCH(QSize, exportSize);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    project->setZoomLevelFixed(zoom, false);
    project->setBackground(QColor(255, 0, 0));
    auto *solid = new Project::SolidLayer();
    solid->setColor(QColor(0, 0, 255));
    solid->setOpacity(0.5f);
    project->addLayer(solid, 0);
    project->setExportSize(exportSize);
    project->setExportSizeMode(exportSize.isEmpty() ? 0 : 1);

    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    const RenderResultPtr screen = waitForResult(screens);
    QVERIFY(screen && !screen->hasFailures());
    const QVector<RenderEngineTestPixel> before = screenPixels(screen);
    QVERIFY(!before.isEmpty());

    QVERIFY(!exportPixels(engine, project.get()).isEmpty());
    QCOMPARE(engine.latestScreenResult(), screen);

    // Half blue over red, blended as the sRGB values and held linear: the same pixels, at the
    // screen's size, as before the export.
    const QVector<RenderEngineTestPixel> after = screenPixels(screen);
    QCOMPARE(after.size(), before.size());
    const RenderEngineTestPixel expected = before.at(before.size() / 2);
    const float half = float(SrgbTransfer::decode(0.5));
    QVERIFY2(std::abs(expected.r - half) < 0.002f && std::abs(expected.b - half) < 0.002f && expected.g < 0.001f,
             qPrintable(QStringLiteral("%1 %2 %3").arg(double(expected.r)).arg(double(expected.g)).arg(double(expected.b))));
    for (int i = 0; i < after.size(); ++i) {
        const RenderEngineTestPixel &pixel = after.at(i);
        QVERIFY2(pixel.r == expected.r && pixel.g == expected.g && pixel.b == expected.b && pixel.a == expected.a,
                 qPrintable(QStringLiteral("pixel %1: %2 %3 %4").arg(i).arg(double(pixel.r)).arg(double(pixel.g)).arg(double(pixel.b))));
    }
}

// At 100 % the screen's composite is as large as an export's. While the screen's picture stays for
// the thumbnail and the preview, an export holds no more device memory than the screen's render
// did: one canvas, as the budget and the video memory check count.
void TestRenderEngine::exportAtFullViewHoldsNoSecondCanvas()
{
    const QSize canvas(640, 480);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    auto *bottom = new Project::SolidLayer();
    bottom->setColor(QColor(0, 0, 255));
    project->addLayer(bottom, 0);
    auto *top = new Project::SolidLayer();
    top->setColor(QColor(0, 255, 0));
    top->setOpacity(0.5f);
    project->addLayer(top, 0);

    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    QVERIFY(waitForResult(screens));
    // An edit of the top layer: the screen keeps the composite below it for the next edit.
    top->setOpacity(0.75f);
    engine.requestRenderForScreen();
    const RenderResultPtr screen = waitForResult(screens);
    QVERIFY(screen && !screen->hasFailures());
    QVERIFY(screen->textureId() != 0);
    const QVector<RenderEngineTestPixel> before = screenPixels(screen);

    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    engine.requestRenderForExport(QUuid::createUuid(), project.get());
    const RenderResultPtr exported = waitForResult(exports);
    QVERIFY(exported && exported->bitmap() && !exported->hasFailures());
    exported->releaseBitmap();
    const qint64 canvasBytes = qint64(canvas.width()) * canvas.height() * 8;
    QVERIFY2(exported->gpuMemoryUsage() - screen->gpuMemoryUsage() < canvasBytes,
             qPrintable(QStringLiteral("the screen's render held %1 bytes, the export %2")
                            .arg(screen->gpuMemoryUsage())
                            .arg(exported->gpuMemoryUsage())));

    // The screen's picture is still there for a save, and the next edit renders as before.
    const QVector<RenderEngineTestPixel> kept = screenPixels(screen);
    QVERIFY(!kept.isEmpty());
    QVERIFY(std::equal(kept.begin(), kept.end(), before.begin(), before.end(),
                       [](const RenderEngineTestPixel &a, const RenderEngineTestPixel &b) {
                           return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                       }));
    top->setOpacity(0.5f);
    engine.requestRenderForScreen();
    const RenderResultPtr edited = waitForResult(screens);
    QVERIFY(edited && !edited->hasFailures());
    const QVector<RenderEngineTestPixel> pixels = screenPixels(edited);
    QCOMPARE(pixels.size(), canvas.width() * canvas.height());
    // Half green over blue, blended as the sRGB values and held linear.
    const float half = float(SrgbTransfer::decode(0.5));
    const RenderEngineTestPixel centre = pixels.at(pixels.size() / 2);
    QVERIFY2(centre.r < 0.001f && std::abs(centre.g - half) < 0.002f && std::abs(centre.b - half) < 0.002f,
             qPrintable(QStringLiteral("%1 %2 %3").arg(double(centre.r)).arg(double(centre.g)).arg(double(centre.b))));
}

// The pictures of the export renders still waiting count against the budget for kept pictures: two
// export renders of the same two pictures, the second asked for while the first is held in its render,
// with room for one picture. After the first, one of them stays on the device for the second and the
// other is given back and decoded again: three decodes.
void TestRenderEngine::waitingExportsKeepTheirPicturesWithinTheBudget()
{
    std::unique_ptr<Project::Project> project = makeProject(QSize(64, 48));
    Project::ImageLayer *first = addPhotoLayer(project.get(), QStringLiteral("kept-first"), QSize(64, 48));
    Project::ImageLayer *second = addPhotoLayer(project.get(), QStringLiteral("kept-second"), QSize(64, 48));
    QVERIFY(first && second);
    RenderEngine engine(project.get());
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    const auto render = [&](const QList<Project::Layer *> &layers) {
        engine.requestRenderForExport(QUuid::createUuid(), RenderTree(project.get(), layers, QSize(64, 48), {}),
                                      QSize(64, 48), 0);
    };
    // The device bytes of one picture, as the engine counts them: what a render of it holds beyond one of a
    // solid layer of its size, its pixels given back after it as nothing keeps them.
    auto *solid = new Project::SolidLayer();
    project->addLayer(solid, 0);
    render({first});
    const RenderResultPtr withPicture = waitForResult(exports);
    render({solid});
    const RenderResultPtr without = waitForResult(exports);
    QVERIFY(withPicture && without && !withPicture->hasFailures() && !without->hasFailures());
    const qint64 picture = withPicture->gpuMemoryUsage() - without->gpuMemoryUsage();
    QVERIFY2(picture > 0, qPrintable(QString::number(picture)));
    engine.setKeptTexturesBudget(quint64(picture + picture / 2));

    std::atomic<int> decoded{0};
    // Decodes run on the render thread.
    const QMetaObject::Connection counting = connect(
        Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted, this,
        [&decoded] { ++decoded; }, Qt::DirectConnection);
    const auto stopCounting = qScopeGuard([&counting] { disconnect(counting); });
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(&engine);
    holds->holdNextRender(RenderHold::longestHoldMs);
    render({second, first});
    QVERIFY(TestLimits::waitFor([&holds] { return holds->renderHeld(); }));
    render({second, first});
    holds->releaseRender();
    for (int i = 0; i < 2; ++i) {
        const RenderResultPtr result = waitForResult(exports);
        QVERIFY(result && !result->hasFailures());
    }
    QCOMPARE(decoded.load(), 3);
}

void TestRenderEngine::outputsFlattenedOverWhite_data()
{
    QTest::addColumn<int>("working");
    QTest::newRow("sRGB") << int(ColorManagement::SRGB);
    QTest::newRow("ProPhoto") << int(ColorManagement::PROPHOTO);
}

// An export render asked for both kinds of pixels hands over the composite with its transparency and the
// composite flattened over white, mixed as the compositor lays a Normal layer over an opaque background:
// each pixel's colour, clipped to the sRGB gamut and encoded, mixed by its alpha with white, decoded back
// into the working space. Opaque pixels are the same to the bit in both; a print hands over the flattened
// pixels. The picture fades out across the transparent canvas from an opaque band on its left.
void TestRenderEngine::outputsFlattenedOverWhite()
{
    QFETCH(int, working);
    const QSize canvas(64, 48);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    project->setBackground(Qt::transparent);
    project->setWorkspaceProfile(ColorManagement::ColorProfile(working));
    QImage picture = renderEngineTestPhoto(canvas.width(), canvas.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 16; x < picture.width(); ++x) {
            QColor colour = picture.pixelColor(x, y);
            colour.setAlpha((picture.width() - 1 - x) * 5);
            picture.setPixelColor(x, y, colour);
        }
    }
    const QString path = TestSupport::testRoot() + QStringLiteral("/fading.png");
    QVERIFY(picture.save(path));
    project->addLayer(new Project::ImageLayer(project->assetManager().lock()->assetForFile(path)), 0);

    RenderEngine engine(project.get());
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    engine.requestRenderForExport(QUuid::createUuid(), RenderTree(project.get()), canvas, 0,
                                  RenderSettings::WithTransparency | RenderSettings::FlattenedOverWhite);
    const RenderResultPtr exported = waitForResult(exports);
    QVERIFY(exported && !exported->hasFailures());
    const QVector<RenderEngineTestPixel> transparent =
        renderEngineTestPixels(exported->bitmap(RenderSettings::WithTransparency), false);
    FIBITMAP *flattenedBitmap = exported->bitmap(RenderSettings::FlattenedOverWhite);
    const QVector<RenderEngineTestPixel> flattened = renderEngineTestPixels(flattenedBitmap, false);
    QCOMPARE(transparent.size(), canvas.width() * canvas.height());
    QCOMPARE(flattened.size(), transparent.size());

    int opaque = 0;
    for (int i = 0; i < transparent.size(); ++i) {
        const RenderEngineTestPixel &before = transparent.at(i);
        const RenderEngineTestPixel &after = flattened.at(i);
        QCOMPARE(after.a, 1.0f);
        if (before.a == 1.0f) {
            ++opaque;
            QVERIFY2(after.r == before.r && after.g == before.g && after.b == before.b,
                     qPrintable(QStringLiteral("opaque pixel %1 changed").arg(i)));
            continue;
        }
        const ReferenceFlattening::Pixel expected = ReferenceFlattening::overWhite(
            {before.r, before.g, before.b, before.a}, working == ColorManagement::PROPHOTO);
        const float found[3] = {after.r, after.g, after.b};
        for (int c = 0; c < 3; ++c) {
            // Half floats hold the flattened composite: within half their step below 1 (2.4e-4), and the
            // transfer curves' tables.
            QVERIFY2(std::abs(found[c] - expected[size_t(c)]) <= 3e-4,
                     qPrintable(QStringLiteral("pixel %1 of alpha %2, channel %3: %4, expected %5")
                                    .arg(i)
                                    .arg(double(before.a))
                                    .arg(c)
                                    .arg(double(found[c]))
                                    .arg(expected[size_t(c)])));
        }
    }
    QCOMPARE(opaque, 16 * canvas.height());

    QSignalSpy prints(&engine, &RenderEngine::finishedRenderingForPrint);
    engine.requestRenderForPrint(QUuid::createUuid());
    const RenderResultPtr printed = waitForResult(prints);
    QVERIFY(printed && printed->bitmap() && !printed->hasFailures());
    const QVector<RenderEngineTestPixel> paper = renderEngineTestPixels(printed->bitmap(), false);
    QCOMPARE(paper.size(), flattened.size());
    QVERIFY(std::equal(paper.begin(), paper.end(), flattened.begin(),
                       [](const RenderEngineTestPixel &a, const RenderEngineTestPixel &b) {
                           return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                       }));
    printed->releaseBitmap();
    exported->releaseBitmap();
}

// Until the next project's first picture arrives, neither the preview nor a save may take the
// picture of the project before.
void TestRenderEngine::anotherProjectShowsNothingOfTheOneBefore()
{
    std::unique_ptr<Project::Project> first = makeProject(QSize(32, 24));
    std::unique_ptr<Project::Project> second = makeProject(QSize(32, 24));
    second->setBackground(QColor(255, 255, 255));
    RenderEngine engine(first.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    const RenderResultPtr shown = waitForResult(screens);
    QVERIFY(shown);
    QCOMPARE(engine.latestScreenResult(), shown);

    // The same project again keeps its picture.
    engine.setProject(first.get());
    QCOMPARE(engine.latestScreenResult(), shown);

    engine.setProject(second.get());
    QVERIFY(!engine.latestScreenResult());
    engine.requestRenderForScreen();
    const RenderResultPtr own = waitForResult(screens);
    QVERIFY(own);
    QCOMPARE(engine.latestScreenResult(), own);
    const QVector<RenderEngineTestPixel> pixels = screenPixels(own);
    QVERIFY(!pixels.isEmpty());
    QCOMPARE(pixels.first().r, 1.0f);
}

void TestRenderEngine::badInputCompletesWithMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasImage");
    QTest::newRow("missing plug-in") << QStringLiteral("plugin") << int(RenderMessage::Warning)
                                     << QStringLiteral("Could not render effect plugin com.tallux.brelvo.effect.absent: "
                                                       "plug-in not available")
                                     << true;
    // Placeholders stand in for the pictures a render cannot have: the render is whole, and they are no
    // message (level -1 here).
    QTest::newRow("image removed after it was read") << QStringLiteral("removed") << -1
                                                     << QStringLiteral("The image \"gone.png\" of layer \"gone\" could not be "
                                                                       "read; a placeholder stands in for it.")
                                                     << true;
    QTest::newRow("missing image") << QStringLiteral("missing") << -1
                                   << QStringLiteral("The image \"nowhere.png\" of layer \"nowhere\" is missing; a "
                                                     "placeholder stands in for it.")
                                   << true;
    // A damaged picture whose header states more than the device's largest image: its placeholder
    // stands in at the size the header states.
    QTest::newRow("damaged picture wider than the device")
        << QStringLiteral("damaged-wide") << -1
        << QStringLiteral("The image \"damaged-wide.png\" of layer \"damaged-wide\" could not be read; a placeholder "
                          "stands in for it.")
        << true;
    // What failed while a layer was drawn names the layer.
    QTest::newRow("area mask without width") << QStringLiteral("area") << int(RenderMessage::Error)
                                             << QStringLiteral("Layer \"flat\": MaskRenderer: Area mask has no width or height")
                                             << true;
    QTest::newRow("canvas beyond the device") << QStringLiteral("huge") << int(RenderMessage::Warning)
                                              << QStringLiteral("Not enough video memory for canvas: requested "
                                                                "20000x20000, maximum is 16384x16384")
                                              << false;
}

void TestRenderEngine::badInputCompletesWithMessage()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(bool, hasImage);

    std::unique_ptr<Project::Project> project = makeProject(kind == QLatin1String("huge") ? QSize(20000, 20000)
                                                                                           : QSize(32, 24));
    if (kind == QLatin1String("plugin")) {
        auto *solid = new Project::SolidLayer();
        const QJsonObject metadata{{QStringLiteral("IID"), QStringLiteral("com.tallux.brelvo.effect.absent")}};
        solid->addEffect(new Project::Effects::Effect(metadata, QStringLiteral("absent")), 0);
        project->addLayer(solid, 0);
    } else if (kind == QLatin1String("area")) {
        auto *solid = new Project::SolidLayer();
        solid->setName(QStringLiteral("flat"));
        auto *mask = new Project::Masks::AreaMask();
        mask->setWidth(0.0);
        solid->addMask(mask, 0);
        project->addLayer(solid, 0);
    } else if (kind == QLatin1String("removed")) {
        Project::ImageLayer *layer = addPhotoLayer(project.get(), QStringLiteral("gone"), QSize(16, 12));
        QVERIFY(layer);
        QVERIFY(QFile::remove(TestSupport::testRoot() + QStringLiteral("/gone.png")));
    } else if (kind == QLatin1String("damaged-wide")) {
        const QString path = TestSupport::testRoot() + QStringLiteral("/damaged-wide.png");
        QImage wide(20000, 8, QImage::Format_RGB32);
        wide.fill(Qt::green);
        QVERIFY(wide.save(path));
        // The header stays whole; the pixel data is cut short.
        QFile file(path);
        QVERIFY(file.resize(120));
        const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(path));
        layer->setName(QStringLiteral("damaged-wide"));
        project->addLayer(layer, 0);
    } else if (kind == QLatin1String("missing")) {
        const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(TestSupport::testRoot() + QStringLiteral("/nowhere.png")));
        layer->setName(QStringLiteral("nowhere"));
        project->addLayer(layer, 0);
    }

    RenderEngine engine(project.get());
    QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
    engine.requestRenderForScreen();
    const RenderResultPtr result = waitForResult(screens);
    QVERIFY(result);
    if (level < 0) {
        QCOMPARE(result->placeholderNotes(), QStringList(text));
        // What the canvas, the outputs and the thumbnail take as a picture.
        QVERIFY2(!result->hasFailures(), qPrintable(result->failureTexts().join(QLatin1Char('\n'))));
    } else {
        QVERIFY2(result->messages().contains(RenderMessage(level, text)),
                 qPrintable(result->messages().isEmpty() ? QStringLiteral("no messages") : result->messages().first().text));
        QVERIFY(result->placeholders().isEmpty());
    }
    QCOMPARE(result->textureId() != 0, hasImage);
    // The queue is not stalled: the next request is rendered.
    project->setBackground(Qt::white);
    engine.requestRenderForScreen();
    QVERIFY(waitForResult(screens));
}

void TestRenderEngine::pictureLargerThanTheDeviceImage_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("rotation");
    QTest::addColumn<QVector2D>("translate");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("screen");
    // Where the picture's pixels meet the render's one to one, its fine texture is compared too;
    // elsewhere, where any resampling mixes it by where the grids happen to fall, its slow waves.
    QTest::addColumn<bool>("texture");
    // Wider than any device's largest image here (16384 on the CPU device): the canvas shows part
    // of it at full size, all of it scaled down, or it turned.
    QTest::newRow("17000 x 64 at full size, export") << QSize(17000, 64) << QSize(96, 64) << 1.0f << 0.0f
                                                      << QVector2D(0, 0) << 1.0f << false << true;
    QTest::newRow("17000 x 64 at full size, screen") << QSize(17000, 64) << QSize(96, 64) << 1.0f << 0.0f
                                                      << QVector2D(0, 0) << 1.0f << true << true;
    QTest::newRow("40000 x 64 at full size off centre, export")
        << QSize(40000, 64) << QSize(2000, 64) << 1.0f << 0.0f << QVector2D(0.4f, 0.0f) << 1.0f << false << true;
    QTest::newRow("40000 x 64 at full size off centre, screen at a reduced scale")
        << QSize(40000, 64) << QSize(2000, 200) << 1.0f << 0.0f << QVector2D(0.4f, 0.0f) << 0.5f << true << false;
    QTest::newRow("17000 x 200 scaled to the canvas, export")
        << QSize(17000, 200) << QSize(340, 4) << 0.02f << 0.0f << QVector2D(0, 0) << 1.0f << false << false;
    QTest::newRow("40000 x 64 turned a quarter, export")
        << QSize(40000, 64) << QSize(64, 600) << 1.0f << 90.0f << QVector2D(0, 0) << 1.0f << false << true;
}

void TestRenderEngine::pictureLargerThanTheDeviceImage()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(float, scale);
    QFETCH(float, rotation);
    QFETCH(QVector2D, translate);
    QFETCH(float, zoom);
    QFETCH(bool, screen);
    QFETCH(bool, texture);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    project->setZoomLevelFixed(zoom, false);
    const QImage pictureImage = renderEngineTestPanorama(picture.width(), picture.height());
    const QString path = TestSupport::testRoot() + QStringLiteral("/panorama-%1.png").arg(picture.width());
    QVERIFY(pictureImage.save(path));
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
    auto *layer = new Project::ImageLayer(assets->assetForFile(path));
    layer->setName(QStringLiteral("panorama"));
    layer->setScale(QVector2D(scale, scale));
    layer->setRotation(rotation);
    layer->setTranslate(translate);
    project->addLayer(layer, 0);

    RenderEngine engine(project.get());
    QVector<RenderEngineTestPixel> actual;
    QSize rendered;
    if (screen) {
        QSignalSpy screens(&engine, &RenderEngine::finishedRenderingForScreen);
        engine.requestRenderForScreen();
        const RenderResultPtr result = waitForResult(screens);
        QVERIFY(result);
        QCOMPARE(result->messages(), QList<RenderMessage>());
        QVERIFY(result->texture());
        rendered = result->texture()->size();
        actual = screenPixels(result);
    } else {
        const RenderResultPtr result = exportResult(engine, project.get());
        QVERIFY(result);
        QCOMPARE(result->messages(), QList<RenderMessage>());
        QVERIFY(result->bitmap());
        rendered = QSize(int(FreeImage_GetWidth(result->bitmap())), int(FreeImage_GetHeight(result->bitmap())));
        actual = renderEngineTestPixels(result->bitmap(), false);
        result->releaseBitmap();
    }
    QCOMPARE(actual.size(), rendered.width() * rendered.height());

    // Each pixel of the render is the picture averaged over the area the pixel covers on it.
    const RenderTree tree(project.get());
    RenderEngineTestLayer model;
    model.record = tree.layers().value(0);
    const double toCanvas = double(canvas.width()) / rendered.width();
    // Half floats: 3 levels of 255; a resampling at another scale mixes steep rows a little more.
    const float tolerance = (texture ? 3.0f : 5.0f) / 255.0f;
    int compared = 0;
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            const QPointF a = model.layerPoint(float(x * toCanvas), float(y * toCanvas), canvas);
            const QPointF b = model.layerPoint(float((x + 1) * toCanvas), float((y + 1) * toCanvas), canvas);
            const QRectF area = QRectF(a, b).normalized();
            // Pixels the picture's edge crosses mix it with the background.
            const double slack = 1e-3;
            if (area.left() < -slack || area.top() < -slack || area.right() > picture.width() + slack ||
                area.bottom() > picture.height() + slack)
                continue;
            const RenderEngineTestPixel expected = renderEngineTestAreaAverage(pictureImage, area);
            const RenderEngineTestPixel &got = actual.at(y * rendered.width() + x);
            float difference = qMax(std::abs(renderEngineTestEncode(got.r) - renderEngineTestEncode(expected.r)),
                                    std::abs(renderEngineTestEncode(got.g) - renderEngineTestEncode(expected.g)));
            if (texture)
                difference = qMax(difference, std::abs(renderEngineTestEncode(got.b) - renderEngineTestEncode(expected.b)));
            QVERIFY2(difference <= tolerance,
                     qPrintable(QStringLiteral("pixel (%1, %2) from the bottom left: got %3 %4 %5, expected %6 %7 %8")
                                    .arg(x)
                                    .arg(y)
                                    .arg(renderEngineTestEncode(got.r) * 255)
                                    .arg(renderEngineTestEncode(got.g) * 255)
                                    .arg(renderEngineTestEncode(got.b) * 255)
                                    .arg(renderEngineTestEncode(expected.r) * 255)
                                    .arg(renderEngineTestEncode(expected.g) * 255)
                                    .arg(renderEngineTestEncode(expected.b) * 255)));
            ++compared;
        }
    }
    QVERIFY(compared >= rendered.width() * rendered.height() / 4);
}

void TestRenderEngine::pictureJustPastTheDeviceScaledOnce_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    // A scale of 0 fills the canvas.
    QTest::addColumn<float>("scale");
    // Just wider than the device's largest image (16384 on the CPU device): scaled to the largest canvas
    // of its proportions the device draws, or filling a narrower canvas; beside a picture the device
    // holds, filling the same canvas at much the same scale.
    QTest::newRow("17000 x 600 at 0.9638 on the device's largest canvas")
        << QSize(17000, 600) << QSize(16384, 578) << 16384.0f / 17000.0f;
    QTest::newRow("17000 x 600 filling 9000 x 578") << QSize(17000, 600) << QSize(9000, 578) << 0.0f;
    QTest::newRow("16000 x 600, which the device holds, filling 9000 x 578")
        << QSize(16000, 600) << QSize(9000, 578) << 0.0f;
}

// A ruler just past the device's largest image, exported: it is scaled once, from its own pixels, as a
// picture the device holds is. Each canvas pixel is the picture averaged over the area the pixel covers
// in linear light, and its one-pixel lines keep the depth they have in that average: the difference of
// neighbouring pixels, across and down, stays that of the average, where a picture reduced to what the
// device holds and scaled again by the composite spreads each line over two pixels at half its depth.
void TestRenderEngine::pictureJustPastTheDeviceScaledOnce()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(float, scale);
    std::unique_ptr<Project::Project> project = makeProject(canvas);
    project->setBackground(Qt::white);
    const QImage ruler = renderEngineTestRuler(picture.width(), picture.height());
    const QString path = TestSupport::testRoot() + QStringLiteral("/ruler-%1.png").arg(picture.width());
    QVERIFY(ruler.save(path));
    const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
    // Filling the canvas takes the canvas of the project the layer belongs to.
    auto *layer = new Project::ImageLayer(assets->assetForFile(path), project.get());
    layer->setName(QStringLiteral("ruler"));
    project->addLayer(layer, 0);
    if (scale > 0.0f)
        layer->setScale(QVector2D(scale, scale));
    else
        layer->setFillMode(Project::ImageLayer::Fill);

    RenderEngine engine(project.get());
    const RenderResultPtr result = exportResult(engine, project.get());
    QVERIFY(result);
    QCOMPARE(result->messages(), QList<RenderMessage>());
    QVERIFY(result->bitmap());
    QCOMPARE(QSize(int(FreeImage_GetWidth(result->bitmap())), int(FreeImage_GetHeight(result->bitmap()))), canvas);
    const QVector<RenderEngineTestPixel> actual = renderEngineTestPixels(result->bitmap(), false);
    result->releaseBitmap();

    // Pairs of rows across the canvas, away from its edges, against the picture averaged under them.
    const RenderTree tree(project.get());
    RenderEngineTestLayer model;
    model.record = tree.layers().value(0);
    double squares = 0, renderedContrast = 0, averageContrast = 0;
    int compared = 0;
    for (int y = 2; y + 3 < canvas.height(); y += 24) {
        QVector<float> got[2], expected[2];
        for (int row = 0; row < 2; ++row) {
            for (int x = 2; x + 2 < canvas.width(); ++x) {
                const QPointF a = model.layerPoint(float(x), float(y + row), canvas);
                const QPointF b = model.layerPoint(float(x + 1), float(y + row + 1), canvas);
                expected[row].append(renderEngineTestEncode(renderEngineTestAreaAverage(ruler, QRectF(a, b).normalized()).g));
                got[row].append(renderEngineTestEncode(actual.at((y + row) * canvas.width() + x).g));
            }
        }
        for (int i = 0; i < got[0].size(); ++i) {
            for (int row = 0; row < 2; ++row) {
                squares += std::pow(double(got[row].at(i) - expected[row].at(i)), 2.0);
                ++compared;
            }
            if (i + 1 < got[0].size()) {
                renderedContrast += std::abs(got[0].at(i + 1) - got[0].at(i));
                averageContrast += std::abs(expected[0].at(i + 1) - expected[0].at(i));
            }
            renderedContrast += std::abs(got[1].at(i) - got[0].at(i));
            averageContrast += std::abs(expected[1].at(i) - expected[0].at(i));
        }
    }
    const double psnr = 10.0 * std::log10(1.0 / (squares / compared));
    const double kept = renderedContrast / averageContrast;
    QVERIFY2(kept > 0.95 && kept < 1.1 && psnr > 30.0,
             qPrintable(QStringLiteral("the lines keep %1 of the area average's contrast, %2 dB from it")
                            .arg(kept)
                            .arg(psnr)));
}

// A mask on a panorama the canvas shows all of, scaled down: the device keeps all of it as finely as it
// can, and a new gradient mask covers each canvas row as the gradient covers the rows of the picture
// under it.
void TestRenderEngine::maskedPictureLargerThanTheDeviceImage()
{
    const QSize picture(17000, 200);
    const QSize canvas(340, 4);
    const QString path = TestSupport::testRoot() + QStringLiteral("/masked-panorama.png");
    QVERIFY(renderEngineTestPanorama(picture.width(), picture.height()).save(path));
    // The panorama scaled to the canvas over black, with and without the mask.
    QVector<RenderEngineTestPixel> renders[2];
    for (int masked = 0; masked < 2; ++masked) {
        std::unique_ptr<Project::Project> project = makeProject(canvas);
        project->setBackground(Qt::black);
        const std::shared_ptr<Project::AssetManager> assets = project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(path));
        layer->setScale(QVector2D(0.02f, 0.02f));
        if (masked == 1)
            layer->addMask(new Project::Masks::GradientMask(), 0);
        project->addLayer(layer, 0);
        RenderEngine engine(project.get());
        const RenderResultPtr result = exportResult(engine, project.get());
        QVERIFY(result);
        QCOMPARE(result->messages(), QList<RenderMessage>());
        QVERIFY(result->bitmap());
        renders[masked] = renderEngineTestPixels(result->bitmap(), false);
        result->releaseBitmap();
        QCOMPARE(renders[masked].size(), canvas.width() * canvas.height());
    }

    // A new gradient shows the picture's bottom row (v = 1) and hides its top (v = 0) along the curve
    // (1 - cos(pi v)) / 2; a canvas row covers a quarter of the picture's rows, v from 1 - (y + 1) / 4
    // to 1 - y / 4 for row y from the bottom, and shows the curve's mean over them: the masked render
    // over black is the unmasked one times that, in the encoded values the blend mixes.
    for (int y = 0; y < canvas.height(); ++y) {
        const double from = 1.0 - (y + 1) / 4.0;
        const double to = 1.0 - y / 4.0;
        const double mean = 0.5 - (std::sin(M_PI * to) - std::sin(M_PI * from)) / (M_PI * (to - from)) / 2.0;
        double coverage = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            const int i = y * canvas.width() + x;
            coverage += renderEngineTestEncode(renders[1].at(i).g) / renderEngineTestEncode(renders[0].at(i).g);
        }
        coverage /= canvas.width();
        QVERIFY2(std::abs(coverage - mean) < 0.02,
                 qPrintable(QStringLiteral("row %1: %2 against %3").arg(y).arg(coverage).arg(mean)));
    }
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestRenderEngine)
#include "tst_renderengine.moc"
