#include "project/AssetManager.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/export/Exporter.h"
#include "project/export/FormatPNG.h"
#include "project/export/MetadataWriter.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"
#include "tests/support/TestLimits.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest/QTest>


#include <memory>

using namespace Project::Export;

// A file the program wrote, brought back into a project as a layer.
class ReimportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void adobeRgbPngKeepsItsColours();

private:
    // Renders a project made of the one picture and exports it as a PNG with the given profile.
    void exportPicture(const QString &picture, ColorManagement::EmbeddedColorProfile embeddedProfile, const QString &target);
};

void ReimportTest::initTestCase()
{
    RenderEngine::registerMetaTypes();
}

void ReimportTest::exportPicture(const QString &picture, ColorManagement::EmbeddedColorProfile embeddedProfile,
                                 const QString &target)
{
    Project::Project project;
    const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
    const QSize size = QImage(picture).size();
    project.setCanvasSize(size, false);
    project.addLayer(new Project::ImageLayer(assets->assetForFile(picture)), 0);

    RenderEngine engine(&project);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    engine.requestRenderForExport(QUuid::createUuid(), &project);
    QVERIFY(exports.wait(TestLimits::waitMs()));
    const RenderResultPtr result = exports.first().first().value<RenderResultPtr>();
    QVERIFY(result && result->bitmap());

    FormatPNG png;
    png.setEmbeddedColorProfile(embeddedProfile);
    Exporter exporter;
    QFuture<QList<QString>> written = exporter.exportImage(
        result->bitmap(), {result->workingProfile(), result->renderingIntent(), double(project.dpi())}, target, &png,
        MetadataWriter());
    written.waitForFinished();
    result->releaseBitmap();
    QVERIFY2(written.result().isEmpty(), qPrintable(written.result().join(QLatin1Char('\n'))));
}

void ReimportTest::adobeRgbPngKeepsItsColours()
{
    const QString folder = TestSupport::testRoot();
    // Mid and strong colours, where the two spaces differ by tens of levels, and greys; then the
    // primaries and secondaries on the edge of the sRGB gamut and colours just inside it, which the
    // input table interpolates between grid points that lie beyond the edge.
    const QList<QColor> colours{{200, 60, 50},  {60, 170, 80},   {70, 90, 190},   {210, 190, 60},
                                {80, 190, 200}, {190, 70, 170},  {150, 110, 70},  {230, 200, 170},
                                {200, 120, 90}, {90, 40, 140},   {180, 30, 80},   {60, 200, 220},
                                {128, 128, 128}, {40, 40, 40},   {220, 220, 220}, {120, 160, 110},
                                {255, 0, 0},    {0, 255, 0},     {0, 0, 255},     {0, 255, 255},
                                {255, 0, 255},  {255, 255, 0},   {0, 0, 0},       {255, 255, 255},
                                {250, 8, 12},   {6, 245, 10},    {12, 10, 248},   {255, 128, 0},
                                {0, 128, 255},  {128, 255, 0},   {20, 120, 20},   {240, 20, 200}};
    QImage source(32, 64, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, colours.at((y / 8) * 4 + x / 8));
    }
    const QString sourcePath = folder + QStringLiteral("/source.png");
    QVERIFY(source.save(sourcePath));

    const QString adobePath = folder + QStringLiteral("/adobe.png");
    exportPicture(sourcePath, ColorManagement::E_ADOBERGB, adobePath);
    if (QTest::currentTestFailed())
        return;
    const QString srgbPath = folder + QStringLiteral("/srgb.png");
    exportPicture(adobePath, ColorManagement::E_SRGB, srgbPath);
    if (QTest::currentTestFailed())
        return;

    // The first file's values through its own embedded profile, as Qt's PNG reader finds it, into sRGB.
    const QImage adobe(adobePath);
    QVERIFY(!adobe.isNull());
    const QByteArray icc = adobe.colorSpace().iccProfile();
    QVERIFY2(!icc.isEmpty(), "the Adobe RGB export carries no profile");
    const QImage expected = ReferenceProfiles::convertedToSrgb(adobe, icc);
    QVERIFY(!expected.isNull());

    const QImage actual = QImage(srgbPath).convertToFormat(QImage::Format_RGB32);
    BRELVO_COMPARE_IMAGES(actual, expected, 1);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, ReimportTest)
#include "tst_reimport.moc"
