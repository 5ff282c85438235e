#pragma once

#include "project/Project.h"
#include "render/RenderResult.h"

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QPointer>

class PreviewWindowGLWidget;
class QScreen;

// A window of its own, meant for a second monitor at full screen, that shows the whole canvas of
// the open project fitted to it with the monitor's display lookup table: no overlay, no checkerboard,
// no channel views or warnings, no pan or zoom of its own.
class PreviewWindow : public QDialog
{
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Stores the geometry and the full-screen and maximised states for the next showing.
    void saveWindowState();
    // Puts the window, before it is shown, at the top-left corner of screen. Screens of one display
    // may be separate X screens, each at 0,0 of its own root window, which no move can reach: the
    // native window is made on that screen.
    void placeOnScreen(QScreen *screen);
    // Restores a geometry from saveWindowState on the screen it was saved on (Qt's own restore
    // keeps the position but, across separate X screens, not the screen). False for bytes that hold
    // no geometry.
    bool restoreWindowGeometry(const QByteArray &geometry);
    // The native window the picture is drawn in.
    PreviewWindowGLWidget *glWidget() const { return m_glWidget; }

public slots:
    Project::ProjectWeakPtr project() const { return m_project; }
    void setProject(Project::ProjectPtr project);
    void toggleFullscreen();
    void updatePreview(RenderResultPtr renderResult);
    void screenChanged(QPoint screenCenter);

private:
    void createOnScreen(QScreen *screen);

    PreviewWindowGLWidget *m_glWidget = nullptr;
    QPointer<Project::Project> m_project;
};
