#pragma once

#include "render/RenderRequest.h"
#include "render/RenderResult.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class CLContext;
class CLImage;
class Compositor;
class LayerRenderer;
class MaskRenderer;
class QOffscreenSurface;
class QOpenGLContext;
class RenderContext;
class RenderResultTexture;
class RenderResultTexturePool;
class ShownLayerArea;

// The render thread's side of the render engine. Lives on the engine's thread with its own
// OpenGL context; takes requests from a queue that the GUI thread fills and renders them one at a
// time, bottom layer first, reusing the composite of unchanged layers between screen renders.
//
// Locks: renderMutex for a whole render, queueMutex around the queue; always renderMutex first.
class RenderEngineWorker : public QObject
{
    Q_OBJECT

public:
    RenderEngineWorker();
    ~RenderEngineWorker() override;

    // GUI thread, before the thread starts.
    void setContext(QOpenGLContext *context, QOffscreenSurface *surface);

    // GUI thread. A screen request replaces any waiting screen request and goes first; export and
    // print requests queue behind in their order. The request's changes to the kept layer pixels take
    // effect as it is queued: output renders leave the pixels of the output renders waiting and then
    // those that output renders not yet asked for will show on the device, the soonest needed first,
    // as far as the kept budget goes; past it they are given back and decoded again for their render.
    void queueRequest(const RenderRequest &request);
    void setStopping(bool stopping);
    bool isStopping() const { return m_stopping.load(); }
    bool isGpuMemoryFreed() const { return m_gpuMemoryFreed.load(); }
    // The next screen render compares with an empty tree, so it renders everything; rendering
    // stopped by a fast close is enabled again. The render thread forgets the last screen request
    // in its own order, when it takes the next request: this never waits for a render.
    void resetPreviousRequest();

    // GUI thread. None kept any more: what the output renders left on the device that neither the screen
    // nor a render waiting shows is given back, on the render thread.
    void keepNoOutputTextures();
    // GUI thread. Bytes the kept pixels may take; 0 keeps none.
    void setKeptTexturesBudget(quint64 bytes);
    // GUI thread. The kept pixels may take a quarter of the device's memory budget, as at first.
    void resetKeptTexturesBudget();
    // Any thread. The bytes the kept pixels may take; none while the default is not known, before the
    // render thread has set up its OpenCL context.
    std::optional<quint64> keptTexturesBudget() const;
    // GUI thread: the screens' share of device memory, which the budgets leave out; the render thread asks
    // no window system.
    void setScreenMemory(quint64 bytes) { m_screenMemory.store(bytes); }

    // Empty when an image of that size fits into video memory, else the text for the user; the screens
    // taking the share the window's thread recorded last (setScreenMemory).
    QString checkVideoMemory(QSize size) const;
    // The render context, once the render thread has created it.
    std::shared_ptr<RenderContext> renderContext() const;
    // The waiting requests, the next to be rendered first.
    QList<RenderRequest> queuedRequests() const;
    // The waiting requests and the place of each kept id, as one moment left them.
    QList<RenderRequest> queuedRequests(QHash<QUuid, int> *kept) const;

    // Bytes of device memory the render plans its kept layer pixels with: a quarter of what the screens
    // (screenMemory bytes) leave, within one allocation and the largest image at 16 bytes a pixel.
    static quint64 memoryBudget(const CLContext &cl, quint64 screenMemory);

signals:
    void renderStarted(QUuid requestId, int kind);
    void renderFinished(RenderResultPtr result);
    // A screen request needed no render: it shows what the screen render before it showed.
    void renderSkipped(QUuid requestId);
    void initialize();
    void render();
    void freeGpuMemory();
    void destruct();

private:
    void initializeRendering();
    void startBackgroundBuilds();
    void renderNextRequest();
    void releaseGpuMemory();
    void shutdown();

    // Renders currentRequest; changes are its tree's differences from the previous screen render's.
    // Returns false when the render ended without a result to emit.
    bool renderCurrentRequest(const RenderResultPtr &result, const QList<RenderTreeChange> &changes,
                              QList<QUuid> *releasedTextures);
    bool renderLayers(const RenderResultPtr &result, int lowestLayer, int lowestStep, QList<QUuid> *releasedTextures,
                      bool *failed);
    // Where the canvas meets a picture, which the layer renderer keeps in part where the device
    // cannot hold all of it; nothing known for other layers.
    ShownLayerArea shownArea(const RenderTreeLayer &layer) const;
    // One layer through the layer renderer, its effects and masks, composited. False when the
    // render ends here: failed set when it failed, else it was stopped.
    bool drawLayer(const RenderResultPtr &result, const RenderTreeLayer &layer, int i, int lowestLayer, int lowestStep,
                   bool largeDevice, bool *failed);
    void findRestartPoints(const QList<RenderTreeChange> &changes, QList<QUuid> &releasedTextures, int &lowestLayer,
                           int &lowestStep, const RenderRequest &request, bool &effectCacheAllowed) const;
    std::shared_ptr<RenderResultTexture> copyToResultTexture(CLImage *image);
    CLImage *fitToOutputSize(CLImage *image, const RenderRequest &request);
    // The compositor of the current request's kind.
    Compositor *compositor() const;
    // Before an export or a print, which composes a whole canvas of its own while the screen's
    // picture stays for the latest screen result: gives back what the screen holds beside that
    // picture, so the device holds no more than when both composed in one compositor.
    void releaseScreenScratch();
    // After an export or a print: gives back the layer pixels it uploaded as releaseWithheldTextures
    // does. A batch's variations never reach the screen, so nothing else would free them before the
    // project closes.
    void releaseOutputTextures(const RenderTree &tree);
    // Gives back the output renders' layer pixels that neither the screen's picture nor a screen render
    // waiting shows, but those that fit into the kept budget: first the ones the output renders waiting
    // show, in their order, then those kept for later output renders, soonest first.
    void releaseWithheldTextures();
    void computeHistogram(CLImage *image, const RenderResultPtr &result);
    // An export or print request is always answered, so nothing waiting for it hangs.
    // A result for the request, its kind, id, colour settings and size filled in.
    static RenderResultPtr newResult(const RenderRequest &request);
    void answerUnrendered(const RenderRequest &request, const QString &text);
    void takeFailedPrograms(const RenderResultPtr &result);
    void addContextMessages(const RenderResultPtr &result);
    void addLayerMessages(const RenderResultPtr &result, const RenderTreeLayer &layer);

    QOpenGLContext *m_glContext = nullptr;
    QOffscreenSurface *m_surface = nullptr;
    std::shared_ptr<RenderContext> m_renderContext;
    // The screen's composite is never replaced by an export's or a print's: those compose in a
    // compositor of their own, whose images are freed after each.
    Compositor *m_compositor = nullptr;
    Compositor *m_outputCompositor = nullptr;
    LayerRenderer *m_layerRenderer = nullptr;
    MaskRenderer *m_maskRenderer = nullptr;
    RenderResultTexturePool *m_texturePool = nullptr;
    // Render thread only, like the render that compares with it.
    RenderRequest m_previousRequest;
    RenderRequest m_currentRequest;
    QList<RenderRequest> m_queue;
    // Under queueMutex: the window's thread asked to forget previousRequest before the next request.
    bool m_previousRequestReset = false;
    CLImage *m_compositeCache = nullptr;
    CLImage *m_effectCache = nullptr;
    const QUuid m_compositeCacheId = QUuid::createUuid();
    const QUuid m_effectCacheId = QUuid::createUuid();
    // The fitted export's canvas copy: one cache entry per worker, released after each use.
    const QUuid m_fitCopyId = QUuid::createUuid();
    const QUuid m_histogramRowsId = QUuid::createUuid();
    const QUuid m_histogramBinsId = QUuid::createUuid();
    const QUuid m_histogramSrgbCurveId = QUuid::createUuid();
    const QUuid m_histogramProPhotoCurveId = QUuid::createUuid();
    int m_compositeCacheLayer = -1;
    int m_effectCacheStep = -1;
    int m_effectCacheLayer = -1;
    // The part of a picture the effect cache holds, where the layer's images hold part of it.
    QRect m_effectCacheHeld;
    // Under queueMutex, written on the GUI thread with the queue, read on the render thread: the place of
    // each kept id.
    QHash<QUuid, int> m_keptOutputTextures;
    // The bytes the kept ids may take when set (none: the default).
    mutable std::mutex m_keptMutex;
    std::optional<quint64> m_keptBudget;
    std::atomic<quint64> m_screenMemory{0};
    // Render thread: pixels output renders uploaded that were kept or still shown when they ended.
    QSet<QUuid> m_withheldTextures;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_gpuMemoryFreed{false};
    std::mutex m_renderMutex;
    mutable std::mutex m_queueMutex;
    // Appended by whichever thread builds a failing program; moved into the next result. The
    // function that appends holds a share of it: a plug-in's set-up task may still be in that
    // function while the worker is deleted on another thread.
    struct FailedPrograms
    {
        std::mutex mutex;
        QStringList names;
    };
    const std::shared_ptr<FailedPrograms> m_failedPrograms = std::make_shared<FailedPrograms>();
};
