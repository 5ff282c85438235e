#pragma once

#include "project/Project.h"
#include "render/RenderResult.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class PreviewWindowGLWidget;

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
    PreviewWindowGLWidget *glWidget() const { return m_glWidget; }

public slots:
    Project::ProjectWeakPtr project() const { return m_project; }
    void setProject(Project::ProjectPtr project);
    void toggleFullscreen();
    void updatePreview(RenderResultPtr renderResult);
    void screenChanged(QPoint screenCenter);

private:
    PreviewWindowGLWidget *m_glWidget = nullptr;
    QPointer<Project::Project> m_project;
};
