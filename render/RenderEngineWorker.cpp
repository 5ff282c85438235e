/*
 * Renders queued canvas requests one at a time on the worker's thread, through OpenCL, and emits
 * what came out as a render result. Other threads add requests to a queue under a mutex; a queued
 * signal then takes one request through tree comparison, layer drawing and compositing, ending in
 * a shared OpenGL texture for the screen or in bitmaps for an export or print. A screen render
 * restarts from two cached images, the composite below the lowest changed layer and a layer's
 * image after its earlier effects; output renders use neither. The context has to be set before
 * initialization, and initialization has to come before a render. Layer pixels left by output
 * renders are kept for later ones within a memory budget.
 */
#include "render/RenderEngineWorker.h"

#include "app/DeviceLimits.h"
#include "app/Log.h"
#include "plugins/framework/include/SrgbTransfer.h"
#include "project/AssetItemImage.h"
#include "project/ColorManagement.h"
#include "project/export/BatchOutput.h"
#include "render/CLMemoryManager.h"
#include "render/CanvasLimit.h"
#include "render/Compositor.h"
#include "render/LayerRenderer.h"
#include "render/MaskRenderer.h"
#include "render/RenderContext.h"
#include "render/RenderResultTexture.h"
#include "render/RenderResultTexturePool.h"
#include "render/ShownLayerArea.h"
#include "render/TextureRegistry.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"
#include "render/plugin-host/EffectFactory.h"

#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSet>
#include <QTimer>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Milliseconds between the end of the events queued at initialization and the start of the
// background builds.
const int renderEngineWorkerBackgroundBuildDelayMs = 1000;

// 4 GiB of device memory. From this size on, the image between two effects of a layer is cached as
// well, not just the image after the last one.
const quint64 renderEngineWorkerLargeDevice = quint64(4) * 1024 * 1024 * 1024;
// 256 levels for each of 4 channels, 1024 values in all. They are interleaved: the value of a
// level and channel lies at level * 4 + channel.
const int renderEngineWorkerHistogramBins = 256 * 4;
// Rows binned by one work item of the histogram.
const int renderEngineWorkerHistogramBand = 8;

// Layer types and output size modes as the render tree and the request number them.
enum RenderEngineWorkerNumbers {
    RenderEngineWorkerAdjustmentLayer = 3,
    RenderEngineWorkerTextLayer = 2,
    RenderEngineWorkerImageLayer = 0,
    RenderEngineWorkerFitLetterbox = 1,
    RenderEngineWorkerFilledCrop = 2,
};

// The ids under which a tree's layers keep their pixels on the device.
QSet<QUuid> renderEngineWorkerTextureIds(const RenderTree &tree)
{
    // A set, because several layers may share one texture id and its pixels are to be counted and
    // released once.
    QSet<QUuid> ids;
    for (const RenderTreeLayer &layer : tree.layers()) {
        if (layer.type == RenderEngineWorkerImageLayer || layer.type == RenderEngineWorkerTextLayer)
            ids.insert(layer.textureId);
    }
    return ids;
}

// Accepts an event that is null and leaves it null, so it can be called before the first command
// and again after the last without waiting or releasing twice.
void renderEngineWorkerWaitAndRelease(cl_event *event)
{
    if (!*event)
        return;
    clWaitForEvents(1, event);
    clReleaseEvent(*event);
    *event = nullptr;
}

// The working space's transfer curve at 16384 steps of the linear value, for the histogram:
// sRGB, or ROMM for the ProPhoto working space.
const std::vector<float> &renderEngineWorkerEncodingCurve(bool proPhoto)
{
    // Both curves are computed together on the first call, which C++ guards against other threads,
    // and live until the program ends. The returned reference therefore stays valid.
    static const std::vector<float> curves[2] = {
        [] {
            std::vector<float> curve(16384);
            for (size_t i = 0; i < curve.size(); ++i) {
                // Dividing by 16383, the last index, and not by the size makes the last entry
                // stand for exactly 1.0.
                curve[i] = float(SrgbTransfer::encode(double(i) / 16383.0));
            }
            return curve;
        }(),
        [] {
            std::vector<float> curve(16384);
            for (size_t i = 0; i < curve.size(); ++i) {
                const double x = double(i) / 16383.0;
                // The straight part covers entries 0 to 31, since 31 / 16383 is about 0.00189 and
                // 32 / 16383 about 0.0019532. Both formulas give about 0.03125 at the threshold,
                // so the curve has no jump there.
                curve[i] = float(x < 0.001953 ? 16.0 * x : std::pow(x, 1.0 / 1.8));
            }
            return curve;
        }(),
    };
    return curves[proPhoto ? 1 : 0];
}

} // namespace

// The connection types carry the threading rules. Queued slots run on the thread the worker lives
// in, whoever emits. The blocking one makes the emitter of destruct wait until shutdown has
// returned, so destruct must not be emitted from the worker's own thread, where it would wait for
// itself.
RenderEngineWorker::RenderEngineWorker()
{
    connect(this, &RenderEngineWorker::render, this, &RenderEngineWorker::renderNextRequest, Qt::QueuedConnection);
    connect(this, &RenderEngineWorker::initialize, this, &RenderEngineWorker::initializeRendering,
            Qt::QueuedConnection);
    connect(this, &RenderEngineWorker::destruct, this, &RenderEngineWorker::shutdown, Qt::BlockingQueuedConnection);
    // Runs inside the emit, and is connected before the releasing slot because Qt calls slots in
    // the order of their connection. The flag is thus false before the release is even posted. The
    // other way round, a quick release could set it to true first and this would wipe that out,
    // leaving a waiting caller without its answer.
    connect(
        this, &RenderEngineWorker::freeGpuMemory, this, [this] { m_gpuMemoryFreed.store(false); },
        Qt::DirectConnection);
    connect(this, &RenderEngineWorker::freeGpuMemory, this, &RenderEngineWorker::releaseGpuMemory,
            Qt::QueuedConnection);
}

RenderEngineWorker::~RenderEngineWorker()
{
    // Normally shutdown has run on the render thread; this only covers a thread that never started.
    delete m_texturePool;
    // Shutdown sets these pointers to null after deleting, so the deletes here do nothing once it
    // has run.
    delete m_compositor;
    delete m_outputCompositor;
    delete m_layerRenderer;
    delete m_maskRenderer;
}

// Stores the two pointers without taking ownership: nothing here deletes them. Until both are set,
// initialization gives up and render events return without touching the queue.
void RenderEngineWorker::setContext(QOpenGLContext *context, QOffscreenSurface *surface)
{
    m_glContext = context;
    m_surface = surface;
}

// Adds a request and posts one render event for it. A screen request goes to the front and
// replaces the screen requests still waiting, while exports and prints keep their order: a queue
// of S1, E1, E2 becomes S2, E1, E2 when S2 arrives. The event of a replaced request is left over
// and finds the queue empty at the end, which renderNextRequest accepts.
void RenderEngineWorker::queueRequest(const RenderRequest &request)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (auto it = request.kept.places.constBegin(); it != request.kept.places.constEnd(); ++it)
        m_keptOutputTextures.insert(it.key(), it.value());
    // Removed after the insertions, so an id listed both as placed and as gone ends up gone.
    for (const QUuid &id : request.kept.gone)
        m_keptOutputTextures.remove(id);
    RenderRequest queued = request;
    // The changes are already part of m_keptOutputTextures. They are applied on arrival, so they
    // count even if this request is replaced before it renders, and the queued copy need not carry
    // them.
    queued.kept = KeptTextureChanges();
    if (queued.kind == RenderRequest::Screen) {
        QList<RenderRequest> queue{queued};
        for (const RenderRequest &waiting : qAsConst(m_queue)) {
            if (waiting.kind != RenderRequest::Screen)
                queue.append(waiting);
        }
        m_queue = queue;
    } else {
        m_queue.append(queued);
    }
    emit render();
}

QList<RenderRequest> RenderEngineWorker::queuedRequests() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue;
}

// Copies the queue and the kept places under one lock, so the two belong to the same moment. Two
// separate calls could see a request arrive in between.
QList<RenderRequest> RenderEngineWorker::queuedRequests(QHash<QUuid, int> *kept) const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    *kept = m_keptOutputTextures;
    return m_queue;
}

void RenderEngineWorker::setStopping(bool stopping)
{
    // The exchange tells which call really ended the stop. Just the change from true to false
    // posts events; resuming while not stopped posts none.
    const bool wasStopping = m_stopping.exchange(stopping);
    if (!wasStopping || stopping)
        return;
    // Events that came while rendering was stopped left their requests waiting: one event for
    // each waiting request gets them rendered in order.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (int i = 0; i < m_queue.size(); ++i)
        emit render();
}

void RenderEngineWorker::resetPreviousRequest()
{
    {
        // Taken with the next request: a render under way still compares with the request before.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_previousRequestReset = true;
    }
    // Called after the block above has given up the queue lock, because setStopping takes the same
    // lock itself and a std::mutex must not be locked twice by one thread.
    setStopping(false);
}

// Other threads read the pointer while the render thread may store or clear it, hence the atomic
// load. The returned share keeps the context alive for as long as the caller holds it, even if
// shutdown clears the member meanwhile.
std::shared_ptr<RenderContext> RenderEngineWorker::renderContext() const
{
    return std::atomic_load(&m_renderContext);
}

// The smallest of three limits in bytes: the usable part of the device memory, the largest single
// allocation, and the largest image at 16 bytes a pixel. For a device with images up to 16384 x
// 16384 the last one is 4 GiB. The factors are widened to 64 bits before multiplying, since that
// product does not fit an int, and negative sides count as 0.
quint64 RenderEngineWorker::memoryBudget(const CLContext &cl, quint64 screenMemory)
{
    const QSize image = cl.maxImage2DSize();
    const quint64 quarter = CanvasLimit::usableQuarter(quint64(cl.globalMemorySize()), screenMemory);
    return qMin(qMin(quarter, quint64(cl.maxAllocationSize())),
                quint64(qMax(0, image.width())) * quint64(qMax(0, image.height())) * 16);
}

// Returns the reason why an image of this size does not fit, or an empty string if there is none.
// Without a render context there is nothing to measure against, so the answer is empty too.
QString RenderEngineWorker::checkVideoMemory(QSize size) const
{
    const std::shared_ptr<RenderContext> context = renderContext();
    if (!context)
        return QString();
    return CanvasLimit(context->clContext()->limits(), m_screenMemory.load()).shortfall(size);
}

// Creates what is still missing, so a second call keeps the objects already there. The OpenGL
// context must be current first, since the render context is built on it. If that fails, the
// members stay null and renderNextRequest answers output requests with an error.
void RenderEngineWorker::initializeRendering()
{
    if (!m_glContext || !m_surface || !m_glContext->makeCurrent(m_surface)) {
        LOG_DEBUG("render") << QStringLiteral("Could not make current");
        // No device: no limit, and nothing waits for one.
        DeviceLimits::forgetDevice();
        return;
    }
    if (!m_renderContext) {
        std::atomic_store(&m_renderContext, std::make_shared<RenderContext>(m_glContext));
        // Connected directly, so the name is noted on whichever thread reports the failed program;
        // that is why the list has its own mutex. The lambda holds its own copy of the list's
        // pointer and does not reach through the worker.
        connect(
            m_renderContext->programManager(), &CLProgramManager::error, this,
            [failed = m_failedPrograms](const QString &programName) {
                std::lock_guard<std::mutex> lock(failed->mutex);
                failed->names.append(programName);
            },
            Qt::DirectConnection);
        // Held until startBackgroundBuilds lets them go.
        m_renderContext->programManager()->holdCacheFiles(true);
        // What imports, canvases made from a picture and the canvas questions take is this device's.
        const CLContext *cl = m_renderContext->clContext();
        // A device in an error state is described by default limits instead of the ones it
        // reports.
        DeviceLimits::setDevice(cl->hasError() ? DeviceLimits() : cl->limits());
    }
    if (!m_compositor)
        m_compositor = new Compositor(m_renderContext);
    if (!m_outputCompositor)
        m_outputCompositor = new Compositor(m_renderContext);
    if (!m_layerRenderer)
        m_layerRenderer = new LayerRenderer(m_renderContext);
    if (!m_maskRenderer)
        m_maskRenderer = new MaskRenderer(m_renderContext);
    if (!m_texturePool)
        m_texturePool = new RenderResultTexturePool(m_glContext);
    // The plug-ins' programs and the cache files of the programs compiled here are for later renders
    // and later starts: they are built a moment after the renders already asked for are done, whose
    // results still have to reach the screen, since their builds would take processor time from the
    // first picture.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QTimer::singleShot(renderEngineWorkerBackgroundBuildDelayMs, this, &RenderEngineWorker::startBackgroundBuilds);
        },
        Qt::QueuedConnection);
}

// Runs from a timer, so shutdown may have dropped the render context in the meantime; then there
// is nothing left to build for.
void RenderEngineWorker::startBackgroundBuilds()
{
    if (!m_renderContext)
        return;
    m_renderContext->programManager()->holdCacheFiles(false);
    EffectFactory::instance().setupPlugins(m_renderContext);
}

// The lock is the one under which the error handler appends, as programs may fail on another
// thread while a result is being filled.
void RenderEngineWorker::takeFailedPrograms(const RenderResultPtr &result)
{
    std::lock_guard<std::mutex> lock(m_failedPrograms->mutex);
    result->addProgramFailures(m_failedPrograms->names);
}

// Collects what has been reported since the last take: errors from the context, warnings from the
// memory manager. Errors that belong to a layer were already taken by addLayerMessages, so what is
// left here has no layer to name.
void RenderEngineWorker::addContextMessages(const RenderResultPtr &result)
{
    const QStringList texts = m_renderContext->clContext()->takeMessages();
    for (const QString &text : texts)
        result->addMessage(RenderMessage(RenderMessage::Error, text));
    const QStringList warnings = m_renderContext->memoryManager()->takeWarnings();
    for (const QString &text : warnings)
        result->addMessage(RenderMessage(RenderMessage::Warning, text));
}

void RenderEngineWorker::addLayerMessages(const RenderResultPtr &result, const RenderTreeLayer &layer)
{
    // What went wrong while the layer was drawn is told with the layer's name, so the user knows
    // where to look.
    const QStringList texts = m_renderContext->clContext()->takeMessages();
    for (const QString &text : texts)
        result->addMessage(RenderMessage(RenderMessage::Error, QStringLiteral("Layer \"%1\": %2").arg(layer.name, text)));
}

// Copies into the result what its receiver needs to match it to the request and to read its
// colours. The size is that of the requested rectangle; pixels, messages and timing are added
// later by the render.
RenderResultPtr RenderEngineWorker::newResult(const RenderRequest &request)
{
    auto result = std::make_shared<RenderResult>();
    result->setKind(request.kind);
    result->setRequestId(request.id);
    result->setTree(request.tree);
    result->setWorkingProfile(request.tree.workingProfile);
    result->setRenderingIntent(request.tree.renderingIntent);
    result->setWidth(request.settings.rect.width());
    result->setHeight(request.settings.rect.height());
    return result;
}

// Gives an export or print that will not be rendered an error result, so its sender does not wait
// for good. Screen requests are dropped without a word.
void RenderEngineWorker::answerUnrendered(const RenderRequest &request, const QString &text)
{
    if (request.kind == RenderRequest::Screen)
        return;
    const RenderResultPtr result = newResult(request);
    result->addMessage(RenderMessage(RenderMessage::Error, text));
    emit renderFinished(result);
}

// Handles at most one request for each render event, in stages that may end it early: take it from
// the queue, check worker and device, skip an unchanged screen picture, check the memory, then
// render. The queue lock is held just for taking the request, so others can queue more while this
// one renders; the render lock stays held to the end.
void RenderEngineWorker::renderNextRequest()
{
    if (!m_glContext || !m_surface)
        return;
    std::lock_guard<std::mutex> renderLock(m_renderMutex);
    {
        std::unique_lock<std::mutex> queueLock(m_queueMutex);
        // Normal for the event of a screen request that a newer one replaced.
        if (m_queue.isEmpty())
            return;
        if (m_stopping.load()) {
            // Screen requests wait for rendering to resume; an export or print is answered now,
            // since whoever asked for it waits for an answer.
            if (m_queue.first().kind == RenderRequest::Screen)
                return;
            const RenderRequest refused = m_queue.takeFirst();
            // Unlocked before answering, because the answer is emitted as a signal: a directly
            // connected receiver that queues its next request would otherwise wait for a lock this
            // thread holds.
            queueLock.unlock();
            answerUnrendered(refused, QStringLiteral("Rendering was stopped before this request was rendered."));
            return;
        }
        // From here on compositor() chooses by the kind of this request, so it has to be set
        // before anything is drawn.
        m_currentRequest = m_queue.takeFirst();
        if (m_previousRequestReset) {
            m_previousRequestReset = false;
            // An empty previous request makes the next comparison report the whole tree as
            // changed, so nothing is skipped.
            m_previousRequest = RenderRequest();
        }
    }

    if (!m_renderContext || !m_compositor || !m_outputCompositor || !m_layerRenderer || !m_maskRenderer) {
        LOG_DEBUG("render") << QStringLiteral("RenderEngineWorker has not been initialized");
        answerUnrendered(m_currentRequest, QStringLiteral("RenderEngineWorker has not been initialized"));
        return;
    }

    const RenderTree &tree = m_currentRequest.tree;
    const RenderResultPtr result = newResult(m_currentRequest);

    CLContext *cl = m_renderContext->clContext();
    // A broken device is reported as a warning in a finished result, for screen requests too, and
    // nothing is drawn.
    if (cl->hasError()) {
        result->addMessage(RenderMessage(RenderMessage::Warning, cl->errorText()));
        takeFailedPrograms(result);
        emit renderFinished(result);
        return;
    }

    const bool screen = m_currentRequest.kind == RenderRequest::Screen;
    // Export and print renders compare with an empty tree: they always render, and are never
    // skipped, so whoever waits for them gets an answer.
    const QList<RenderTreeChange> changes = tree.diff(screen ? m_previousRequest.tree : RenderTree());
    // The settings count as well: the same tree at another scale or with the histogram switched on
    // has to be rendered.
    if (screen && changes.isEmpty() && m_currentRequest.settings == m_previousRequest.settings) {
        LOG_DEBUG("render") << QStringLiteral("Skipping rendering, tree has not changed");
        emit renderSkipped(m_currentRequest.id);
        return;
    }

    // Both sizes are checked before anything is allocated, as the fitted output may be larger than
    // the canvas. If both are too large, the message is the canvas's.
    const QString canvasMemory = checkVideoMemory(tree.canvasSize);
    const QString outputMemory = checkVideoMemory(m_currentRequest.settings.outputSize);
    if (!canvasMemory.isEmpty() || !outputMemory.isEmpty()) {
        result->addMessage(
            RenderMessage(RenderMessage::Warning, !canvasMemory.isEmpty() ? canvasMemory : outputMemory));
        takeFailedPrograms(result);
        emit renderFinished(result);
        return;
    }

    if (!screen)
        releaseScreenScratch();
    QList<QUuid> releasedTextures;
    const bool rendered = renderCurrentRequest(result, changes, &releasedTextures);
    if (!screen) {
        // The output compositor's images are used for this one request, so their memory goes back
        // at once, also after a render that failed or was stopped.
        m_outputCompositor->freeImages();
        releaseOutputTextures(tree);
    }
    if (!rendered)
        return;

    emit renderFinished(result);
    // Updated after a completed screen render and not after a stopped or failed one. The next
    // comparison then still starts from the last picture that was delivered and includes the
    // changes that did not make it to the screen.
    if (screen)
        m_previousRequest = m_currentRequest;
    // Comes last: the pixels of removed or changed layers go once the picture without them is out.
    // For output renders the list stays empty, and releaseOutputTextures decides instead.
    if (!releasedTextures.isEmpty())
        m_renderContext->memoryManager()->release(releasedTextures);
}

// Draws the current request and fills the result, but leaves emitting a good one to the caller.
// When it returns false the request has been dealt with: a failure was emitted here with its
// messages, and a stopped render was answered if it was an output one. The caller must not emit
// the result again then.
bool RenderEngineWorker::renderCurrentRequest(const RenderResultPtr &result, const QList<RenderTreeChange> &changes,
                                              QList<QUuid> *releasedTextures)
{
    const RenderTree &tree = m_currentRequest.tree;
    const bool screen = m_currentRequest.kind == RenderRequest::Screen;
    // Starting values for a render in which no layer changed, such as one with new settings only:
    // restart at the top layer, with INT_MAX meaning that no effect step is affected. Each change
    // can just lower them.
    int lowestLayer = tree.layers().size() - 1;
    int lowestStep = INT_MAX;
    bool effectCacheAllowed = true;
    if (screen)
        findRestartPoints(changes, *releasedTextures, lowestLayer, lowestStep, m_currentRequest, effectCacheAllowed);

    // Export and print trees may differ from what the screen shows (a batch job shows other items), so
    // they neither use nor store cached images; the screen's effect cache stays as it is.
    if (screen && lowestLayer <= m_compositeCacheLayer)
        m_compositeCacheLayer = -1;
    // The cached image contains the effects up to and including its step, so a change at that step
    // or an earlier one makes it useless. With the cache after step 1, a change at step 2 keeps it
    // and a change at step 1 drops it. The value -1 matches no step.
    if (screen && (lowestStep <= m_effectCacheStep || !effectCacheAllowed))
        m_effectCacheStep = -1;

    emit renderStarted(m_currentRequest.id, m_currentRequest.kind);
    QElapsedTimer timer;
    timer.start();

    compositor()->begin(tree.canvasSize, tree.background(), m_currentRequest.settings);

    bool failed = false;
    // INT_MIN equals no layer index, so an output render neither reads nor writes the effect
    // cache.
    if (!renderLayers(result, screen ? lowestLayer : INT_MIN, lowestStep, releasedTextures, &failed)) {
        if (failed) {
            emit renderFinished(result);
        } else {
            LOG_DEBUG("render") << QStringLiteral("Render stopped");
            answerUnrendered(m_currentRequest,
                             QStringLiteral("Rendering was stopped before this request was rendered."));
        }
        return false;
    }

    CLImage *image = compositor()->finish();
    if (m_currentRequest.settings.histogram)
        computeHistogram(image, result);

    if (screen) {
        // The screen gets its picture as an OpenGL texture, without the pixels passing through
        // main memory. A missing texture or one with id 0 ends the render with an error result.
        const std::shared_ptr<RenderResultTexture> texture = copyToResultTexture(image);
        if (!texture || texture->textureId() == 0) {
            result->addMessage(RenderMessage(RenderMessage::Error, QStringLiteral("Failed to copy result to a texture.")));
            emit renderFinished(result);
            return false;
        }
        result->setTexture(texture);
    }

    const int sizeMode = m_currentRequest.settings.outputSizeMode;
    // Screen pictures are left at their size here; fitting to an output size is for exports and
    // prints in these two modes.
    const bool fitted = !screen && (sizeMode == RenderEngineWorkerFitLetterbox || sizeMode == RenderEngineWorkerFilledCrop);
    if (fitted)
        image = fitToOutputSize(image, m_currentRequest);
    if (!screen) {
        const int pixels = m_currentRequest.settings.outputPixels;
        // The two forms are separate flags, so one render can deliver both bitmaps. Both come
        // after the fit and therefore show the fitted picture.
        if (pixels & RenderSettings::WithTransparency)
            result->setBitmap(image->readBack(), RenderSettings::WithTransparency);
        if (pixels & RenderSettings::FlattenedOverWhite) {
            // White as a white canvas background is in the working space.
            const QColor white =
                ColorManagement::convertColor(QColor(Qt::white), tree.workingProfile, tree.renderingIntent);
            // Takes no image, so it works on what the compositor holds; that is why it runs before
            // the compositor's images are freed by the caller.
            CLImage *flattened = compositor()->flattenOver(white, tree.workingProfile);
            result->setBitmap(flattened ? flattened->readBack() : nullptr, RenderSettings::FlattenedOverWhite);
        }
    }
    if (fitted)
        m_renderContext->memoryManager()->release(m_fitCopyId);

    // Three separate owners of device memory are added up. The fit copy has been released by now
    // and is not part of the sum.
    result->setGpuMemoryUsage(qint64(m_renderContext->textureRegistry()->memoryUsage()) +
                              m_renderContext->memoryManager()->totalSize() + m_texturePool->memoryUsage());
    takeFailedPrograms(result);
    addContextMessages(result);
    RenderTiming timing;
    timing.type = 0;
    timing.nanoseconds = timer.nsecsElapsed();
    timing.name = QStringLiteral("Render engine worker CPU time");
    result->setTiming(timing);
    return true;
}

// Draws the layers from index 0, the bottom one, upwards. A false return has two meanings told
// apart by failed: left false, rendering was stopped; set to true, a layer could not be drawn and
// the result already says which.
bool RenderEngineWorker::renderLayers(const RenderResultPtr &result, int lowestLayer, int lowestStep,
                                      QList<QUuid> *releasedTextures, bool *failed)
{
    const RenderTree &tree = m_currentRequest.tree;
    const bool screen = m_currentRequest.kind == RenderRequest::Screen;
    const QList<RenderTreeLayer> layers = tree.layers();
    CLContext *cl = m_renderContext->clContext();
    CLMemoryManager *cache = m_renderContext->memoryManager();
    const bool largeDevice = quint64(cl->globalMemorySize()) >= renderEngineWorkerLargeDevice;

    for (int i = 0; i < layers.size(); ++i) {
        if (m_stopping.load())
            return false;
        const RenderTreeLayer &layer = layers.at(i);
        // A texture id marked for release may still be in use, for instance by another layer with
        // the same picture. Whatever the current tree still shows is taken off the list, also for
        // layers that are hidden or come from the cache.
        if (layer.type == RenderEngineWorkerImageLayer || layer.type == RenderEngineWorkerTextLayer)
            releasedTextures->removeAll(layer.textureId);

        const int cacheLayer = screen ? m_compositeCacheLayer : -1;
        // A composite stored at another render size, say before zooming, cannot be put back, so
        // the layers it stood for are drawn again.
        const bool compositeCacheFits = m_compositeCache && m_compositeCache->size() == compositor()->renderSize();
        const bool skipped = layer.hidden || layer.opacity <= 0.0f ||
                             (layer.type == RenderEngineWorkerTextLayer && layer.textImage.isNull()) ||
                             layer.width < 1.0f || layer.height < 1.0f || layer.scaleX == 0.0f || layer.scaleY == 0.0f;
        // The cached composite stands for the layers up to its own, drawn or not.
        if (i <= cacheLayer && compositeCacheFits) {
            // Layers below the cached one are passed over entirely; one restore at the cache's own
            // layer brings them all in.
            if (i == cacheLayer)
                compositor()->restore(*m_compositeCache);
        } else if (!skipped && !drawLayer(result, layer, i, lowestLayer, lowestStep, largeDevice, failed)) {
            return false;
        }
        // Also after a layer that draws nothing, the composite so far is where the next render
        // can start from.
        if (screen && i == lowestLayer - 1 && m_compositeCacheLayer != i) {
            // Stores the picture just below the lowest changed layer. With five layers and an edit
            // to layer 3, the composite is stored after layer 2. While the user goes on editing
            // layer 3, later renders restore it and draw just layers 3 and 4. An edit to layer 1
            // drops it, and a new one is stored after layer 0. Testing for a screen request first
            // also keeps INT_MIN - 1 from being computed.
            m_compositeCache = cache->image(m_compositeCacheId, compositor()->renderSize());
            m_compositeCache->copyFrom(*compositor()->currentImage());
            m_compositeCacheLayer = i;
        }
    }
    return true;
}

// Takes one layer through the stages in fixed order: its own pixels, its effects, its masks, its
// place on the canvas, the composite. Each stage works on the image the layer renderer holds, so
// the order cannot be changed. It returns false if the layer could not be drawn, with failed set,
// or if rendering was stopped between effects.
bool RenderEngineWorker::drawLayer(const RenderResultPtr &result, const RenderTreeLayer &layer, int i, int lowestLayer,
                                   int lowestStep, bool largeDevice, bool *failed)
{
    const RenderTree &tree = m_currentRequest.tree;
    const bool screen = m_currentRequest.kind == RenderRequest::Screen;
    CLContext *cl = m_renderContext->clContext();
    CLMemoryManager *cache = m_renderContext->memoryManager();
    // Only adjustment layers and effects read the composite so far; asking for it otherwise would
    // fill the background that the first composite takes as a colour.
    const bool readsBackdrop = layer.type == RenderEngineWorkerAdjustmentLayer ||
                               (layer.effectsDisplayMode == 0 && !layer.effects.isEmpty());
    CLImage *backdrop = readsBackdrop ? compositor()->currentImage() : nullptr;
    if (!m_layerRenderer->renderLayer(layer, tree.workingProfile, tree.renderingIntent, backdrop,
                                      compositor()->scale(), tree.canvasSize, shownArea(layer))) {
        result->addMessage(
            RenderMessage(RenderMessage::Error, QStringLiteral("Failed to paint layer \"%1\"").arg(layer.name)));
        // Adds what the device reported as the cause, since the result is emitted without reaching
        // the usual collection of messages.
        addContextMessages(result);
        *failed = true;
        return false;
    }

    if (layer.type == RenderEngineWorkerImageLayer && layer.imageAsset) {
        // A file that is missing or unreadable is drawn as its placeholder: the render goes on, and
        // whoever takes its picture learns what stands in.
        const Project::AssetPixelLayout layout = cache->uploadedLayout(layer.textureId);
        if (!layout.supported && layout.width > 0)
            result->addPlaceholder({layer.imageAsset->fileName(), layer.name, layout.missing});
    }

    const int count = layer.effects.size();
    if (layer.effectsDisplayMode == 0 && count > 0) {
        // Event of the barrier after the previous effect. Waiting for it before the next effect is
        // started keeps the effects from piling up on the device, so a stop request takes hold
        // after about one effect.
        cl_event pending = nullptr;
        for (int n = 0; n < count; ++n) {
            if (m_stopping.load()) {
                // Returning without this would leak the event.
                renderEngineWorkerWaitAndRelease(&pending);
                return false;
            }
            // Effects run from the end of the list to its start, so step n and list position p
            // count in opposite directions. With three effects, step 0 is position 2 and step 2 is
            // position 0. The cache and lowestStep count in steps, while the layer renderer's
            // questions take positions.
            const int p = count - 1 - n;
            const RenderTreeEffect &effect = layer.effects.at(p);
            if (effect.bypassed)
                continue;
            // The image after earlier effects only stands for them when nothing below this
            // layer changed: effects may read the backdrop.
            if (m_effectCache && i == m_effectCacheLayer && i == lowestLayer &&
                m_effectCache->size() == m_layerRenderer->image()->size() &&
                m_effectCacheHeld == m_layerRenderer->heldArea(0) &&
                m_currentRequest.settings.scale == m_previousRequest.settings.scale) {
                // With the cache after step 1 of three effects, step 0 is passed over here, step 1
                // copies the cached image in, and just step 2 is computed.
                if (n < m_effectCacheStep)
                    continue;
                if (n == m_effectCacheStep) {
                    m_layerRenderer->image()->copyFrom(*m_effectCache);
                    continue;
                }
            }
            bool stop = false;
            CLBuffer *mask = nullptr;
            if (!effect.masks.isEmpty()) {
                QSizeF ratioA = m_layerRenderer->baseRatio();
                QSizeF ratioB = m_layerRenderer->sizeRatio(p);
                // The mask is made from the layer's image as it is before this effect. Position p
                // + 1 is the effect that ran just before, or one past the end of the list for the
                // first one.
                mask = m_maskRenderer->render(m_layerRenderer->baseSize(), m_layerRenderer->paddedSize(p),
                                              effect.masks, m_layerRenderer->image(),
                                              m_layerRenderer->layerOffset(p), m_layerRenderer->nextOffset(p),
                                              m_layerRenderer->scale(), &ratioA, &ratioB, tree.workingProfile,
                                              m_layerRenderer->heldArea(p), m_layerRenderer->heldArea(p + 1).topLeft());
            }
            renderEngineWorkerWaitAndRelease(&pending);
            m_layerRenderer->renderEffect(p, backdrop, mask, result, m_currentRequest, &stop);
            // Leaves out the remaining effects, but the layer is still masked and composited with
            // what it has.
            if (stop)
                break;
            if (screen && ((largeDevice && n == lowestStep - 1) || (lowestStep == INT_MAX && n == count - 1)) &&
                i == lowestLayer && n != m_effectCacheStep) {
                // Two moments are worth storing. On a large device it is the step before the
                // lowest changed one: if step 2 changed, the image after step 1 lets the next edit
                // of that effect start there. If no effect changed, it is the image after the last
                // step, which spares all the layer's effects next time.
                m_effectCache = cache->image(m_effectCacheId, m_layerRenderer->image()->size());
                m_effectCache->copyFrom(*m_layerRenderer->image());
                m_effectCacheStep = n;
                m_effectCacheLayer = i;
                // Kept with the image because a layer may be held just in part: after scrolling,
                // an image of the same size can show another area and must not be taken from the
                // cache.
                m_effectCacheHeld = m_layerRenderer->heldArea(0);
            }
            // Its event completes when the commands queued before it have finished, the cache copy
            // among them.
            clEnqueueBarrierWithWaitList(cl->commandQueue(), 0, nullptr, &pending);
        }
        renderEngineWorkerWaitAndRelease(&pending);
    }

    CLBuffer *keptMask = nullptr;
    if (!layer.masks.isEmpty()) {
        QSizeF ratio = m_layerRenderer->fullRatio();
        QSizeF ratioB = ratio;
        const QRect held = m_layerRenderer->heldArea(0);
        CLBuffer *mask = m_maskRenderer->render(m_layerRenderer->baseSize(), m_layerRenderer->fullSize(),
                                                layer.masks, m_layerRenderer->image(),
                                                m_layerRenderer->fullOffset(), m_layerRenderer->fullOffset(),
                                                m_layerRenderer->scale(), &ratio, &ratioB, tree.workingProfile, held,
                                                held.topLeft());
        // For an adjustment layer in blend mode 0 the mask is handed on to the composite. For
        // other layers it is applied to the layer's own image here, and the composite gets no
        // mask.
        if (layer.type == RenderEngineWorkerAdjustmentLayer && layer.blendMode == 0)
            keptMask = mask;
        else
            m_layerRenderer->applyMask(mask, m_layerRenderer->fullSize());
    }

    // The layer image is larger than the layer where effects pad it: move the layer so that
    // its own pixels stay where they were.
    const QSize full = m_layerRenderer->fullSize();
    const float s = m_layerRenderer->scale();
    const QPoint offset = m_layerRenderer->fullOffset();
    const float cw = std::ceil(s * layer.width);
    const float ch = std::ceil(s * layer.height);
    // The anchor runs from -1 to 1 and is turned into a share from 0 to 1 of the added width; the
    // offset is where the layer's own pixels begin. A layer 100 wide, padded to 120 with offset
    // 10: a centred anchor gives 0.5 * 20 - 10 = 0, no move; anchor -1 gives 0 - 10, so the image
    // starts 10 further left. Padding on the right alone, offset 0, moves a centred layer by 10.
    const double dx = (double(layer.anchorX * 0.5f + 0.5f) * (full.width() - double(cw)) - offset.x()) *
                      double(layer.scaleX);
    const double dy = (double(layer.anchorY * 0.5f + 0.5f) * (full.height() - double(ch)) - offset.y()) *
                      double(layer.scaleY);
    // The shift was worked out along the layer's own axes, so it is turned with the layer before
    // being added to its position.
    const QPointF moved = QTransform().rotate(-double(layer.rotation)).map(QPointF(dx, dy));
    RenderTreeLayer placed = layer;
    // Back from render pixels to canvas units, in which the tree gives sizes and positions; the
    // shift is divided by the scale below for the same reason.
    placed.width = float(full.width()) / s;
    placed.height = float(full.height()) / s;
    placed.x = float(double(layer.x) + moved.x() / double(s));
    placed.y = float(double(layer.y) + moved.y() / double(s));
    QSizeF ratio = m_layerRenderer->fullRatio();
    const QRect box = m_layerRenderer->canvasBox();
    // With a box, the values worked out above are replaced altogether: scale, rotation and flips
    // are already in the pixels and would be applied twice if they were kept.
    if (!box.isEmpty()) {
        // Drawn on the canvas's own grid, the box of render pixels it covers from its corner on: the
        // composite takes its pixels where they lie, as they are.
        placed.width = float(box.width()) / s;
        placed.height = float(box.height()) / s;
        placed.x = float(box.x()) / s;
        placed.y = float(box.y()) / s;
        placed.anchorX = placed.anchorY = -1.0f;
        placed.originX = placed.originY = -1.0f;
        placed.scaleX = placed.scaleY = 1.0f;
        placed.rotation = 0.0f;
        placed.flips = 0;
        ratio = QSizeF(1.0, 1.0);
    }
    compositor()->composite(placed, m_layerRenderer->image(), &ratio, result->workingProfile(), keptMask,
                            m_layerRenderer->imageOrigin());
    // Taken right after the layer, before the next one is drawn, so that errors are told under the
    // right name.
    addLayerMessages(result, layer);
    return true;
}

ShownLayerArea RenderEngineWorker::shownArea(const RenderTreeLayer &layer) const
{
    // Only a picture can be larger than the device holds.
    if (layer.type != RenderEngineWorkerImageLayer)
        return ShownLayerArea();
    // The layer's own pixels, which padding for its effects moves nowhere on the canvas.
    const float s = compositor()->scale();
    RenderTreeLayer placed = layer;
    // Rounded up to whole render pixels as drawLayer does it, so both speak of the same area. At
    // scale 0.3 a width of 101 is 30.3 pixels, drawn as 31, which is about 103.3 canvas units.
    placed.width = std::ceil(s * layer.width) / s;
    placed.height = std::ceil(s * layer.height) / s;
    return compositor()->shownArea(placed);
}

// Turns the list of changes into the lowest layer and lowest effect step that have to be drawn
// again, and collects the textures that the previous tree used and the new one may not. Both
// numbers are minimums over the changes, so one change near the bottom decides for the rest.
void RenderEngineWorker::findRestartPoints(const QList<RenderTreeChange> &changes, QList<QUuid> &releasedTextures,
                                           int &lowestLayer, int &lowestStep, const RenderRequest &request,
                                           bool &effectCacheAllowed) const
{
    const QList<RenderTreeLayer> previousLayers = m_previousRequest.tree.layers();
    const QList<RenderTreeLayer> currentLayers = request.tree.layers();
    // Releases concern the old pixels, so they are looked up in the previous tree. An index
    // outside it gives a null id.
    const auto previousTexture = [&previousLayers](int index) {
        return index >= 0 && index < previousLayers.size() ? previousLayers.at(index).textureId : QUuid();
    };
    // Effect changes name their layer by id, and its index is looked up in the new tree, in which
    // the layers are about to be drawn.
    const auto layerPosition = [&currentLayers](const QUuid &id) {
        for (int i = 0; i < currentLayers.size(); ++i) {
            if (currentLayers.at(i).id == id)
                return i;
        }
        return -1;
    };

    for (const RenderTreeChange &change : changes) {
        int layerIndex = change.index;
        switch (change.kind) {
        case RenderTreeChange::CanvasChanged:
        case RenderTreeChange::LayerAdded:
        case RenderTreeChange::LayerVisibilityChanged:
        case RenderTreeChange::LayerMoved:
        case RenderTreeChange::LayerGeometryChanged:
            lowestStep = 0;
            break;
        case RenderTreeChange::LayerRemoved:
            // A removed layer has no index in the new tree; index2 is its place in the previous
            // one. Removing the top layer of four gives 3, but lowestLayer already starts at 2,
            // the new top, and stays there.
            layerIndex = change.index2;
            releasedTextures.append(previousTexture(change.index2));
            lowestStep = 0;
            break;
        case RenderTreeChange::ImageContentChanged:
        case RenderTreeChange::TextContentChanged:
            releasedTextures.append(previousTexture(change.index));
            lowestStep = 0;
            break;
        case RenderTreeChange::LayerEffectsDisplayChanged:
            lowestStep = 0;
            effectCacheAllowed = false;
            break;
        case RenderTreeChange::EffectAdded:
        case RenderTreeChange::EffectMoved:
        case RenderTreeChange::EffectChanged:
        case RenderTreeChange::EffectMasksChanged:
        case RenderTreeChange::EffectRemoved: {
            layerIndex = layerPosition(change.layerId);
            // The count is that of the new list, after the change.
            const int count = layerIndex >= 0 ? currentLayers.at(layerIndex).effects.size() : 0;
            const int position = change.kind == RenderTreeChange::EffectRemoved ? change.index2 : change.index;
            // An effect beyond the list's end (removed) restarts the layer's effects at once.
            lowestStep = qMin(lowestStep, qMax(0, count - position - 1));
            if (layerIndex < 0)
                layerIndex = -1;
            break;
        }
        default:
            break;
        }
        // A layer that was not found gives -1 here, which is below every index: the composite
        // cache is dropped and the whole tree is drawn.
        lowestLayer = qMin(lowestLayer, layerIndex);
    }
}

// Copies the finished picture on the device into a texture from the pool. OpenCL has to acquire
// the texture before writing and give it back afterwards, and OpenGL must not use it in between.
std::shared_ptr<RenderResultTexture> RenderEngineWorker::copyToResultTexture(CLImage *image)
{
    const QSize size = image->size();
    std::shared_ptr<RenderResultTexture> texture = m_texturePool->acquire(size);
    if (!texture || texture->textureId() == 0) {
        LOG_CRITICAL_ALWAYS("render") << QStringLiteral("Could not acquire a render result texture to share with OpenGL.");
        return texture;
    }
    CLContext *cl = m_renderContext->clContext();
    // The copy overwrites the whole texture: its old content is not needed on the device.
    cl_mem shared = cl->acquireGLTexture(texture->textureId(), false);
    if (!shared) {
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("OpenCL could not acquire GL texture.");
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("Result texture pool (") << m_texturePool->count()
                                             << QStringLiteral("):") << m_texturePool->describe();
        const double megabytes = double(m_renderContext->textureRegistry()->memoryUsage() +
                                        m_renderContext->memoryManager()->totalSize() + m_texturePool->memoryUsage()) /
                                 (1024.0 * 1024.0);
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("Memory usage right now:") << float(megabytes)
                                             << QStringLiteral("MB");
        return texture;
    }
    const size_t origin[3] = {0, 0, 0};
    // An OpenCL region for a two-dimensional image needs a depth of 1; with 0 the copy would be
    // refused.
    const size_t region[3] = {size_t(size.width()), size_t(size.height()), 1};
    cl_event event = nullptr;
    cl_int status = clEnqueueCopyImage(cl->commandQueue(), image->image(0), shared, origin, origin, region, 0,
                                       nullptr, &event);
    if (status == CL_SUCCESS) {
        renderEngineWorkerWaitAndRelease(&event);
        // The copy has to be complete before the texture goes back to OpenGL.
        clFinish(cl->commandQueue());
    } else {
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("Could not copy back to OpenGL from OpenCL: ") +
                                                    CLContext::errorString(status);
    }
    // Given back after a failed copy too, otherwise OpenCL would keep hold of a texture the pool
    // hands out again.
    cl->releaseGLObject(shared);
    if (status == CL_SUCCESS)
        m_glContext->functions()->glFinish();
    return texture;
}

// Composites the finished picture once more, as a single image layer on a canvas of the output
// size. The background fills what the scaled picture leaves free. The returned image belongs to
// the compositor; the copy lives under m_fitCopyId until the caller releases it.
CLImage *RenderEngineWorker::fitToOutputSize(CLImage *image, const RenderRequest &request)
{
    // The compositor's images are about to be replaced, the composite among them.
    CLImage *copy = m_renderContext->memoryManager()->image(m_fitCopyId, image->size());
    copy->copyFrom(*image);
    const QSize out = request.settings.outputSize;
    compositor()->begin(out, request.tree.background(), request.settings);

    const float s = Project::Export::BatchOutput::canvasScale(request.settings.outputSizeMode, copy->size(), out);
    RenderTreeLayer record;
    record.type = RenderEngineWorkerImageLayer;
    record.width = float(copy->size().width());
    // The copy is one canvas unit per pixel here, so its pixel size is its layer size and the
    // scale alone does the fitting.
    record.height = float(copy->size().height());
    record.scaleX = s;
    record.scaleY = s;
    QSizeF ratio(1.0, 1.0);
    compositor()->composite(record, copy, &ratio, request.tree.workingProfile, nullptr);
    return compositor()->finish();
}

// Output renders have a compositor of their own, so an export at another size leaves the screen
// compositor's images in place.
Compositor *RenderEngineWorker::compositor() const
{
    return m_currentRequest.kind == RenderRequest::Screen ? m_compositor : m_outputCompositor;
}

void RenderEngineWorker::keepNoOutputTextures()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_keptOutputTextures.clear();
    }
    // The caller may be on another thread, while the memory manager and the withheld set are used
    // on the render thread; so the release is posted there.
    QMetaObject::invokeMethod(this, &RenderEngineWorker::releaseWithheldTextures, Qt::QueuedConnection);
}

void RenderEngineWorker::setKeptTexturesBudget(quint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_keptBudget = bytes;
}

void RenderEngineWorker::resetKeptTexturesBudget()
{
    std::lock_guard<std::mutex> lock(m_keptMutex);
    m_keptBudget.reset();
}

// A budget set by hand wins over the one worked out from the device, which is a quarter of
// memoryBudget: 2 GiB there leaves 512 MiB for kept textures. No value means there is no working
// device to ask.
std::optional<quint64> RenderEngineWorker::keptTexturesBudget() const
{
    {
        std::lock_guard<std::mutex> lock(m_keptMutex);
        if (m_keptBudget)
            return m_keptBudget;
    }
    const std::shared_ptr<RenderContext> context = renderContext();
    if (!context || context->clContext()->hasError())
        return std::nullopt;
    return memoryBudget(*context->clContext(), m_screenMemory.load()) / 4;
}

void RenderEngineWorker::releaseOutputTextures(const RenderTree &tree)
{
    // The ids are added to those withheld after earlier output renders, so each release looks
    // again at everything still held back.
    m_withheldTextures.unite(renderEngineWorkerTextureIds(tree));
    releaseWithheldTextures();
}

// Sorts the withheld textures into those that stay and those that go. Textures the screen needs
// stay without being counted; the others are taken in the order they will be needed, for as long
// as the budget lasts. What stays remains in the withheld set and is looked at again next time.
void RenderEngineWorker::releaseWithheldTextures()
{
    if (m_withheldTextures.isEmpty() || !m_renderContext)
        return;
    // What the screen's picture or a screen render waiting shows stays whatever the budget: it is the
    // screen's. The output renders waiting come next in the order they render, then the later ones.
    QSet<QUuid> staying = renderEngineWorkerTextureIds(m_previousRequest.tree);
    QHash<QUuid, int> keptPlaces;
    const QList<RenderRequest> waiting = queuedRequests(&keptPlaces);
    for (const RenderRequest &request : waiting) {
        if (request.kind == RenderRequest::Screen)
            staying.unite(renderEngineWorkerTextureIds(request.tree));
    }
    QList<QUuid> wanted;
    QSet<QUuid> listed;
    const auto want = [&](const QUuid &id) {
        // Takes an id at its first mention, so a texture used by several waiting requests holds
        // its earliest place and is charged to the budget once.
        if (m_withheldTextures.contains(id) && !staying.contains(id) && !listed.contains(id)) {
            wanted.append(id);
            listed.insert(id);
        }
    };
    for (const RenderRequest &request : waiting) {
        if (request.kind != RenderRequest::Screen) {
            for (const QUuid &id : renderEngineWorkerTextureIds(request.tree))
                want(id);
        }
    }
    QVector<QPair<int, QUuid>> kept;
    for (auto it = keptPlaces.constBegin(); it != keptPlaces.constEnd(); ++it)
        kept.append(qMakePair(it.value(), it.key()));
    // A hash has no order of its own. The pairs sort by place first, so the texture needed soonest
    // comes first.
    std::sort(kept.begin(), kept.end());
    for (const auto &place : qAsConst(kept))
        want(place.second);

    CLMemoryManager *memory = m_renderContext->memoryManager();
    // Without a device the budget is 0, and just the screen's textures and empty ones stay.
    const quint64 budget = keptTexturesBudget().value_or(0);
    quint64 used = 0;
    for (const QUuid &id : qAsConst(wanted)) {
        const quint64 size = quint64(memory->sizeOf(id));
        // One that does not fit is decoded again for its render; a later, smaller one may still fit.
        if (used + size <= budget) {
            // With a budget of 100 and sizes 60, 50 and 30 in that order, 60 is kept, 50 would
            // make 110 and is passed over, and 30 still fits, for 90 in all.
            used += size;
            staying.insert(id);
        }
    }
    QList<QUuid> released;
    for (auto it = m_withheldTextures.begin(); it != m_withheldTextures.end();) {
        if (staying.contains(*it)) {
            ++it;
            continue;
        }
        released.append(*it);
        it = m_withheldTextures.erase(it);
    }
    memory->release(released);
}

// Makes room for an output render by giving up what the screen can work out again.
void RenderEngineWorker::releaseScreenScratch()
{
    m_compositor->freeBuffers();
    // As large as the canvas at 100 %. The next screen render after an edit composes the layers below
    // the edit once more.
    m_renderContext->memoryManager()->release(m_compositeCacheId);
    // The memory manager owned the image, so the pointer must not outlive the release; the layer
    // number goes with it.
    m_compositeCache = nullptr;
    m_compositeCacheLayer = -1;
}

// Counts on the device in two steps: a work item for each band of rows fills a set of bins of its
// own, then the sets are merged into one. Separate sets keep the items from writing to the same
// bins. If a buffer cannot be had or read, the result goes out without a histogram.
void RenderEngineWorker::computeHistogram(CLImage *image, const RenderResultPtr &result)
{
    CLProgram *program = m_renderContext->programManager()->loadProgram(QStringLiteral("kernels/RenderEngineWorker"));
    CLMemoryManager *cache = m_renderContext->memoryManager();
    const QSize size = image->size();
    if (size.isEmpty())
        return;
    // Rounded up so that a last, shorter band is counted: 1080 rows make 135 bands, 1081 make 136.
    const int bandCount = (size.height() + renderEngineWorkerHistogramBand - 1) / renderEngineWorkerHistogramBand;
    CLBuffer *rows = cache->buffer(m_histogramRowsId, size_t(bandCount) * renderEngineWorkerHistogramBins * sizeof(float));
    CLBuffer *bins = cache->buffer(m_histogramBinsId, renderEngineWorkerHistogramBins * sizeof(float));
    if (!rows->buffer() || !bins->buffer())
        return;
    const bool proPhoto = m_currentRequest.tree.workingProfile == 1;
    const std::vector<float> &curve = renderEngineWorkerEncodingCurve(proPhoto);
    // The two curves have separate ids, so a buffer found under one of them belongs to that
    // working space.
    CLBuffer *encoded = cache->dataBuffer(proPhoto ? m_histogramProPhotoCurveId : m_histogramSrgbCurveId,
                                          curve.data(), curve.size() * sizeof(float));
    if (!encoded->buffer())
        return;

    CLKernel *perRow = program->createKernel(QStringLiteral("HistogramRows"));
    perRow->setArg(0, image->image(0));
    perRow->setArg(1, rows->buffer());
    perRow->setArg(2, size);
    perRow->setArg(3, encoded->buffer());
    perRow->setArg(4, renderEngineWorkerHistogramBand);
    perRow->run(QSize(1, bandCount));
    // The merge reads what the first kernel wrote, so it must not start before that has finished.
    m_renderContext->clContext()->enqueueBarrier();

    CLKernel *merge = program->createKernel(QStringLiteral("HistogramMerge"));
    merge->setArg(0, rows->buffer());
    merge->setArg(1, bins->buffer());
    merge->setArg(2, bandCount);
    merge->run(QSize(renderEngineWorkerHistogramBins, 1));

    std::vector<float> counts(renderEngineWorkerHistogramBins, 0.0f);
    // A blocking read: the counts are complete when it returns, and it also waits for the merge.
    const cl_int status = clEnqueueReadBuffer(m_renderContext->clContext()->commandQueue(), bins->buffer(), CL_TRUE, 0,
                                              counts.size() * sizeof(float), counts.data(), 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        m_renderContext->clContext()->addMessage(QStringLiteral("RenderEngineWorker: Could not read the histogram: ") +
                                                 CLContext::errorString(status));
        return;
    }
    // Whole-number division: a width of 1920 gives 65535 / 1921 = 34 and a divisor of 33. From a
    // width of 21845 on the quotient is 2 or less, and the lower bound keeps the divisor at 1
    // instead of 0.
    const float divisor = float(qMax(2, 65535 / (size.width() + 1)) - 1);
    for (float &count : counts)
        count /= divisor;
    // Two passes of a three-bin moving average per channel, the ends clamped.
    for (int pass = 0; pass < 2; ++pass) {
        // A copy, because the bins are overwritten while their neighbours still need the old
        // values. A lone count of 9 becomes 3, 3, 3 after the first pass and 1, 2, 3, 2, 1 after
        // the second.
        const std::vector<float> source = counts;
        for (int bin = 0; bin < 256; ++bin) {
            for (int channel = 0; channel < 4; ++channel) {
                const float before = source[size_t(qMax(0, bin - 1) * 4 + channel)];
                const float here = source[size_t(bin * 4 + channel)];
                const float after = source[size_t(qMin(255, bin + 1) * 4 + channel)];
                counts[size_t(bin * 4 + channel)] = (before + here + after) / 3.0f;
            }
        }
    }
    result->setHistogram(std::move(counts));
}

// Drops the device images of the worker and its helpers but keeps the objects, so the next render
// can allocate afresh. The cached images belong to the memory manager, so their pointers and steps
// are reset along with it.
void RenderEngineWorker::releaseGpuMemory()
{
    m_withheldTextures.clear();
    if (m_renderContext) {
        m_renderContext->memoryManager()->releaseAll();
        if (m_layerRenderer)
            m_layerRenderer->releaseImages();
        if (m_compositor)
            m_compositor->releaseImages();
        if (m_outputCompositor)
            m_outputCompositor->releaseImages();
        if (m_maskRenderer)
            m_maskRenderer->releaseBuffer();
        m_compositeCache = nullptr;
        m_effectCache = nullptr;
        m_compositeCacheLayer = -1;
        m_effectCacheStep = -1;
    }
    // Set even if there was no render context, so whoever waits for the flag gets an answer in
    // that case too.
    m_gpuMemoryFreed.store(true);
}

// Takes the worker down on its own thread while the OpenGL context is still current. Background
// builds are told to stop first, then the helpers go, then the shared context, and the OpenGL
// context is let go last, as deleting textures needs it.
void RenderEngineWorker::shutdown()
{
    EffectFactory::instance().setStopping();
    if (m_renderContext) {
        // Set-up tasks outlive the worker with their share of the render context: nothing they
        // build any more is for a result of this worker.
        disconnect(m_renderContext->programManager(), &CLProgramManager::error, this, nullptr);
        m_renderContext->programManager()->stopBuilding();
    }
    delete m_texturePool;
    m_texturePool = nullptr;
    delete m_compositor;
    m_compositor = nullptr;
    delete m_outputCompositor;
    m_outputCompositor = nullptr;
    delete m_layerRenderer;
    m_layerRenderer = nullptr;
    delete m_maskRenderer;
    m_maskRenderer = nullptr;
    m_compositeCache = nullptr;
    m_effectCache = nullptr;
    // A set-up task may hold the render context past this point and be the one to delete it, on a
    // pool thread with no context current: the plug-in textures lose their OpenGL objects here,
    // while this thread's context still is.
    if (m_renderContext)
        m_renderContext->textureRegistry()->destroyTextures();
    // Stored atomically for the threads that call renderContext(): they get either a full share or
    // null, and null makes them answer as if there were no device.
    std::atomic_store(&m_renderContext, std::shared_ptr<RenderContext>());
    DeviceLimits::forgetDevice();
    if (m_glContext)
        m_glContext->doneCurrent();
    // A render event still in the queue returns at its first check after this.
    m_glContext = nullptr;
}
