#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "app/Settings.h"
#include "project/Project.h"
#include "render/RenderResultTexturePool.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/canvas/PreviewWindowGLWidget.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace ViewerTestSupport;

class TestPreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void twoScreens()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    // A 4000 x 2000 canvas in a 955 x 689 window fills 931 x 465.5 at scale 931 / 4000; a 200 x 100
    // one is enlarged the same way. The picture goes through the sRGB display table.
    void fitsAndEnlargesTheCanvas_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::newRow("large") << QSize(4000, 2000);
        QTest::newRow("small") << QSize(200, 100);
    }

    void fitsAndEnlargesTheCanvas()
    {
        QFETCH(QSize, canvas);
        Project::Project project(canvas);
        PreviewWindow window;
        window.setProject(&project);
        QScreen *second = QGuiApplication::screens().at(1);
        window.placeOnScreen(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.screen(), second);
        QCOMPARE(XvfbServer::xScreenOf(window.winId()), 1);
        QCOMPARE(window.size(), QSize(955, 689));
        PreviewWindowGLWidget *widget = window.glWidget();
        QCOMPARE(widget->fitSize(), QSize(931, 665));

        RenderResultTexturePool pool(widget->context());
        std::vector<float> texels;
        for (int i = 0; i < canvas.width() * canvas.height(); ++i)
            texels.insert(texels.end(), {0.5f, 0.5f, 0.5f, 1.0f});
        window.updatePreview(makeResult(*widget, pool, canvas.width(), canvas.height(), texels));
        const QImage image = widget->grabFramebuffer();
        QCOMPARE(project.computeFitZoom(widget->fitSize()), 931.0f / float(canvas.width()));

        // 931 wide about the centre column 477.5: columns 12..942; 465.5 high about row 344.5.
        const int grey = srgb8(0.5);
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
        QCOMPARE(qRed(widget->grabFramebuffer().pixel(477, 344)), 0);
        widget->makeCurrent();
        window.updatePreview(nullptr);
    }

    void fullScreenToggleAndRememberedState()
    {
        PreviewWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.toggleFullscreen();
        QTRY_VERIFY(window.isFullScreen());
        window.saveWindowState();
        App::Settings &settings = App::Settings::instance();
        QCOMPARE(settings.value(QStringLiteral("ui/previewWindowFullscreen")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("ui/previewWindowMaximised")).toBool(), false);
        const QByteArray geometry = settings.value(QStringLiteral("ui/previewWindowGeometry")).toByteArray();
        QVERIFY(!geometry.isEmpty());
        window.toggleFullscreen();
        QTRY_VERIFY(!window.isFullScreen());
        QTRY_COMPARE(window.size(), QSize(640, 480));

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
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewwindow.moc"
