#pragma once

#include "project/Project.h"
#include "ui/canvas/hud/Grid.h"

#include <QGraphicsView>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QVector2D>

class QScreen;

namespace Hud {

class Scene;

// The transparent view over the canvas that shows the overlay scene. It owns the canvas's pointer
// handling outside the editors: the pan tool, wheel and click zooms, the middle-button pan, and
// drops of files and image data. It keeps the scene's zoom, pan and pixel ratio in step with the
// project and refreshes the scene's editors after every change of view. It takes the keys for the
// canvas, and frames the canvas in the focus colour while it holds them.
class View : public QGraphicsView
{
    Q_OBJECT

public:
    explicit View(QWidget *parent = nullptr);
    ~View() override;

signals:
    void imageDropped(QString filename);
    void urlsDropped(QList<QUrl> data);

public slots:
    void acceptUpdates();
    void preventUpdates();
    void updateItems();
    void reloadProject();
    void reset();
    void fitTo(QRect rect, QSize renderSize);
    void setProject(Project::ProjectPtr newProject);
    void setViewerMode(int newViewerMode);
    void setViewerAndBatchMode(int newViewerMode, bool inBatchMode);
    void setPan(QVector2D newOffset);
    void setZoom(float newZoomFactor);
    void toggleGrid(Hud::Grid::GridType grid, bool newVisibility);
    Hud::Scene *scene() const { return m_scene; }

protected slots:
    void screenChanged(QScreen *screen);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The pan that keeps the canvas point under (px, py) in place when the zoom changes by r.
    QVector2D panKeepingPoint(const QVector2D &pan, double r, const QPoint &position) const;
    // Moves a zoomed view by a wheel that nothing on the canvas took.
    void scrollByWheel(QWheelEvent *event);
    // Notes the buttons held and where the pointer is, from an event of the pointer on the canvas.
    void followPointer(const QMouseEvent *event);
    // Ends the drag of the buttons held when a window takes the pointer from the canvas.
    void endDragTakenAway();
    void connectWindowScreen();
    void savePastedImage(const QVariant &imageData);

    Scene *m_scene = nullptr;
    QPointer<Project::Project> m_project;
    bool m_dragged = false;
    bool m_middleButtonPan = false;
    QPoint m_lastMousePos;
    int m_savedViewerMode = 1;
    // The buttons held on the canvas, and where the pointer last was on it with which keys, in the viewport.
    Qt::MouseButtons m_heldButtons = Qt::NoButton;
    QPoint m_pointerPosition;
    Qt::KeyboardModifiers m_pointerModifiers = Qt::NoModifier;
    QMetaObject::Connection m_screenConnection;
    QMetaObject::Connection m_viewerModeConnection;
};

} // namespace Hud
