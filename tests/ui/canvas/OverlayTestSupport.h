/*
 * Gives canvas tests a shown viewer with a project and feeds synthetic pointer, wheel and key
 * events to its overlay. show() must come first, since the input helpers and addImageLayer() reach
 * through viewer and project, which are null until then and again after reset(). Pointer positions
 * are pixels of the overlay's viewport, and the mouse gestures are built from mouse(), which sends
 * one event and returns once it has been handled.
 */
#pragma once

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "ui/canvas/Viewer.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/View.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <memory>

// A canvas view of 600 x 400 logical pixels (fit area 576 x 376) with its overlay, the project it
// shows, and pointer input delivered to the overlay the way the window system delivers it.
class OverlayFixture
{
public:
    std::unique_ptr<Viewer> viewer;
    std::unique_ptr<Project::Project> project;

    Hud::View *view() const { return viewer->overlay(); }
    Hud::Scene *scene() const { return viewer->overlay()->scene(); }

    // The viewer is given a bare pointer to project, so call reset() before showing again: the
    // first assignment here would otherwise destroy the old project under the old viewer. A failed
    // QVERIFY leaves only this method; the caller runs on.
    void show(const QSize &canvas)
    {
        project = std::make_unique<Project::Project>(canvas);
        viewer = std::make_unique<Viewer>();
        viewer->resize(600, 400);
        viewer->setProject(project.get());
        viewer->show();
        viewer->activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(viewer.get()));
        view()->setFocus(Qt::OtherFocusReason);
        view()->reloadProject();
    }

    void reset()
    {
        // The viewer goes first because it was given the project as a bare pointer.
        viewer.reset();
        project.reset();
    }

    Project::ImageLayer *addImageLayer(int w, int h, QColor color = QColor(90, 120, 200))
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        // The default colour at 200 x 100 gives layer-200x100-5a78c8.png; the same size and colour
        // again overwrites the same file.
        const QString path = TestSupport::testRoot() + QStringLiteral("/layer-%1x%2-%3.png").arg(w).arg(h).arg(color.name().mid(1));
        image.save(path);
        const auto assets = project->assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(path), project.get());
        project->addLayer(layer, 0);
        return layer;
    }

    QPointF sceneOf(const QPointF &canvasPoint) const { return scene()->canvasPointToScene(canvasPoint, false); }

    // The real cursor moves too: the scene picks items under the cursor's own position.
    void mouse(QEvent::Type type, const QPoint &position, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *viewport = view()->viewport();
        const QPoint global = viewport->mapToGlobal(position);
        QCursor::setPos(global);
        QMouseEvent event(type, QPointF(position), QPointF(global), button, buttons, modifiers);
        QApplication::sendEvent(viewport, &event);
    }

    void drag(const QPoint &from, const QPoint &to, Qt::MouseButton button = Qt::LeftButton, int steps = 4,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, modifiers);
        mouse(QEvent::MouseButtonPress, from, button, button, modifiers);
        // Multiplying before dividing makes the last move land exactly on the target: (200, 150)
        // to (520, 180) in 4 steps passes (280, 158), (360, 165) and (440, 173). With 0 steps
        // there is no move at all, so equal end points give a plain click of the chosen button.
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, button, modifiers);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
    }

    void click(const QPoint &position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, modifiers);
        mouse(QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    void doubleClick(const QPoint &position)
    {
        click(position);
        // The double-click event stands in for the second press, as Qt delivers it.
        mouse(QEvent::MouseButtonDblClick, position, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton);
    }

    void wheel(const QPoint &position, int delta, Qt::KeyboardModifiers modifiers)
    {
        wheel(position, QPoint(0, delta), modifiers);
    }

    // A wheel turned by angle (eighths of a degree; x for a tilted wheel), as a mouse reports it.
    void wheel(const QPoint &position, const QPoint &angle, Qt::KeyboardModifiers modifiers)
    {
        const QPointF global = view()->viewport()->mapToGlobal(position);
        // The empty pixel delta leaves the angle as the only measure of the turn, 120 for a notch
        // of 15 degrees.
        QWheelEvent event(QPointF(position), global, QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view()->viewport(), &event);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view()->viewport(), Qt::Key(key), modifiers);
    }
};
