#pragma once

#include "project/Project.h"
#include "render/RenderRequest.h"
#include "render/RenderResult.h"
#include "render/RenderTree.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QUuid>

#include <memory>
#include <mutex>

class OutputRenderObserver;
class QOffscreenSurface;
class QOpenGLContext;
class QThread;
class RenderEngineWorker;

// The GUI thread's front of the render thread. Snapshots the project into requests, hands them
// to the worker on its own thread and relays the results by kind. Created once for the
// application's lifetime; GUI thread only.
class RenderEngine : public QObject
{
    Q_OBJECT

public:
    explicit RenderEngine(Project::Project *project);
    ~RenderEngine() override;

    // Registers the types that cross the thread boundary in queued signals; call once at start.
    static void registerMetaTypes();

    void setProject(Project::Project *project);

    // The newest result of any kind.
    RenderResultPtr latestResult() const { return m_latest; }
    // The newest screen result: what the canvas shows, for thumbnails and the preview, whatever was
    // rendered for an export or a print since; none after another project is set, until that
    // project's first arrives. Its texture holds its pixels for as long as the result lives, and is
    // read without waiting for any render.
    RenderResultPtr latestScreenResult() const { return m_latestScreen; }
    // The newest screen request of the current project still to be answered (screenRequestAnswered);
    // null when every one was.
    QUuid owedScreenRequest() const { return m_screenRequests.isEmpty() ? QUuid() : m_screenRequests.last(); }
    bool screenRequestOwed(const QUuid &requestId) const { return m_screenRequests.contains(requestId); }

    // The layer pixels (texture ids) that export renders not yet asked for will show, such as a running
    // batch's later jobs, stay on the device between renders as the export requests' KeptTextureChanges
    // tell, so pictures are not decoded again for each, as far as the kept budget goes: after the pictures
    // of the export renders asked for and still waiting, the soonest needed first; one past it is given
    // back and decoded again when its render comes.
    // Here none are kept any more: what was kept is given back, but for what the screen or a render
    // waiting shows.
    void keepNoOutputTextures();
    // Bytes of device memory the kept layer pixels may take, the pictures of the export renders waiting
    // among them; 0 keeps none.
    void setKeptTexturesBudget(quint64 bytes);
    // The kept layer pixels may take a quarter of the render's memory budget
    // (RenderEngineWorker::memoryBudget), the default.
    void resetKeptTexturesBudget();

    // Bytes of device memory a canvas may take (16 bytes a pixel over its two ping-pong images), as the
    // render's own check of a canvas counts them (CanvasLimit); 0 when no device is known.
    quint64 gpuMemoryBudget() const;

    // The render scale a screen request asks for at the project's current view.
    static float screenScale(float zoom, bool fitViewer, float fitZoom);

    // The one observer of export and print renders (none: nullptr), told from the next request on.
    void setOutputRenderObserver(const std::shared_ptr<OutputRenderObserver> &observer);
    // Whatever the observer keeps of the outputs goes on (OutputRenderObserver::letGoOfAll), before the
    // window's thread waits for the render thread; the results it kept back land in a later pass of the
    // event loop.
    void letObserverGo();
    // The same as the window closes the project, before it asks whether an output still runs: the
    // results the observer kept back land before this returns, in the order they came, so an output
    // waiting only for its result ends now. Nothing else the render thread sent lands here.
    void landKeptOutputResults();

    // The tree rendered as an export renders it, for the program's own use (a saved file's thumbnail):
    // the result comes as finishedRenderingForExport, but it is no output, and the observer is not told.
    void requestRenderForThumbnail(const QUuid &requestId, const RenderTree &tree, const QSize &outputSize,
                                   int outputSizeMode);

signals:
    // A render for the canvas of the current project has started; its result comes as
    // finishedRenderingForScreen.
    void screenRenderStarted();
    void finishedRenderingForScreen(RenderResultPtr renderResult);
    // A screen request of the current project is answered: rendered (its result came just before as
    // finishedRenderingForScreen) or not rendered, nothing having changed since the picture before it.
    // The screen requests asked before it that were still owed were replaced; they get no answer.
    void screenRequestAnswered(QUuid requestId);
    void finishedRenderingForExport(RenderResultPtr renderResult);
    void finishedRenderingForPrint(RenderResultPtr result);

public slots:
    void requestRenderForScreen();
    // Snapshots the project during the call: its single export, whose result carries the pixels as the
    // project's export format keeps them, flattened over white for a format without transparency.
    void requestRenderForExport(QUuid requestId, Project::Project *project);
    // The tree rendered for an export at the output's size and size mode (0: the tree's canvas), its result
    // carrying the pixels asked for (RenderSettings::OutputPixels). The changes to the kept layer pixels
    // take effect as the render is queued.
    void requestRenderForExport(const QUuid &requestId, const RenderTree &tree, const QSize &outputSize,
                                int outputSizeMode, int outputPixels = RenderSettings::WithTransparency,
                                const KeptTextureChanges &kept = KeptTextureChanges());
    void requestRenderForPrint(QUuid requestId);
    void freeGpuMemory(bool fastClose);
    void freeGpuMemory();
    void workerStartedRendering(QUuid requestId, int kind);
    void workerFinishedRendering(RenderResultPtr result);
    void workerSkippedRendering(QUuid requestId);

private:
    void checkOpenGLFeatures();
    // Whether the screen request is owed; it and the ones asked before it are then owed no more.
    bool takeScreenRequest(const QUuid &requestId);
    // No screen result is owed or kept any more: the project they showed is set aside or gone.
    void forgetScreen();
    std::shared_ptr<OutputRenderObserver> outputRenderObserver() const;
    // A request of that kind for the tree; the render thread is told the screens' share of device
    // memory as it is now.
    RenderRequest buildRequest(const RenderTree &tree, int kind);
    // Tells the observer of an output request, which its render is then reported as.
    void announceOutput(const QUuid &requestId);
    // Render thread: whether the render started is of an output the observer was told of.
    bool announcedOutput(const QUuid &requestId);
    void queueExportRequest(const QUuid &requestId, const RenderTree &tree, const QSize &outputSize, int outputSizeMode,
                            int outputPixels, const KeptTextureChanges &kept);

    QOpenGLContext *m_glContext = nullptr;
    QOffscreenSurface *m_surface = nullptr;
    RenderEngineWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;
    QPointer<Project::Project> m_project;
    // Tells the engine when the project set goes without another set in its place (a close).
    QMetaObject::Connection m_projectGone;
    RenderResultPtr m_latest;
    RenderResultPtr m_latestScreen;
    // The screen requests asked for the current project whose results have not come yet.
    QList<QUuid> m_screenRequests;
    // Set on the window's thread, read on the render thread too.
    std::shared_ptr<OutputRenderObserver> m_outputRenderObserver;
    // The output requests the observer was told of, until their results come.
    std::mutex m_announcedMutex;
    QSet<QUuid> m_announcedOutputs;
};
