/*
 * Renders small canvases in a real viewer window and checks the grabbed pixels, the zoom and pan,
 * the colour conversion for the display, and the view state that goes into a project file. A test
 * calls showViewer() to build the project, the viewer and the texture pool, hands over float
 * texels as a finished render, then grabs the framebuffer and compares it with values computed
 * here. The controller is replaced before each run and the OpenGL objects are released after it
 * while their context is current. The last test works on the display table directly, without a
 * picture.
 */
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/Project.h"
#include "project/commands/CanvasSettingsChange.h"
#include "ui/canvas/DisplayLutTexture.h"
#include "ui/canvas/Viewer.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <lcms2.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace ViewerTestSupport;

namespace {

// Even, so the middle falls on a pixel boundary at 112 and an even-sized picture sits exactly: 64
// wide starts at 112 - 32 = 80.
const int viewerTestSide = 224;

// The checkerboard as the canvas program draws it, for an image pixel of a side x side widget.
int checkerValue(int x, int y, int side)
{
    // Samples at the pixel centre, with y counted from the bottom as OpenGL does, in squares of 10
    // pixels. For (112, 96) this gives 113.5 and 128.5, squares 11 and 12, an odd sum and so the
    // lighter value 26; even sums give 13. Zoom and pan play no part.
    const double px = x + 0.5 + 1.0;
    const double py = (side - 1 - y) + 0.5 + 1.0;
    const bool even = (int(std::floor(px / 10.0)) + int(std::floor(py / 10.0))) % 2 == 0;
    return int(std::lround((even ? 0.05 : 0.1) * 255.0));
}

// Four floats a pixel in the order r, g, b, a, with the same colour throughout, so row order does
// not matter.
std::vector<float> filledTexels(int w, int h, float r, float g, float b, float a)
{
    std::vector<float> texels;
    texels.reserve(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i)
        texels.insert(texels.end(), {r, g, b, a});
    return texels;
}

// The tolerance applies to each channel separately and alpha is not looked at. A tolerance of 0
// asks for an exact match.
bool near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
        && std::abs(qBlue(pixel) - b) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// A colour between Little CMS's sRGB and the linear ProPhoto working space (ROMM primaries, D50),
// built here from its primaries; perceptual and unclipped.
QVector<double> convertProPhoto(const QVector<double> &colour, bool toProPhoto)
{
    // Both profiles are closed below, so linearRomm() must hand out a fresh handle on each call.
    cmsHPROFILE prophoto = ReferenceProfiles::linearRomm();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = toProPhoto
        ? cmsCreateTransform(srgb, TYPE_RGB_DBL, prophoto, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0)
        : cmsCreateTransform(prophoto, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    // Sized beforehand because Little CMS writes three doubles through the raw pointer and cannot
    // grow the vector.
    QVector<double> converted(3);
    // The count is in pixels, not in channels. Results may fall below 0 or above 1 for colours
    // outside the target's gamut, and callers clamp them where needed.
    cmsDoTransform(transform, colour.constData(), converted.data(), 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(prophoto);
    return converted;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so a row starts without a viewer,
// project or pool and has to call showViewer() first.
class TestViewer : public QObject
{
    Q_OBJECT

private:
    // The viewer is given a bare pointer to the project and the pool is made on the viewer's
    // context. That fixes the order of teardown: pool, viewer, project.
    std::unique_ptr<Viewer> m_viewer;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<RenderResultTexturePool> m_pool;

    // The order matters. A QOpenGLWidget has no context until it has been shown, so the pool can
    // be made only after the window is exposed.
    void showViewer(const QSize &canvas)
    {
        m_project = std::make_unique<Project::Project>(canvas);
        m_viewer = std::make_unique<Viewer>();
        m_viewer->resize(viewerTestSide, viewerTestSide);
        m_viewer->show();
        QVERIFY(TestLimits::waitForWindowExposed(m_viewer.get()));
        m_viewer->setProject(m_project.get());
        m_pool = std::make_unique<RenderResultTexturePool>(m_viewer->context());
    }

    // Dereferences both the viewer and the pool, so it is valid only after showViewer().
    RenderResultPtr result(int w, int h, const std::vector<float> &texels)
    {
        return makeResult(*m_viewer, *m_pool, w, h, texels);
    }

private slots:
    void init()
    {
        // A fresh shared controller keeps actions bound by one test from reaching the next.
        ActionController::setShared(std::make_shared<ActionController>());
    }

    void cleanup()
    {
        // Null when the run ended before a viewer was made.
        if (m_viewer) {
            // Textures can be deleted only while their context is current, so the pool goes
            // between makeCurrent() and doneCurrent(), and before the viewer that owns the
            // context.
            m_viewer->makeCurrent();
            m_viewer->reset();
            m_pool.reset();
            m_viewer->doneCurrent();
        }
        // The viewer goes before the project it points to.
        m_viewer.reset();
        m_project.reset();
    }

    // A 16 x 8 canvas at zoom 4: the left half opaque linear 0.5 grey, the right half transparent.
    // It covers x 80..143, y 96..127 of the 224-pixel widget; the rest is black.
    void drawsCanvasCheckerboardAndSurround()
    {
        showViewer(QSize(16, 8));
        m_project->setZoomLevelFixed(4.0f, false);
        // The transparent half is given white, not black, so a viewer that ignored alpha would
        // show bright pixels where the checkerboard is expected.
        std::vector<float> texels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                texels.insert(texels.end(), x < 8 ? std::initializer_list<float>{0.5f, 0.5f, 0.5f, 1.0f}
                                                  : std::initializer_list<float>{1.0f, 1.0f, 1.0f, 0.0f});
        m_viewer->newRenderAvailable(result(16, 8, texels));
        QImage image = m_viewer->grabFramebuffer();

        // Texels are linear and the screen is sRGB, so 0.5 appears as about 188, not 128.
        const int grey = srgb8(0.5);
        // These include the first column and row, the last row and the last column of the grey
        // half, so a shift of one pixel fails.
        for (const QPoint &p : {QPoint(80, 96), QPoint(100, 127), QPoint(111, 110)})
            QVERIFY2(near(image.pixel(p), grey, grey, grey, 1),
                     qPrintable(QStringLiteral("canvas pixel %1,%2 is %3, expected %4")
                                    .arg(p.x()).arg(p.y()).arg(describe(image.pixel(p))).arg(grey)));
        // Hard pixels at zoom 4: the last column of the grey half is not blended with its neighbour.
        QVERIFY(near(image.pixel(111, 100), grey, grey, grey, 1));
        // Starts at 112, the first column of the transparent half, and ends at the canvas's last
        // pixel.
        for (const QPoint &p : {QPoint(112, 96), QPoint(130, 110), QPoint(143, 127)}) {
            const int value = checkerValue(p.x(), p.y(), viewerTestSide);
            QVERIFY2(near(image.pixel(p), value, value, value, 1),
                     qPrintable(QStringLiteral("checkerboard at %1,%2 is %3, expected %4")
                                    .arg(p.x()).arg(p.y()).arg(describe(image.pixel(p))).arg(value)));
        }
        // One pixel beyond each of the four sides, and a corner of the widget. The tolerance is 0
        // because the surround must be pure black.
        for (const QPoint &p : {QPoint(79, 110), QPoint(144, 110), QPoint(110, 95), QPoint(110, 128), QPoint(0, 0)})
            QVERIFY2(near(image.pixel(p), 0, 0, 0, 0), qPrintable(describe(image.pixel(p))));

        // Panning moves the canvas, not the checkerboard.
        m_project->setPanOffset(QVector2D(8.0f, 4.0f));
        // A positive pan goes right and up: the canvas's first pixel moves from (80, 96) to (88,
        // 92). The transparent half now covers x 120..151, and checkerValue() still predicts it
        // without knowing the pan.
        image = m_viewer->grabFramebuffer();
        QVERIFY(near(image.pixel(88, 92), grey, grey, grey, 1));
        QVERIFY(near(image.pixel(87, 92), 0, 0, 0, 0));
        for (const QPoint &p : {QPoint(130, 110), QPoint(131, 111), QPoint(150, 100)}) {
            const int value = checkerValue(p.x(), p.y(), viewerTestSide);
            QVERIFY2(near(image.pixel(p), value, value, value, 1), qPrintable(describe(image.pixel(p))));
        }
    }

    void warningsAndChannels_data()
    {
        QTest::addColumn<QVector<float>>("texel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<QVector<int>>("expected"); // 8-bit output; -1 means the checkerboard

        // The thresholds 1 - 3/256 = 0.98828125 and 1/256 = 0.00390625 are exact in a float, so
        // those rows test equality itself: a texel right on the limit keeps its own colour.
        const int edge = srgb8(1.0 - 3.0 / 256.0);
        const int dark = srgb8(1.0 / 256.0);
        // Rec. 709 weights applied to the linear values, about 0.257 here; encoding for the
        // display comes afterwards.
        const double luminance = 0.2126 * 0.5 + 0.7152 * 0.2 + 0.0722 * 0.1;
        QTest::newRow("highlight") << QVector<float>{1, 1, 1, 1} << 0 << true << false << QVector<int>{255, 0, 0};
        QTest::newRow("highlight threshold is not marked")
            << QVector<float>{0.98828125f, 0.98828125f, 0.98828125f, 1} << 0 << true << true << QVector<int>{edge, edge, edge};
        QTest::newRow("shadow") << QVector<float>{0, 0, 0, 1} << 0 << false << true << QVector<int>{0, 0, 255};
        QTest::newRow("shadow threshold is not marked")
            << QVector<float>{0.00390625f, 0.00390625f, 0.00390625f, 1} << 0 << true << true << QVector<int>{dark, dark, dark};
        // White with alpha 0 would trip the highlight warning if alpha were ignored.
        QTest::newRow("transparent is never marked") << QVector<float>{1, 1, 1, 0} << 0 << true << true << QVector<int>{-1};
        QTest::newRow("warnings off") << QVector<float>{1, 1, 1, 1} << 0 << false << false << QVector<int>{255, 255, 255};
        // An unmarked white texel would also give 255 here, so this row alone proves little; the
        // green row below tells the two cases apart.
        QTest::newRow("highlight then red view")
            << QVector<float>{1, 1, 1, 1} << int(Viewer::RedChannel) << true << false << QVector<int>{255, 255, 255};
        // The warning colour is (255, 0, 0), so its green is 0. Picking the channel before marking
        // would not give black.
        QTest::newRow("highlight then green view")
            << QVector<float>{1, 1, 1, 1} << int(Viewer::GreenChannel) << true << false << QVector<int>{0, 0, 0};
        QTest::newRow("red") << QVector<float>{0.5f, 0.2f, 0.1f, 1} << int(Viewer::RedChannel) << false << false
                             << QVector<int>{srgb8(0.5), srgb8(0.5), srgb8(0.5)};
        QTest::newRow("green") << QVector<float>{0.5f, 0.2f, 0.1f, 1} << int(Viewer::GreenChannel) << false << false
                               << QVector<int>{srgb8(0.2), srgb8(0.2), srgb8(0.2)};
        QTest::newRow("blue") << QVector<float>{0.5f, 0.2f, 0.1f, 1} << int(Viewer::BlueChannel) << false << false
                              << QVector<int>{srgb8(0.1), srgb8(0.1), srgb8(0.1)};
        QTest::newRow("luminance") << QVector<float>{0.5f, 0.2f, 0.1f, 1} << int(Viewer::LuminanceChannel) << false
                                   << false << QVector<int>{srgb8(luminance), srgb8(luminance), srgb8(luminance)};
        QTest::newRow("alpha of an opaque pixel")
            << QVector<float>{0.5f, 0.2f, 0.1f, 1} << int(Viewer::AlphaChannel) << false << false << QVector<int>{255, 255, 255};
        // Even in the alpha view a transparent pixel shows the checkerboard, not black.
        QTest::newRow("alpha of a transparent pixel")
            << QVector<float>{0.5f, 0.2f, 0.1f, 0} << int(Viewer::AlphaChannel) << false << false << QVector<int>{-1};
        QTest::newRow("all channels") << QVector<float>{0.5f, 0.2f, 0.1f, 1} << int(Viewer::AllChannels) << false
                                      << false << QVector<int>{srgb8(0.5), srgb8(0.2), srgb8(0.1)};
    }

    // One texel shown at zoom 32 over the widget's centre, through the sRGB display table.
    void warningsAndChannels()
    {
        QFETCH(QVector<float>, texel);
        QFETCH(int, mode);
        QFETCH(bool, highlight);
        QFETCH(bool, shadow);
        QFETCH(QVector<int>, expected);

        // At zoom 32 the texel covers 96..127 both ways, so (110, 110) is well inside it and away
        // from its edges.
        showViewer(QSize(1, 1));
        m_project->setZoomLevelFixed(32.0f, false);
        m_viewer->setViewMode(Viewer::ViewMode(mode));
        m_viewer->setHighlightWarningsEnabled(highlight);
        m_viewer->setShadowWarningsEnabled(shadow);
        m_viewer->newRenderAvailable(result(1, 1, std::vector<float>(texel.begin(), texel.end())));
        const QImage image = m_viewer->grabFramebuffer();
        const QPoint centre(110, 110);
        const QRgb pixel = image.pixel(centre);
        // A single entry stands for the checkerboard; a colour has three.
        if (expected.size() == 1) {
            const int value = checkerValue(centre.x(), centre.y(), viewerTestSide);
            QVERIFY2(near(pixel, value, value, value, 1), qPrintable(describe(pixel)));
        } else {
            QVERIFY2(near(pixel, expected[0], expected[1], expected[2], 1),
                     qPrintable(QStringLiteral("shown %1, expected (%2, %3, %4)")
                                    .arg(describe(pixel)).arg(expected[0]).arg(expected[1]).arg(expected[2])));
        }
    }

    void prophotoThroughTheSrgbDisplayTable_data()
    {
        QTest::addColumn<QVector<double>>("linear"); // in linear ProPhoto
        QTest::addColumn<float>("alpha");
        QTest::addColumn<QVector<int>>("expected");  // 8-bit output

        // The primaries and secondaries of the display: grid points around them lie beyond its gamut.
        const QVector<QVector<int>> edge{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        for (const QVector<int> &colour : edge) {
            // Works backwards: the expected screen colour is converted to linear ProPhoto to get
            // the input, so the display table has to undo what Little CMS did here.
            const QVector<double> srgb{colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0};
            QTest::addRow("(%d, %d, %d)", colour[0], colour[1], colour[2]) << convertProPhoto(srgb, true) << 1.0f << colour;
        }
        // Beyond the display's gamut the colour is clipped before it is laid over the checkerboard.
        const QVector<double> beyond{0.05, 0.9, 0.02};
        // Converted without clipping, so channels can leave 0..1; the clamp in the loop below
        // stands for the display's limit.
        const QVector<double> shown = convertProPhoto(beyond, false);
        // The checkerboard is 13 at this point. With alpha 0.5 a channel clipped to 1 becomes
        // 127.5 + 6.5 = 134, and one clipped to 0 becomes 7. Mixing before clipping would give
        // other numbers.
        const int under = checkerValue(110, 110, viewerTestSide);
        QVector<int> mixed;
        for (const double value : shown)
            mixed.append(int(std::lround(0.5 * qBound(0.0, value, 1.0) * 255.0 + 0.5 * under)));
        QTest::newRow("beyond the green, half transparent") << beyond << 0.5f << mixed;
    }

    // The display table from linear ProPhoto to the sRGB display (no monitor profile here), against
    // Little CMS.
    void prophotoThroughTheSrgbDisplayTable()
    {
        QFETCH(QVector<double>, linear);
        QFETCH(float, alpha);
        QFETCH(QVector<int>, expected);

        showViewer(QSize(1, 1));
        m_project->setZoomLevelFixed(32.0f, false);
        // Calls makeResult() directly because result() has no way to pass the last argument; the
        // texel here is linear ProPhoto.
        m_viewer->newRenderAvailable(makeResult(*m_viewer, *m_pool, 1, 1,
                                                {float(linear[0]), float(linear[1]), float(linear[2]), alpha}, 1));
        const QRgb pixel = m_viewer->grabFramebuffer().pixel(110, 110);
        QVERIFY2(near(pixel, expected[0], expected[1], expected[2], 1),
                 qPrintable(QStringLiteral("shown %1, expected (%2, %3, %4)")
                                .arg(describe(pixel)).arg(expected[0]).arg(expected[1]).arg(expected[2])));
    }

    void resultWithMessagesKeepsThePicture()
    {
        showViewer(QSize(4, 4));
        m_viewer->newRenderAvailable(result(4, 4, filledTexels(4, 4, 0.5f, 0.5f, 0.5f, 1.0f)));
        // Red, so that a viewer which took this render would be caught at once.
        RenderResultPtr failed = result(4, 4, filledTexels(4, 4, 1.0f, 0.0f, 0.0f, 1.0f));
        failed->addMessage(RenderMessage(RenderMessage::Warning, QStringLiteral("Something went wrong")));
        m_viewer->newRenderAvailable(failed);
        const int grey = srgb8(0.5);
        QVERIFY(near(m_viewer->grabFramebuffer().pixel(112, 112), grey, grey, grey, 1));
        // The same red texels without a message do replace the picture, so the message alone made
        // the difference above.
        m_viewer->newRenderAvailable(result(4, 4, filledTexels(4, 4, 1.0f, 0.0f, 0.0f, 1.0f)));
        QVERIFY(near(m_viewer->grabFramebuffer().pixel(112, 112), 255, 0, 0, 1));
    }

    // The columns and rows of the grabbed canvas whose pixels are white.
    static QRect whiteArea(const QImage &image)
    {
        // The bounding box of the white pixels. It starts as a null rectangle, which leaves the
        // first united pixel as it is, and stays null when nothing is white. Holes inside the box
        // go unnoticed.
        QRect area;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (near(image.pixel(x, y), 255, 255, 255, 1))
                    area |= QRect(x, y, 1, 1);
        return area;
    }

    // Canvas settings change a 16 x 8 canvas at zoom 4 to 16 x 16 (or 8 x 8): until the render of the new
    // size comes, the picture of the old one shows at its own size, 64 x 32 about the canvas's centre, not
    // stretched to the new proportions; the new picture then takes the new size.
    void lastPictureKeepsItsSizeUntilTheNextComes_data()
    {
        QTest::addColumn<QSize>("resized");
        QTest::newRow("taller") << QSize(16, 16);
        QTest::newRow("smaller") << QSize(8, 8);
    }

    void lastPictureKeepsItsSizeUntilTheNextComes()
    {
        QFETCH(QSize, resized);
        showViewer(QSize(16, 8));
        m_project->setZoomLevelFixed(4.0f, false);
        m_viewer->newRenderAvailable(result(16, 8, filledTexels(16, 8, 1.0f, 1.0f, 1.0f, 1.0f)));
        const QRect shown(80, 96, 64, 32);
        QCOMPARE(whiteArea(m_viewer->grabFramebuffer()), shown);

        // The undo stack takes ownership of the command and runs it on push, so the new size can
        // be checked right after. The other settings are passed back unchanged, leaving the size
        // as the only difference.
        m_project->undoStack()->push(new Project::Commands::CanvasSettingsChange(
            m_project.get(), m_project->templateId(), resized, m_project->dpi(), m_project->background(),
            m_project->workspaceProfile(), m_project->renderingIntent()));
        QCOMPARE(QSize(m_project->width(), m_project->height()), resized);
        // The grab paints a new frame with the new canvas size but the old picture, the state in
        // which stretching would show.
        QCOMPARE(whiteArea(m_viewer->grabFramebuffer()), shown);

        m_viewer->newRenderAvailable(result(resized.width(), resized.height(),
                                            filledTexels(resized.width(), resized.height(), 1.0f, 1.0f, 1.0f, 1.0f)));
        // 16 x 16 becomes 64 x 64 at (80, 80), and 8 x 8 becomes 32 x 32 at (96, 96).
        const QSize size = resized * 4;
        QCOMPARE(whiteArea(m_viewer->grabFramebuffer()),
                 QRect(QPoint(112 - size.width() / 2, 112 - size.height() / 2), size));
    }

    void fitsTheCanvasWithoutEnlarging_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        // 100 pixels about the middle: 112 - 50 = 62 to 161, both ends included.
        QTest::newRow("small canvas stays at 100%") << QSize(100, 50) << 1.0f << 62 << 161;
        // 400 x 0.5 = 200 pixels, which leaves 12 free on either side of the 224.
        QTest::newRow("wide canvas fits the area") << QSize(400, 100) << 0.5f << 12 << 211;
    }

    void fitsTheCanvasWithoutEnlarging()
    {
        QFETCH(QSize, canvas);
        QFETCH(float, zoom);
        QFETCH(int, left);
        QFETCH(int, right);
        showViewer(canvas);
        QVERIFY(m_project->zoomToFit());
        m_viewer->newRenderAvailable(
            result(canvas.width(), canvas.height(), filledTexels(canvas.width(), canvas.height(), 1, 1, 1, 1)));
        const QImage image = m_viewer->grabFramebuffer();
        // Read after the grab, so this is the zoom the painted frame used.
        QCOMPARE(m_project->zoomLevel(), zoom);
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Row 112 crosses the canvas. The surround is black and the canvas white, so any limit
            // between them would do.
            if (qRed(image.pixel(x, 112)) > 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        QCOMPARE(first, left);
        QCOMPARE(last, right);
    }

    // The render a new canvas size asks for reads the zoom as it is asked: a fitted view takes the fit
    // of the new size before, the one the painted view then shows, larger or smaller.
    void newCanvasSizeIsRenderedAtItsFit_data()
    {
        // The first row starts at zoom 1 and has to shrink, the second starts at 0.5 and has to
        // grow back to 1.
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("resized");
        QTest::newRow("a large picture's canvas") << QSize(100, 50) << QSize(10000, 10000);
        QTest::newRow("a small canvas after a wide one") << QSize(400, 100) << QSize(100, 50);
    }

    void newCanvasSizeIsRenderedAtItsFit()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, resized);
        showViewer(canvas);
        // Paints once so that the view is already fitted to the old size before the signal is
        // watched.
        m_viewer->grabFramebuffer();
        QList<float> asked;
        // The context object of the connection. It is destroyed before the list the lambda writes
        // to, which cuts the connection, while the project lives on until cleanup().
        const QObject listening;
        connect(m_project.get(), &Project::Project::renderChanged, &listening,
                [this, &asked] { asked.append(m_project->zoomLevel()); });
        m_project->setCanvasSize(resized, true);
        m_viewer->grabFramebuffer();
        // Comparing with a list of one also checks that the change asks for exactly one render.
        // The zoom recorded then must equal the one after painting.
        QCOMPARE(asked, QList<float>{m_project->zoomLevel()});
    }

    // Everything the view keeps goes through the project file and comes back without any of the
    // view menu's handlers running.
    void viewStateThroughSaveAndOpen()
    {
        showViewer(QSize(40, 30));
        m_viewer->setViewMode(Viewer::BlueChannel);
        m_viewer->setHighlightWarningsEnabled(true);
        m_viewer->setShadowWarningsEnabled(false);
        m_viewer->setCrosshairGridEnabled(true);
        m_viewer->setRuleOfThirdsGridEnabled(false);
        m_project->setZoomLevelFixed(2.0f, false);
        m_project->setPanOffset(QVector2D(10.0f, -6.0f));
        const QVariantMap saved = m_viewer->viewState();
        // QVariantMap keeps its keys sorted, so the list is alphabetical. A renamed or added key
        // fails here, as files already saved would no longer match.
        QCOMPARE(saved.keys(), (QStringList{QStringLiteral("gridCrosshair"), QStringLiteral("gridRuleOfThirds"),
                                            QStringLiteral("highlightWarnings"), QStringLiteral("mode"),
                                            QStringLiteral("panOffset"), QStringLiteral("shadowWarnings"),
                                            QStringLiteral("zoomLevelFixed"), QStringLiteral("zoomToFit")}));
        const QString path = TestSupport::testRoot() + QStringLiteral("/view.brelvo");
        QVERIFY(m_project->save(path, saved));

        QList<QAction *> actions;
        QList<QSignalSpy *> spies;
        // Relies on the ids from HighlightWarnings to ChannelLuminance being consecutive; the
        // lookup below turns an id into a list index by subtracting the first one.
        for (int id = ActionController::HighlightWarnings; id <= ActionController::ChannelLuminance; ++id) {
            // Owned by the fixture's viewer, unlike the spies, which have no parent and are
            // deleted at the end.
            auto *action = new QAction(m_viewer.get());
            action->setCheckable(true);
            ActionController::shared()->bindAction(id, action, ActionController::Project);
            actions.append(action);
            // Made after the action is bound, so a toggle during binding is not counted.
            spies.append(new QSignalSpy(action, &QAction::toggled));
        }

        // Declared before the viewer that points to it, and so destroyed after it.
        Project::Project reopened;
        QVariantMap read;
        QVERIFY(reopened.open(path, read));
        // A second viewer that is never shown: restoring the state must work without a painted
        // frame.
        Viewer viewer;
        viewer.setProject(&reopened);
        viewer.setViewState(read);
        QCOMPARE(viewer.viewState(), saved);
        QCOMPARE(viewer.highlightWarningsEnabled(), true);
        QCOMPARE(viewer.crosshairGridEnabled(), true);
        QCOMPARE(reopened.zoomLevelFixed(), 2.0f);
        QCOMPARE(reopened.zoomToFit(), false);
        QCOMPARE(reopened.panOffset(), QVector2D(10.0f, -6.0f));
        // Opening a file and restoring its view must not make the project look edited, although
        // the ordinary setters do mark it.
        QCOMPARE(reopened.modified(), false);
        const auto checked = [&actions](int id) { return actions.at(id - ActionController::HighlightWarnings)->isChecked(); };
        QVERIFY(checked(ActionController::HighlightWarnings));
        QVERIFY(!checked(ActionController::ShadowWarnings));
        QVERIFY(checked(ActionController::GridCrosshair));
        QVERIFY(!checked(ActionController::GridThirds));
        QVERIFY(checked(ActionController::ChannelBlue));
        // QAction emits toggled when its checked state changes, so a count of 0 means no handler
        // behind these actions could have run during the restore.
        for (QSignalSpy *spy : spies)
            QCOMPARE(spy->count(), 0);
        qDeleteAll(spies);
    }

    // An older or edited file: no zoom keys, an unknown mode. The canvas is fitted and visible, no
    // channel action is checked, and the next save writes the mode as an empty text.
    void incompleteViewerObjectShowsTheCanvas()
    {
        showViewer(QSize(40, 30));
        const QString path = TestSupport::testRoot() + QStringLiteral("/old.brelvo");
        // An unknown mode and a pan that is not a pair of numbers, with the other keys left out.
        QVERIFY(m_project->save(path, QVariantMap{{QStringLiteral("mode"), QStringLiteral("Infrared")},
                                                  {QStringLiteral("panOffset"), QStringLiteral("far away")}}));
        auto *channel = new QAction(m_viewer.get());
        channel->setCheckable(true);
        ActionController::shared()->bindAction(ActionController::ChannelAll, channel, ActionController::Project);

        auto reopened = std::make_unique<Project::Project>();
        QVariantMap read;
        QVERIFY(reopened->open(path, read));
        // Reset before the new project is set, while the old one is still alive.
        m_viewer->reset();
        m_viewer->setProject(reopened.get());
        m_viewer->setViewState(read);
        // Without zoom keys the view falls back to fitting, so the canvas cannot end up out of
        // sight.
        QVERIFY(reopened->zoomToFit());
        QVERIFY(!channel->isChecked());
        QCOMPARE(m_viewer->viewState().value(QStringLiteral("mode")).toString(), QString());
        m_viewer->newRenderAvailable(result(40, 30, filledTexels(40, 30, 1, 1, 1, 1)));
        const QImage image = m_viewer->grabFramebuffer();
        // At 100% the 40 x 30 canvas covers x 92..131 and y 97..126, so the unreadable pan must
        // not have moved it off the middle.
        QVERIFY2(near(image.pixel(112, 112), 255, 255, 255, 1), qPrintable(describe(image.pixel(112, 112))));
        m_viewer->reset();
        // The viewer was given a pointer to this project, so it moves into the fixture and
        // outlives the viewer in cleanup().
        m_project = std::move(reopened);
    }

    // A plain view shows the texel in its own colours under a red channel view with warnings on, and
    // leaves the view state, and the project, as they were; turned off, the red view is back.
    void plainViewShowsTheCanvasAsItIs()
    {
        showViewer(QSize(1, 1));
        m_project->setZoomLevelFixed(32.0f, false);
        m_viewer->setViewMode(Viewer::RedChannel);
        m_viewer->setHighlightWarningsEnabled(true);
        m_viewer->newRenderAvailable(result(1, 1, {0.5f, 0.2f, 0.1f, 1}));
        // The state is taken and the modified flag cleared only after the setters above, since
        // those mark the project themselves.
        const QVariantMap state = m_viewer->viewState();
        m_project->setModified(false);
        const QPoint centre(110, 110);
        m_viewer->setPlainView(true);
        QRgb pixel = m_viewer->grabFramebuffer().pixel(centre);
        QVERIFY2(near(pixel, srgb8(0.5), srgb8(0.2), srgb8(0.1), 1), qPrintable(describe(pixel)));
        // The saved state still names the red view, so saving during a plain view loses nothing.
        QCOMPARE(m_viewer->viewState(), state);
        QVERIFY(!m_project->modified());
        m_viewer->setPlainView(false);
        pixel = m_viewer->grabFramebuffer().pixel(centre);
        QVERIFY2(near(pixel, srgb8(0.5), srgb8(0.5), srgb8(0.5), 1), qPrintable(describe(pixel)));
        QVERIFY(!m_project->modified());
    }

    void settersMarkTheProjectModified()
    {
        showViewer(QSize(4, 4));
        m_project->setModified(false);
        // Sets the value it already has: even that marks the project.
        m_viewer->setHighlightWarningsEnabled(m_viewer->highlightWarningsEnabled());
        QVERIFY(m_project->modified());
        m_viewer->setViewMode(Viewer::AlphaChannel);
        m_viewer->setViewMode(Viewer::AllChannels);
        // Remembers the mode in use before the latest change, here alpha.
        QCOMPARE(m_viewer->previousViewMode(), int(Viewer::AlphaChannel));
        m_viewer->reset();
        // The setter must also take its value after reset().
        m_viewer->setShadowWarningsEnabled(true);
        QVERIFY(m_viewer->shadowWarningsEnabled());
    }

    void displayTableIsBuiltOncePerKey()
    {
        showViewer(QSize(4, 4));
        // Building the table creates a texture, which needs a current context.
        m_viewer->makeCurrent();
        DisplayLutTexture table;
        table.update(0, 0, QPoint(960, 540));
        QVERIFY(table.texture());
        // Same arguments as before, so the texture is kept and the count stays at 1.
        table.update(0, 0, QPoint(960, 540));
        QCOMPARE(table.buildCount(), 1);
        // A new point forces one build; the repeat right after it does not.
        table.update(0, 0, QPoint(2560, 512));
        table.update(0, 0, QPoint(2560, 512));
        QCOMPARE(table.buildCount(), 2);
        // A change in the first argument alone is enough for another build.
        table.update(1, 0, QPoint(2560, 512));
        QCOMPARE(table.buildCount(), 3);
        // Released while the context is still current.
        table.destroy();
        m_viewer->doneCurrent();
    }
};

int main(int argc, char *argv[])
{
    // Both preparations come before QApplication, because environment settings and OpenGL defaults
    // are only reliably taken up when the application object is created.
    TestSupport::prepareEnvironment();
    prepareOpenGL();
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it; widgets must not outlive
    // QApplication.
    TestViewer test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_viewer.moc"
