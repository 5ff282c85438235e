#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "app/Settings.h"
#include "project/Project.h"
#include "render/RenderResultTexturePool.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/canvas/PreviewWindowGLWidget.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace ViewerTestSupport;

namespace {

// The canvas's share group as the render thread holds it: a context on the primary screen that
// shares with the application's, whose textures the results carry.
class CanvasShareGroup
{
public:
    CanvasShareGroup()
    {
        m_surface.create();
        m_context.setShareContext(QOpenGLContext::globalShareContext());
        m_context.create();
    }

    // The pool deletes its textures with the context current.
    ~CanvasShareGroup() { m_context.makeCurrent(&m_surface); }

    QOpenGLContext *context() { return &m_context; }

    RenderResultPtr result(const QSize &size, const std::vector<float> &texels)
    {
        m_context.makeCurrent(&m_surface);
        RenderResultPtr made = makeResultInCurrentContext(m_pool, size.width(), size.height(), texels);
        m_context.doneCurrent();
        return made;
    }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    RenderResultTexturePool m_pool{&m_context};
};

} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void twoScreens()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    // A 4000 x 2000 canvas in a 955 x 689 window fills 931 x 465.5 at scale 931 / 4000; a 200 x 100
    // one is enlarged the same way. The picture goes through the sRGB display table. On the
    // canvas's X screen the preview draws the canvas's texture; on the other one its context cannot
    // share that texture and draws a copy. Both are read from the screen, as a user sees them.
    void fitsAndEnlargesTheCanvas_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QSize>("canvas");
        QTest::newRow("canvas's screen, large") << 0 << QSize(4000, 2000);
        QTest::newRow("canvas's screen, small") << 0 << QSize(200, 100);
        QTest::newRow("second screen, large") << 1 << QSize(4000, 2000);
        QTest::newRow("second screen, small") << 1 << QSize(200, 100);
    }

    void fitsAndEnlargesTheCanvas()
    {
        QFETCH(int, screen);
        QFETCH(QSize, canvas);
        CanvasShareGroup canvasGroup;
        Project::Project project(canvas);
        PreviewWindow window;
        window.setProject(&project);
        QScreen *shownOn = QGuiApplication::screens().at(screen);
        window.placeOnScreen(shownOn);
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        QCOMPARE(window.screen(), shownOn);
        QCOMPARE(XvfbServer::xScreenOf(window.winId()), screen);
        QCOMPARE(window.size(), QSize(955, 689));
        PreviewWindowGLWidget *glWindow = window.glWidget();
        QCOMPARE(glWindow->size(), QSize(955, 689));
        BRELVO_TRY_COMPARE(glWindow->fitSize(), QSize(931, 665));

        std::vector<float> texels;
        for (int i = 0; i < canvas.width() * canvas.height(); ++i)
            texels.insert(texels.end(), {0.5f, 0.5f, 0.5f, 1.0f});
        window.updatePreview(canvasGroup.result(canvas, texels));
        BRELVO_TRY_VERIFY(glWindow->context());
        QCOMPARE(QOpenGLContext::areSharing(glWindow->context(), canvasGroup.context()), screen == 0);
        QCOMPARE(project.computeFitZoom(glWindow->fitSize()), 931.0f / float(canvas.width()));

        // 931 wide about the centre column 477.5: columns 12..942; 465.5 high about row 344.5.
        const int grey = srgb8(0.5);
        QImage image;
        const bool centreShown = TestLimits::waitFor([&] {
            image = XvfbServer::windowImage(glWindow->winId());
            return !image.isNull() && std::abs(qRed(image.pixel(477, 344)) - grey) <= 1;
        });
        QCOMPARE(image.size(), QSize(955, 689));
        QVERIFY2(centreShown, qPrintable(QStringLiteral("the centre shows red %1 instead of %2").arg(qRed(image.pixel(477, 344))).arg(grey)));
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qRed(image.pixel(x, 344)) - grey) <= 1) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        QCOMPARE(first, 12);
        QCOMPARE(last, 942);
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (std::abs(qRed(image.pixel(477, y)) - grey) <= 1) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        QVERIFY2(std::abs(top - 112) <= 1 && std::abs(bottom - 577) <= 1,
                 qPrintable(QStringLiteral("rows %1..%2").arg(top).arg(bottom)));
        QCOMPARE(qRed(image.pixel(5, 5)), 0);

        // Without a project only the black clear is drawn.
        window.setProject(nullptr);
        glWindow->requestUpdate();
        BRELVO_TRY_COMPARE(qRed(XvfbServer::windowImage(glWindow->winId()).pixel(477, 344)), 0);
        window.updatePreview(nullptr);
    }

    void fullScreenToggleAndRememberedState()
    {
        PreviewWindow window;
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        window.toggleFullscreen();
        BRELVO_TRY_VERIFY(window.isFullScreen());
        window.saveWindowState();
        App::Settings &settings = App::Settings::instance();
        QCOMPARE(settings.value(QStringLiteral("ui/previewWindowFullscreen")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("ui/previewWindowMaximised")).toBool(), false);
        const QByteArray geometry = settings.value(QStringLiteral("ui/previewWindowGeometry")).toByteArray();
        QVERIFY(!geometry.isEmpty());
        window.toggleFullscreen();
        BRELVO_TRY_VERIFY(!window.isFullScreen());
        BRELVO_TRY_COMPARE(window.size(), QSize(640, 480));

        PreviewWindow restored;
        QVERIFY(restored.restoreGeometry(geometry));
    }
};

// The preview window is meant for a second monitor: the test runs on an X server of its own with
// two screens, started here before the application connects to it.
int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    XvfbServer server;
    if (!server.startTwoScreens())
        return 1;
    prepareOpenGL();
    QApplication app(argc, argv);
    TestPreviewWindow test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_previewwindow.moc"
