#pragma once

#include <array>

#include "project/Project.h"
#include "render/RenderResult.h"
#include "ui/canvas/DisplayLutTexture.h"

#include <QList>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>

namespace Hud {
class View;
}

class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

// The canvas: the open project's latest screen render drawn as one textured rectangle, zoomed and
// panned by the project's view settings, over a checkerboard, with the channel views, the highlight
// and shadow warnings and the monitor's display lookup table applied in the fragment program.
// It also owns the view state a project file keeps as its "viewer" object.
class Viewer : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    enum ViewMode { AllChannels = 0, RedChannel, GreenChannel, BlueChannel, AlphaChannel, LuminanceChannel };
    Q_ENUM(ViewMode)

    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    QVariantMap viewState() const;
    void setViewState(const QVariantMap &state);

    bool highlightWarningsEnabled() const { return m_highlightWarnings; }
    bool shadowWarningsEnabled() const { return m_shadowWarnings; }
    bool crosshairGridEnabled() const { return m_gridCrosshair; }
    bool ruleOfThirdsGridEnabled() const { return m_gridRuleOfThirds; }
    int previousViewMode() const { return m_previousViewMode; }
    int viewMode() const { return m_viewMode; }
    // While plain, the canvas shows all channels without warnings whatever the view state says, as the
    // export tab shows it: the view state the project keeps, and its modified flag, stay as they were.
    void setPlainView(bool plain);
    bool plainView() const { return m_plainView; }
    Hud::View *overlay() const { return m_overlay; }
    // The area the canvas is fitted into: the widget less a 12-pixel margin on every side.
    QSize fitArea() const;

signals:
    void imageDropped(QString filename);
    void urlsDropped(QList<QUrl> data);
    // The time the last paint took, in nanoseconds.
    void renderedCanvas(uint64_t timeToRender);

public slots:
    void reset();
    void setProject(Project::ProjectPtr newProject);
    void setViewMode(Viewer::ViewMode newViewMode);
    void setHighlightWarningsEnabled(bool state);
    void setShadowWarningsEnabled(bool state);
    void setCrosshairGridEnabled(bool state);
    void setRuleOfThirdsGridEnabled(bool state);
    void newRenderAvailable(RenderResultPtr renderResult);
    void screenChanged(QPoint screenCenter);

protected slots:
    void canvasChanged();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // The fit area in device pixels, the size the project's fit zoom is computed for.
    QSize fitAreaInDevicePixels() const;
    void rebuildCanvasQuad();
    void releaseGl();
    void markProjectModified();
    void checkViewActions();
    QOpenGLShaderProgram *canvasProgram(bool displayLut);
    void zoomOverlayToProject();
    void fitOverlayToCanvas();
    // What the paint applies: the view state, or nothing of it while the view is plain.
    int shownViewMode() const { return m_plainView ? int(AllChannels) : m_viewMode; }
    bool highlightWarningsShown() const { return m_highlightWarnings && !m_plainView; }
    bool shadowWarningsShown() const { return m_shadowWarnings && !m_plainView; }

    QPointer<Project::Project> m_project;
    Hud::View *m_overlay = nullptr;
    int m_viewMode = AllChannels;
    int m_previousViewMode = AllChannels;
    bool m_highlightWarnings = false;
    bool m_shadowWarnings = false;
    bool m_gridCrosshair = false;
    bool m_gridRuleOfThirds = false;
    bool m_plainView = false;
    // The program of the current paint, and every variant of the canvas program built so far,
    // indexed by the stages it applies (see canvasProgram).
    QOpenGLShaderProgram *m_program = nullptr;
    std::array<QOpenGLShaderProgram *, 8> m_programs{};
    QOpenGLVertexArrayObject *m_vertexArray = nullptr;
    QOpenGLBuffer *m_vertexBuffer = nullptr;
    RenderResultPtr m_renderResult;
    QPoint m_screenCenter;
    DisplayLutTexture m_displayLut;
};
