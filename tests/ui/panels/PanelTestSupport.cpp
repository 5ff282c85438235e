#include "tests/ui/panels/PanelTestSupport.h"

#include "app/Settings.h"
#include "project/Project.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <QDir>
#include <QSignalSpy>
#include <QUuid>

#include <cmath>

namespace {

// The program's options are not the test's: the parser sees the program name only.
int panelTestArgc = 1;

int encodeSrgb(float linear)
{
    const float v = qBound(0.0f, linear, 1.0f);
    const float encoded = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return int(std::lround(encoded * 255.0f));
}

} // namespace

PanelTestApplication::PanelTestApplication(int &, char **argv) : App::Application(panelTestArgc, argv) {}

namespace PanelTest {

void prepareRendering()
{
    RenderEngine::registerMetaTypes();
    QDir build(QString::fromLocal8Bit(qgetenv("BRELVO_TEST_ROOT")));
    build.cdUp();
    build.cdUp();
    const QString cache = build.absolutePath() + QStringLiteral("/program-cache/");
    QDir().mkpath(cache);
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"), cache, App::Override);
}

QImage renderProject(Project::Project *project)
{
    RenderEngine engine(project);
    QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
    const QUuid id = QUuid::createUuid();
    engine.requestRenderForExport(id, project);
    if (exports.isEmpty() && !exports.wait(60000))
        return QImage();
    const RenderResultPtr result = exports.takeFirst().at(0).value<RenderResultPtr>();
    if (!result || !result->bitmap())
        return QImage();
    FIBITMAP *bitmap = result->bitmap();
    const int width = int(FreeImage_GetWidth(bitmap));
    const int height = int(FreeImage_GetHeight(bitmap));
    QImage image(width, height, QImage::Format_ARGB32);
    // The export bitmap holds linear 16-bit RGBA with its bottom row first.
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, height - 1 - y,
                           qRgba(encodeSrgb(row[x].red / 65535.0f), encodeSrgb(row[x].green / 65535.0f),
                                 encodeSrgb(row[x].blue / 65535.0f), int(std::lround(row[x].alpha / 257.0))));
        }
    }
    result->releaseBitmap();
    return image;
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString writeImageFile(const QString &name, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

} // namespace PanelTest
