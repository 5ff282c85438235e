// Panning the canvas with a hundred image layers in the overlay: middle-button drags over the view
// (each move followed by the repaint it causes), and the overlay's full refresh after a change of
// view, beside the same with an empty project in the same run.

#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "ui/canvas/Viewer.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/View.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

const int benchPanMoves = 120;

struct BenchPanFigures
{
    double movesPerSecond = 0.0;
    double refreshMilliseconds = 0.0;
};

// sendEvent() returns after the handler has run, so the event can live on the stack. The button
// argument is the one that changed and buttons are those held down: a drag's move has no changed
// button but the middle one held, and the release has none held.
void benchPanMouse(QWidget *viewport, QEvent::Type type, const QPoint &position, Qt::MouseButton button,
                   Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(position), QPointF(viewport->mapToGlobal(position)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Builds its own project and view for each call, so the run with layers starts without the objects
// of the empty one.
BenchPanFigures benchPanRun(int layerCount, const QString &imagePath)
{
    Project::Project project(QSize(1200, 1800));
    const auto assets = project.assetManager().lock();
    for (int i = 0; i < layerCount; ++i) {
        auto *layer = new Project::ImageLayer(assets->assetForFile(imagePath), &project);
        // Ten layers per row, 0.15 apart, starting at (-0.7, -0.7). Layer 37 is in column 7 and
        // row 3, so it lands at (0.35, -0.25).
        layer->setTranslate(QVector2D(float(i % 10) * 0.15f - 0.7f, float(i / 10) * 0.15f - 0.7f));
        project.addLayer(layer, 0);
    }
    Viewer viewer;
    viewer.setWindowFlags(Qt::FramelessWindowHint);
    viewer.resize(1280, 800);
    viewer.setProject(&project);
    viewer.show();
    while (!viewer.isValid())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    viewer.overlay()->reloadProject();
    project.setZoomLevelFixed(0.5f, false);
    QCoreApplication::processEvents();

    int paints = 0;
    QObject::connect(&viewer, &Viewer::renderedCanvas, &viewer, [&paints](uint64_t) { ++paints; });
    QWidget *viewport = viewer.overlay()->viewport();
    BenchPanFigures figures;
    QElapsedTimer timer;
    // Both rounds write the same figure, so the second one is what is returned.
    for (int round = 0; round < 2; ++round) {
        timer.start();
        const QPoint start(640, 400);
        benchPanMouse(viewport, QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton);
        for (int i = 1; i <= benchPanMoves; ++i) {
            // Read before the event is sent, because a repaint may happen while the move is still
            // being handled.
            const int before = paints;
            // The offsets cycle through -20..19 across and -15..14 down, so no two moves in a row
            // share a position: move 1 is at (-19, -14) from the start, move 40 at (-20, -5).
            benchPanMouse(viewport, QEvent::MouseMove, start + QPoint(i % 40 - 20, i % 30 - 15), Qt::NoButton,
                          Qt::MiddleButton);
            // Waits for this move's repaint before sending the next. Otherwise Qt could merge the
            // updates of several moves into one paint, and the rate would count moves that were
            // never drawn.
            while (paints == before)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        benchPanMouse(viewport, QEvent::MouseButtonRelease, start, Qt::MiddleButton, Qt::NoButton);
        QCoreApplication::processEvents();
        // The first round warms the shader and the caches up.
        figures.movesPerSecond = benchPanMoves / (timer.nsecsElapsed() / 1e9);
    }
    timer.start();
    // Every call sets another pan, from (0, 0) to (19, -19). No events are processed in between,
    // so the average covers just what setPan() does before it returns.
    for (int i = 0; i < 20; ++i)
        viewer.overlay()->setPan(QVector2D(float(i), float(-i)));
    figures.refreshMilliseconds = timer.nsecsElapsed() / 1e6 / 20.0;
    viewer.reset();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // The attribute and default format take effect only if they are set before the application
    // object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);

    // The folder is deleted when main returns, so it has to stay in scope for both runs, which
    // load the image from it.
    QTemporaryDir folder;
    const QString imagePath = folder.filePath(QStringLiteral("layer.png"));
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(120, 90, 60));
    image.save(imagePath);

    const BenchPanFigures empty = benchPanRun(0, imagePath);
    const BenchPanFigures hundred = benchPanRun(100, imagePath);
    std::printf("middle-button pan of a 1280 x 800 canvas view, %d moves, each with its repaint\n", benchPanMoves);
    std::printf("%-34s %8.1f updates/s   overlay refresh %6.2f ms\n", "no layers (reference)", empty.movesPerSecond,
                empty.refreshMilliseconds);
    std::printf("%-34s %8.1f updates/s   overlay refresh %6.2f ms\n", "100 image layers", hundred.movesPerSecond,
                hundred.refreshMilliseconds);
    return 0;
}
