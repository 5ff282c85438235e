#include "tests/support/DesktopWindows.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/canvas/OverlayTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "ui/canvas/Viewer.h"
#include "ui/canvas/hud/Grid.h"
#include "ui/canvas/hud/Label.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/View.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {

// A viewer of 600 x 400 logical pixels: the fit area is 576 x 376.
const QSize overlayTestViewer(600, 400);

} // namespace

class TestOverlay : public QObject
{
    Q_OBJECT

private:
    OverlayFixture m_fixture;
    std::unique_ptr<Viewer> &m_viewer = m_fixture.viewer;
    std::unique_ptr<Project::Project> &m_project = m_fixture.project;

    Hud::View *view() const { return m_fixture.view(); }
    Hud::Scene *scene() const { return m_fixture.scene(); }
    void showProject(const QSize &canvas) { m_fixture.show(canvas); }
    Project::ImageLayer *addImageLayer(int w, int h) { return m_fixture.addImageLayer(w, h); }
    QPointF sceneOf(const QPointF &canvasPoint) const { return m_fixture.sceneOf(canvasPoint); }
    void mouse(QEvent::Type type, const QPoint &position, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        m_fixture.mouse(type, position, button, buttons);
    }
    void drag(const QPoint &from, const QPoint &to, Qt::MouseButton button, int steps = 4)
    {
        m_fixture.drag(from, to, button, steps);
    }
    void click(const QPoint &position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_fixture.click(position, modifiers);
    }
    void wheel(const QPoint &position, int delta, Qt::KeyboardModifiers modifiers)
    {
        m_fixture.wheel(position, delta, modifiers);
    }
    void wheel(const QPoint &position, const QPoint &angle, Qt::KeyboardModifiers modifiers)
    {
        m_fixture.wheel(position, angle, modifiers);
    }

private slots:
    void cleanup()
    {
        m_fixture.reset();
    }

    void overlayCoversTheViewer()
    {
        showProject(QSize(1200, 1800));
        QCOMPARE(view()->geometry(), QRect(QPoint(0, 0), overlayTestViewer));
        QCOMPARE(scene()->sceneRect(), QRectF(0, 0, 600, 400));
        // 376 / 1800 is the smaller ratio of the fit area to the canvas.
        QCOMPARE(scene()->zoom(), double(376.0f / 1800.0f));
    }

    void mapsCanvasSceneAndNormalisedPoints()
    {
        Hud::Scene scene;
        Project::Project project(QSize(1200, 1800));
        scene.setProject(&project);
        scene.setSceneRect(0, 0, 1000, 800);
        QCOMPARE(scene.canvasPointToScene(QPointF(0, 0), false), QPointF(500, 400));
        QCOMPARE(scene.sceneToCanvas(QPointF(500, 400), true), QPointF(0.5, 0.5));
        scene.setPan(QVector2D(10, 20));
        QCOMPARE(scene.canvasPointToScene(QPointF(0, 0), false), QPointF(510, 380));
        QCOMPARE(scene.canvasPointToScene(QPointF(0, 0), true), QPointF(510 - 600, 380 - 900));
        scene.setZoom(2.0);
        scene.setDevicePixelRatioF(2.0);
        QCOMPARE(scene.canvasRectInScene().size(), QSizeF(1200, 1800));
        scene.setZoom(0.333);
        scene.setDevicePixelRatioF(1.5);
        project.setCanvasSize(QSize(1000, 1000), false);
        QCOMPARE(scene.canvasSizeInScene().width(), 222);
        scene.reset();
    }

    void layerBoxesFollowTheLayers()
    {
        showProject(QSize(400, 300));
        Project::ImageLayer *image = addImageLayer(200, 100);
        auto *solid = new Project::SolidLayer(m_project.get());
        m_project->addLayer(solid, 0);
        QVERIFY(scene()->editorForLayer(image->id()));
        QVERIFY(!scene()->editorForLayer(solid->id()));
        Hud::LayerEditor *box = scene()->editorForLayer(image->id());
        const double s = scene()->zoom();
        QCOMPARE(box->rect().size(), QSizeF(200 * s, 100 * s));
        QCOMPARE(box->mapToScene(box->rect().center()), sceneOf(QPointF(0, 0)));

        // A flipped layer's box reads mirrored normalised coordinates.
        image->setFlips(Project::Layer::FlipMode_Horizontal);
        QCOMPARE(scene()->sceneToNormalised(box->mapToScene(box->rect().topLeft()), image), QVector2D(1, 0));
        QCOMPARE(scene()->normalisedToScene(QVector2D(0, 0), image), box->mapToScene(box->rect().topRight()));

        m_project->removeLayer(image);
        QVERIFY(!scene()->editorForLayer(image->id()));
    }

    void dragMovesTheLayerByScreenDistanceOverZoom_data()
    {
        QTest::addColumn<int>("origin");
        QTest::newRow("middle centre") << int(Project::Layer::MiddleCenter);
        QTest::newRow("top centre") << int(Project::Layer::TopCenter);
        QTest::newRow("bottom centre") << int(Project::Layer::BottomCenter);
    }

    // Dragging a box N screen pixels moves the layer's centre by N / zoom canvas pixels, as one
    // undo entry, whatever its origin point; undo restores the exact document.
    void dragMovesTheLayerByScreenDistanceOverZoom()
    {
        QFETCH(int, origin);
        showProject(QSize(400, 300));
        Project::ImageLayer *layer = addImageLayer(200, 100);
        layer->setOriginPoint(Project::Layer::OriginPoint(origin));
        m_project->setZoomLevelFixed(0.5f, false);
        m_project->selectLayer(layer, true);
        m_project->undoStack()->clear();
        const QJsonObject before = m_project->toJson();
        const float x0 = layer->positionX(400);
        const float y0 = layer->positionY(300);

        const QPoint start = sceneOf(QPointF(x0, -y0)).toPoint();
        drag(start, start + QPoint(40, 20), Qt::LeftButton);

        QVERIFY(std::abs(layer->positionX(400) - x0 - 80.0f) <= 0.5f);
        QVERIFY2(std::abs(-layer->positionY(300) + y0 - 40.0f) <= 0.5f,
                 qPrintable(QString::number(-layer->positionY(300) + y0)));
        QCOMPARE(m_project->undoStack()->count(), 1);
        m_project->undoStack()->undo();
        QCOMPARE(m_project->toJson(), before);
    }

    // Ctrl and the wheel in select mode zoom about the cursor: the canvas point under it stays.
    void wheelZoomKeepsThePointUnderTheCursor()
    {
        showProject(QSize(1200, 1800));
        const QPoint cursor(420, 130);
        wheel(cursor, 120, Qt::NoModifier);
        QVERIFY(m_project->zoomToFit());
        for (int step = 0; step < 3; ++step) {
            const QPointF canvasPoint = scene()->sceneToCanvas(cursor, false);
            wheel(cursor, 120, Qt::ControlModifier);
            const QPointF after = sceneOf(canvasPoint);
            QVERIFY2(QLineF(after, cursor).length() < 1.0,
                     qPrintable(QStringLiteral("step %1: point moved to %2,%3").arg(step).arg(after.x()).arg(after.y())));
        }
        QVERIFY(!m_project->zoomToFit());
        // Three steps up the zoom table from the fit zoom of 376 / 1800: 25%, 33.3%, 50%.
        QCOMPARE(m_project->zoomLevelFixed(), 0.5f);
        wheel(cursor, -120, Qt::ControlModifier);
        QCOMPARE(m_project->zoomLevelFixed(), 0.333f);
    }

    void wheelScrollsAZoomedView_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("modifiers");
        // Which way the picture moves on screen, y down.
        QTest::addColumn<QPoint>("direction");
        QTest::newRow("wheel back") << QPoint(0, -120) << int(Qt::NoModifier) << QPoint(0, -1);
        QTest::newRow("wheel forward") << QPoint(0, 120) << int(Qt::NoModifier) << QPoint(0, 1);
        QTest::newRow("shift and wheel back") << QPoint(0, -120) << int(Qt::ShiftModifier) << QPoint(-1, 0);
        QTest::newRow("shift and wheel forward") << QPoint(0, 120) << int(Qt::ShiftModifier) << QPoint(1, 0);
        QTest::newRow("wheel tilted right") << QPoint(-120, 0) << int(Qt::NoModifier) << QPoint(-1, 0);
    }

    // At 800 % in select mode the wheel moves the view as it does a page, Shift turning it sideways;
    // the zoom stays, and a fitted view stays where it is.
    void wheelScrollsAZoomedView()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, modifiers);
        QFETCH(QPoint, direction);
        showProject(QSize(1200, 1800));
        const QPoint cursor(300, 200);
        const QPointF canvasPoint = scene()->sceneToCanvas(cursor, false);
        wheel(cursor, angle, Qt::KeyboardModifiers(modifiers));
        QVERIFY(m_project->zoomToFit());
        QCOMPARE(sceneOf(canvasPoint), QPointF(cursor));

        m_project->setZoomLevelFixed(8.0f, false);
        const QPointF before = sceneOf(canvasPoint);
        wheel(cursor, angle, Qt::KeyboardModifiers(modifiers));
        const QPointF moved = sceneOf(canvasPoint) - before;
        QCOMPARE(m_project->zoomLevelFixed(), 8.0f);
        QVERIFY(!m_project->zoomToFit());
        // A notch moves the picture a good part of the view, never past it.
        const QPointF along(moved.x() * direction.x(), moved.y() * direction.y());
        const QPointF across(moved.x() * direction.y(), moved.y() * direction.x());
        const double reach = along.x() + along.y();
        QVERIFY2(reach >= 20.0 && reach <= 200.0 && across.isNull(),
                 qPrintable(QStringLiteral("moved by %1,%2").arg(moved.x()).arg(moved.y())));
    }

    // In pan mode a click zooms to the first table step above twice the fit zoom (four times with
    // Shift) about the click, a second click fits again, and a drag pans 1:1 without zooming.
    void panToolClicksAndDrags()
    {
        showProject(QSize(1200, 1800));
        m_project->setViewerMode(0);
        const float fit = m_project->zoomLevel();
        QCOMPARE(fit, 376.0f / 1800.0f);
        click(QPoint(300, 200));
        QCOMPARE(m_project->zoomLevelFixed(), 0.5f);
        QVERIFY(!m_project->zoomToFit());
        click(QPoint(300, 200));
        QVERIFY(m_project->zoomToFit());
        click(QPoint(400, 100), Qt::ShiftModifier);
        QCOMPARE(m_project->zoomLevelFixed(), 1.0f);
        const QVector2D expected(float(-(1.0 / fit - 1.0) * 100.0), float((1.0 / fit - 1.0) * -100.0));
        QVERIFY(QVector2D(m_project->panOffset() - expected).length() < 0.01f);

        const QVector2D pan = m_project->panOffset();
        drag(QPoint(100, 100), QPoint(130, 90), Qt::LeftButton, 1);
        QCOMPARE(m_project->panOffset(), pan + QVector2D(30, 10));
        QCOMPARE(m_project->zoomLevelFixed(), 1.0f);
        QCOMPARE(scene()->pan(), m_project->panOffset());
    }

    void middleButtonPansInSelectMode()
    {
        showProject(QSize(1200, 1800));
        m_project->setZoomLevelFixed(1.0f, false);
        mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::MiddleButton, Qt::MiddleButton);
        QCOMPARE(m_project->viewerMode(), 0);
        mouse(QEvent::MouseMove, QPoint(80, 140), Qt::NoButton, Qt::MiddleButton);
        mouse(QEvent::MouseButtonRelease, QPoint(80, 140), Qt::MiddleButton, Qt::NoButton);
        QCOMPARE(m_project->viewerMode(), 1);
        QCOMPARE(m_project->panOffset(), QVector2D(-20, -40));
        QVERIFY(scene()->isInteractive());
    }

    void dropsFilesAndImageData()
    {
        showProject(QSize(400, 300));
        QVERIFY(m_project->save(TestSupport::testRoot() + QStringLiteral("/drops.brelvo"), QVariantMap()));
        QSignalSpy urls(view(), &Hud::View::urlsDropped);
        QSignalSpy images(m_viewer.get(), &Viewer::imageDropped);
        // A drop needs a drag session of the window system to be delivered as an event, so the
        // view's handler is called as the session would call it.
        struct DropHandler : Hud::View
        {
            using Hud::View::dropEvent;
        };
        const auto drop = [this](QMimeData *data) {
            QDropEvent event(QPointF(200, 200), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            (view()->*(&DropHandler::dropEvent))(&event);
            delete data;
        };

        auto *files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(QStringLiteral("/a/one.png")), QUrl::fromLocalFile(QStringLiteral("/b/two.jpg")),
                        QUrl::fromLocalFile(QStringLiteral("/c/three.tif"))});
        drop(files);
        QCOMPARE(urls.count(), 1);
        QCOMPARE(urls.at(0).at(0).value<QList<QUrl>>().size(), 3);
        QCOMPARE(urls.at(0).at(0).value<QList<QUrl>>().at(0).toLocalFile(), QStringLiteral("/a/one.png"));

        // Two images dropped at once land in two files; neither overwrites the other.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(8, 8, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        for (const QImage &image : {red, blue}) {
            auto *data = new QMimeData;
            data->setImageData(image);
            drop(data);
        }
        QCOMPARE(images.count(), 2);
        const QString first = images.at(0).at(0).toString();
        const QString second = images.at(1).at(0).toString();
        QVERIFY(first != second);
        QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("Pasted image ")));
        QCOMPARE(QFileInfo(first).absolutePath(), TestSupport::testRoot() + QStringLiteral("/drops.files"));
        QCOMPARE(QImage(first).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(QImage(second).pixelColor(0, 0), QColor(Qt::blue));

        // Data that is not an image writes nothing and reports no file.
        auto *junk = new QMimeData;
        junk->setData(QStringLiteral("application/x-qt-image"), QByteArray("not an image"));
        drop(junk);
        QCOMPARE(images.count(), 2);
        QCOMPARE(QDir(QFileInfo(first).absolutePath()).entryList(QDir::Files).size(), 2);

        // In pan mode the canvas takes no drops.
        m_project->setViewerMode(0);
        auto *late = new QMimeData;
        late->setUrls({QUrl::fromLocalFile(QStringLiteral("/d/four.png"))});
        drop(late);
        QCOMPARE(urls.count(), 1);
    }

    // A project never saved keeps dropped images in a folder of its own under the data location, not
    // in the working folder; its first save moves them beside the file and its layers follow.
    void imagesDroppedBeforeTheFirstSaveMoveBesideTheFile()
    {
        showProject(QSize(400, 300));
        QSignalSpy images(m_viewer.get(), &Viewer::imageDropped);
        struct DropHandler : Hud::View
        {
            using Hud::View::dropEvent;
        };
        QImage green(6, 6, QImage::Format_RGB32);
        green.fill(Qt::green);
        auto *data = new QMimeData;
        data->setImageData(green);
        QDropEvent event(QPointF(200, 200), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        (view()->*(&DropHandler::dropEvent))(&event);
        delete data;
        QCOMPARE(images.count(), 1);
        const QString pasted = images.at(0).at(0).toString();
        QVERIFY2(pasted.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), qPrintable(pasted));
        QVERIFY(!pasted.startsWith(QDir::currentPath() + QLatin1Char('/')));

        const auto assets = m_project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(pasted), m_project.get());
        m_project->addLayer(layer, 0);
        const QString path = TestSupport::testRoot() + QStringLiteral("/first save.brelvo");
        QVERIFY(m_project->save(path, QVariantMap()));
        const QString moved = TestSupport::testRoot() + QStringLiteral("/first save.files/") + QFileInfo(pasted).fileName();
        QVERIFY(QFileInfo::exists(moved));
        QVERIFY(!QFileInfo::exists(pasted));
        QCOMPARE(assets->assets().constFirst()->fileName(), moved);

        Project::Project reopened;
        QVariantMap viewer;
        QVERIFY(reopened.open(path, viewer));
        QCOMPARE(reopened.assetManager().lock()->assets().constFirst()->fileName(), moved);
    }

    void gridsAndLabel()
    {
        // Crosshair over 1000 x 600 and thirds over 300 x 300, painted into images.
        const auto paintGrid = [](Hud::Grid::GridType kind, const QSize &size) {
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            Hud::Grid grid(kind, QRectF(QPointF(0, 0), size));
            grid.paint(&painter, nullptr, nullptr);
            return image;
        };
        const QColor guide(2, 120, 253);
        QImage cross = paintGrid(Hud::Grid::Crosshair, QSize(1000, 600));
        QCOMPARE(cross.pixelColor(500, 300), guide);
        QCOMPARE(cross.pixelColor(500, 2), guide);
        QCOMPARE(cross.pixelColor(2, 300), guide);
        QCOMPARE(cross.pixelColor(250, 150).alpha(), 0);
        QImage thirds = paintGrid(Hud::Grid::RuleOfThirds, QSize(300, 300));
        QCOMPARE(thirds.pixelColor(100, 50), guide);
        QCOMPARE(thirds.pixelColor(200, 250), guide);
        QCOMPARE(thirds.pixelColor(50, 200), guide);
        QCOMPARE(thirds.pixelColor(150, 150).alpha(), 0);

        Hud::Label label;
        QCOMPARE(label.boundingRect(), QRectF(0, 0, 3, 3));
        label.setText(QStringLiteral("50.00%, 25.00%"));
        const QSize text = QFontMetrics(QFont(QStringLiteral("Verdana"), 12))
                               .size(Qt::TextSingleLine, QStringLiteral("50.00%, 25.00%"));
        QCOMPARE(label.boundingRect(), QRectF(0, 0, text.width() + 4, text.height() + 4));

        showProject(QSize(400, 300));
        m_viewer->setCrosshairGridEnabled(true);
        m_viewer->setCrosshairGridEnabled(true);
        QCOMPARE(scene()->grids().size(), 1);
        QCOMPARE(scene()->grids().at(0)->rect(), scene()->canvasRectInScene());
        m_viewer->setRuleOfThirdsGridEnabled(true);
        m_viewer->setCrosshairGridEnabled(false);
        QCOMPARE(scene()->grids().size(), 1);
        QCOMPARE(scene()->grids().at(0)->kind(), Hud::Grid::RuleOfThirds);
    }

    void dragEndsWhenAWindowTakesThePointer_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("start");
        // Beside the layer's box, and on it at the canvas's centre.
        QTest::newRow("selection rectangle") << int(Qt::LeftButton) << QPoint(60, 60);
        QTest::newRow("layer box") << int(Qt::LeftButton) << QPoint(300, 200);
        QTest::newRow("middle-button pan") << int(Qt::MiddleButton) << QPoint(60, 60);
    }

    // A dialog that a shortcut opens during a drag on the canvas takes the pointer: Escape closes it, and the
    // button let go after that no longer reaches the canvas. The drag ends as the dialog opens: no selection
    // rectangle stays on the canvas, no box holds the pointer, and a pan with the middle button gives the
    // select tool back.
    void dragEndsWhenAWindowTakesThePointer()
    {
        QFETCH(int, button);
        QFETCH(QPoint, start);
        showProject(QSize(1200, 1800));
        addImageLayer(600, 600);
        QDialog dialog(m_viewer.get());
        bool closed = false;
        QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")), m_viewer.get());
        connect(&shortcut, &QShortcut::activated, &dialog, [&] {
            dialog.exec();
            closed = true;
        });
        // Without a window manager no one hands the dialog the keyboard as it opens: Escape goes to it.
        const auto escape =
            TestSupport::whenModalOpens<QDialog>([](QDialog *open) { QTest::keyClick(open, Qt::Key_Escape); });
        const Qt::MouseButton held = Qt::MouseButton(button);
        QWidget *viewport = view()->viewport();
        const qreal ratio = viewport->devicePixelRatioF();
        const auto onScreen = [viewport, ratio](const QPoint &position) {
            return viewport->mapToGlobal(position) * ratio;
        };
        const auto dragging = [&] {
            return !view()->rubberBandRect().isEmpty() || scene()->mouseGrabberItem() || m_project->viewerMode() == 0;
        };
        bool released = false;
        // A case that fails halfway lets the button go, so that the next starts with none held.
        const auto letGo = qScopeGuard([&] {
            if (!released)
                DesktopWindows::release(held);
        });
        DesktopWindows::press(onScreen(start), held);
        DesktopWindows::moveTo(onScreen(start + QPoint(40, 30)));
        DesktopWindows::moveTo(onScreen(start + QPoint(120, 100)));
        BRELVO_TRY_VERIFY(dragging());

        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Ctrl+Shift+E")));
        BRELVO_TRY_VERIFY(closed);
        DesktopWindows::release(held);
        released = true;
        QVERIFY(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()) && TestLimits::handleQueuedEvents());
        QVERIFY(view()->rubberBandRect().isNull());
        QVERIFY(!scene()->mouseGrabberItem());
        QCOMPARE(m_project->viewerMode(), 1);
    }

    // The pan the file stored reaches the overlay rounded to whole pixels, halves up.
    void viewStateHandsZoomAndPanToTheOverlay()
    {
        showProject(QSize(400, 300));
        m_project->setZoomLevelFixed(2.0f, false);
        m_viewer->setViewState({{QStringLiteral("zoomLevelFixed"), 2.0},
                                {QStringLiteral("panOffset"),
                                 QVariantMap{{QStringLiteral("x"), 10.5}, {QStringLiteral("y"), -3.5}}}});
        QCOMPARE(scene()->zoom(), 2.0);
        QCOMPARE(scene()->pan(), QVector2D(11, -3));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    ViewerTestSupport::prepareOpenGL();
    QApplication app(argc, argv);
    TestOverlay test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_overlay.moc"
