// The main window's "Second monitor" on a display of two X screens: the preview window must be
// mapped on the second screen's own root window, the first time and when it comes back from its
// saved geometry, and that screen must show the canvas's picture. A move alone keeps the window on
// the first X screen at the same coordinates, and OpenGL contexts of the two screens cannot share
// the canvas's textures.
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "render/RenderEngine.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/canvas/PreviewWindowGLWidget.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {

PreviewWindow *shownPreviewWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *preview = qobject_cast<PreviewWindow *>(widget); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

// Four quarters of distinct colours (top left, top right, bottom left, bottom right), so that a
// picture shown mirrored, shifted or at another scale cannot pass for the canvas's.
QImage quartersPicture(const QSize &size)
{
    const QColor colors[4] = {QColor(200, 60, 40), QColor(40, 160, 80), QColor(50, 90, 210), QColor(230, 210, 120)};
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, colors[(y < size.height() / 2 ? 0 : 2) + (x < size.width() / 2 ? 0 : 1)].rgb());
    }
    return picture;
}

// The colour the preview of `size` shows at the centre of pixel (x, y): black around the picture,
// which is fitted into the widget less 12 pixels on each side (enlarged too) and centred.
QRgb previewColorAt(const QImage &picture, const QSize &size, double x, double y)
{
    const double scale = qMin((size.width() - 24) / double(picture.width()), (size.height() - 24) / double(picture.height()));
    const double u = (x + 0.5 - size.width() / 2.0) / scale + picture.width() / 2.0;
    const double v = (y + 0.5 - size.height() / 2.0) / scale + picture.height() / 2.0;
    if (u < 0 || v < 0 || u >= picture.width() || v >= picture.height())
        return qRgb(0, 0, 0);
    return picture.pixel(int(u), int(v));
}

// The preview of `picture` in a widget the size of `shown`. Within two pixels of an edge of the
// picture or of its quarters either side's colour is right: there the expected pixel is the shown one.
QImage expectedPreview(const QImage &picture, const QImage &shown)
{
    QImage expected(shown.size(), QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb color = previewColorAt(picture, shown.size(), x, y);
            bool nearEdge = false;
            for (const QPoint offset : {QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
                nearEdge = nearEdge || previewColorAt(picture, shown.size(), x + offset.x(), y + offset.y()) != color;
            expected.setPixel(x, y, nearEdge ? shown.pixel(x, y) : color);
        }
    }
    return expected;
}

// Waits until the preview's screen shows `picture` in it, within three levels; says how it differs when it does not.
bool screenShowsPicture(PreviewWindow *preview, const QImage &picture, QString *failure)
{
    return TestLimits::waitFor([&] {
        const QImage shown = XvfbServer::windowImage(preview->glWidget()->winId());
        return !shown.isNull() && TestSupport::compareImages(shown, expectedPreview(picture, shown), 3, failure);
    });
}

} // namespace

class TestPreviewPlacement : public QObject
{
    Q_OBJECT

private slots:
    void secondMonitorShowsThePictureOnTheSecondScreen()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QScreen *second = QGuiApplication::screens().at(1);
        MainWindow window;
        window.newProject();
        TestSupport::showActive(&window);
        QCOMPARE(XvfbServer::xScreenOf(window.winId()), 0);
        QAction *secondMonitor =
            ActionController::shared()->boundAction(ActionController::SecondaryMonitor, ActionController::Project);
        QVERIFY(secondMonitor && secondMonitor->isEnabled());

        const QSize canvas(400, 300);
        const QImage picture = quartersPicture(canvas);
        const QString pictureFile = TestSupport::testRoot() + QStringLiteral("/quarters.png");
        QVERIFY(picture.save(pictureFile));
        auto *project = static_cast<App::Application *>(QCoreApplication::instance())->currentProject();
        project->setCanvasSize(canvas, true);
        auto *layer = new Project::ImageLayer(project->assetManager().lock()->assetForFile(pictureFile), project);
        layer->setFillMode(Project::ImageLayer::Fill);
        QSignalSpy screenRenders(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
        project->addLayer(layer, 0);
        QVERIFY(TestLimits::waitFor([&] { return !screenRenders.isEmpty() && !window.renderInProgress(); }));

        // Shown for the first time, then hidden (which keeps its geometry), then shown from it.
        QImage shownPicture = picture;
        for (const char *showing : {"first showing", "from the saved geometry"}) {
            QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
            QVERIFY(secondMonitor->isChecked());
            PreviewWindow *preview = shownPreviewWindow();
            QVERIFY2(preview, showing);
            QVERIFY(TestLimits::waitForWindowExposed(preview));
            QVERIFY2(preview->windowHandle()->screen() == second, showing);
            QVERIFY2(XvfbServer::xScreenOf(preview->winId()) == 1, showing);
            QString failure;
            QVERIFY2(screenShowsPicture(preview, shownPicture, &failure), qPrintable(showing + (": " + failure)));

            // A new render of the canvas reaches the second screen too.
            layer->setFlips(layer->flips() ^ Project::Layer::FlipMode_Horizontal);
            shownPicture = shownPicture.mirrored(true, false);
            QVERIFY2(screenShowsPicture(preview, shownPicture, &failure), qPrintable(showing + (" after a change: " + failure)));

            TestSupport::showActive(&window);
            QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
            QVERIFY(!secondMonitor->isChecked());
            QVERIFY(!shownPreviewWindow());
        }
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    XvfbServer server;
    if (!server.startTwoScreens())
        return 1;
    ViewerTestSupport::prepareOpenGL();
    ProgramTestApplication app(argc, argv);
    TestPreviewPlacement test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_previewplacement.moc"
