#include "render/RenderEngine.h"

#include "app/DeviceLimits.h"
#include "project/Project.h"
#include "project/export/Format.h"
#include "render/CanvasLimit.h"
#include "render/OutputRenderObserver.h"
#include "render/RenderContext.h"
#include "render/RenderEngineWorker.h"
#include "render/RenderMessage.h"
#include "render/RenderRequest.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLProgramManager.h"

#include <QDebug>
#include <QMetaType>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

namespace {

struct RenderEngineFeature
{
    QOpenGLFunctions::OpenGLFeature feature;
    const char *missing;
};

const RenderEngineFeature renderEngineFeatures[] = {
    {QOpenGLFunctions::Shaders, "Dont have shader support."},
    {QOpenGLFunctions::Buffers, "Dont have buffer support."},
    {QOpenGLFunctions::Framebuffers, "Dont have framebuffer support."},
    {QOpenGLFunctions::BlendEquation, "Dont have blend equasion support."},
    {QOpenGLFunctions::BlendEquationSeparate, "Dont have blend equasion separate support."},
    {QOpenGLFunctions::NPOTTextures, "Dont have non-power-of-two texture support."},
};

} // namespace

RenderEngine::RenderEngine(Project::Project *project)
    : m_project(project)
{
    registerMetaTypes();
    // The OpenCL drivers change the process environment on their first device listing; listing here,
    // before the render thread exists, keeps that write off a thread that would race this one's reads.
    CLContext::startDrivers();
    m_worker = new RenderEngineWorker();
    connect(m_worker, &RenderEngineWorker::renderStarted, this, &RenderEngine::workerStartedRendering);
    connect(m_worker, &RenderEngineWorker::renderFinished, this, &RenderEngine::workerFinishedRendering);
    connect(m_worker, &RenderEngineWorker::renderSkipped, this, &RenderEngine::workerSkippedRendering);
    // On the render thread, inside the render that starts.
    connect(
        m_worker, &RenderEngineWorker::renderStarted, m_worker,
        [this](QUuid requestId, int kind) {
            const std::shared_ptr<OutputRenderObserver> observer = outputRenderObserver();
            if (!observer)
                return;
            if (kind == RenderRequest::Screen)
                observer->screenRenderStarted();
            else if (announcedOutput(requestId))
                observer->outputRenderStarted(requestId);
        },
        Qt::DirectConnection);

    m_glContext = new QOpenGLContext();
    m_glContext->setShareContext(QOpenGLContext::globalShareContext());
    if (!m_glContext->create())
        qDebug() << "Could not create worker context";
    m_surface = new QOffscreenSurface();
    m_surface->setFormat(m_glContext->format());
    m_surface->create();
    checkOpenGLFeatures();

    m_worker->setContext(m_glContext, m_surface);
    m_worker->setScreenMemory(CanvasLimit::screenMemory());
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("RenderEngine"));
    m_worker->moveToThread(m_thread);
    m_glContext->moveToThread(m_thread);
    m_surface->moveToThread(m_thread);
    m_thread->start();
    // Whatever asks what the device holds from now on waits until the render thread has set it up.
    DeviceLimits::expectDevice();
    emit m_worker->initialize();
}

RenderEngine::~RenderEngine()
{
    letObserverGo();
    disconnect(m_worker, &RenderEngineWorker::renderStarted, this, &RenderEngine::workerStartedRendering);
    disconnect(m_worker, &RenderEngineWorker::renderFinished, this, &RenderEngine::workerFinishedRendering);
    disconnect(m_worker, &RenderEngineWorker::renderSkipped, this, &RenderEngine::workerSkippedRendering);
    m_worker->setStopping(true);
    // A render may be waiting for a program that a plug-in's set-up is having built: the builds end
    // here, since the render thread only takes the shutdown once that render is over.
    if (const std::shared_ptr<RenderContext> context = m_worker->renderContext())
        context->programManager()->stopBuilding();
    emit m_worker->destruct();
    m_thread->quit();
    m_thread->wait();
    m_latest.reset();
    m_latestScreen.reset();
    m_project.clear();
    std::atomic_store(&m_outputRenderObserver, std::shared_ptr<OutputRenderObserver>());
    delete m_thread;
    delete m_worker;
    delete m_surface;
    delete m_glContext;
}

void RenderEngine::registerMetaTypes()
{
    qRegisterMetaType<RenderResultPtr>("RenderResultPtr");
    qRegisterMetaType<RenderMessage>("RenderMessage");
}

void RenderEngine::checkOpenGLFeatures()
{
    if (!m_glContext->makeCurrent(m_surface))
        return;
    QOpenGLFunctions *functions = m_glContext->functions();
    for (const RenderEngineFeature &feature : renderEngineFeatures) {
        if (!functions->hasOpenGLFeature(feature.feature))
            qDebug() << feature.missing;
    }
    m_glContext->doneCurrent();
}

void RenderEngine::setProject(Project::Project *project)
{
    letObserverGo();
    if (project != m_project) {
        // The picture of the project before is not the new one's, for the preview nor for a thumbnail.
        forgetScreen();
        disconnect(m_projectGone);
        // Closed, it has no successor to clear what it was owed: its renders still under way, which the
        // window's thread may take in after the close, show nothing of it in the project that follows.
        if (project)
            m_projectGone = connect(project, &QObject::destroyed, this, [this] { forgetScreen(); });
    }
    m_project = project;
    m_worker->resetPreviousRequest();
    if (const std::shared_ptr<OutputRenderObserver> observer = outputRenderObserver())
        observer->projectSet();
}

quint64 RenderEngine::gpuMemoryBudget() const
{
    // The canvas questions ask what the render draws and the canvas made from a picture takes.
    return CanvasLimit::ofDevice().memoryBudget();
}

float RenderEngine::screenScale(float zoom, bool fitViewer, float fitZoom)
{
    if (zoom < 1.0f && fitViewer && fitZoom > zoom)
        zoom = fitZoom;
    return qMin(1.0f, zoom);
}

RenderRequest RenderEngine::buildRequest(const RenderTree &tree, int kind)
{
    // Screens come and go, or change resolution, between renders.
    m_worker->setScreenMemory(CanvasLimit::screenMemory());
    RenderRequest request;
    request.tree = tree;
    request.kind = kind;
    request.settings.rect = QRect(QPoint(0, 0), tree.canvasSize);
    request.settings.outputSize = QSize(0, 0);
    request.settings.outputSizeMode = 0;
    return request;
}

void RenderEngine::requestRenderForScreen()
{
    if (!m_project)
        return;
    RenderRequest request = buildRequest(RenderTree(m_project), RenderRequest::Screen);
    // The project keeps no viewer flag of its own yet: a dynamic property stands for it.
    request.settings.scale = screenScale(m_project->zoomLevel(), m_project->property("viewerOption").toBool(),
                                         m_project->fitZoom());
    request.settings.histogram = m_project->layerToolHistogram();
    m_screenRequests.append(request.id);
    m_worker->queueRequest(request);
}

void RenderEngine::requestRenderForExport(QUuid requestId, Project::Project *project)
{
    if (!project) {
        // Whoever asked waits for this id: answer at once instead of queueing nothing.
        auto result = std::make_shared<RenderResult>();
        result->setKind(RenderRequest::Export);
        result->setRequestId(requestId);
        result->addMessage(RenderMessage(RenderMessage::Error, QStringLiteral("No project to export.")));
        workerFinishedRendering(result);
        return;
    }
    const Project::Export::Format *format = project->exportFormat();
    const bool transparency = format && format->keepsTransparency();
    requestRenderForExport(requestId, RenderTree(project), project->exportSize(), project->exportSizeMode(),
                           transparency ? RenderSettings::WithTransparency : RenderSettings::FlattenedOverWhite);
}

void RenderEngine::requestRenderForExport(const QUuid &requestId, const RenderTree &tree, const QSize &outputSize,
                                          int outputSizeMode, int outputPixels, const KeptTextureChanges &kept)
{
    announceOutput(requestId);
    queueExportRequest(requestId, tree, outputSize, outputSizeMode, outputPixels, kept);
}

void RenderEngine::requestRenderForThumbnail(const QUuid &requestId, const RenderTree &tree, const QSize &outputSize,
                                             int outputSizeMode)
{
    queueExportRequest(requestId, tree, outputSize, outputSizeMode, RenderSettings::WithTransparency,
                       KeptTextureChanges());
}

void RenderEngine::queueExportRequest(const QUuid &requestId, const RenderTree &tree, const QSize &outputSize,
                                      int outputSizeMode, int outputPixels, const KeptTextureChanges &kept)
{
    RenderRequest request = buildRequest(tree, RenderRequest::Export);
    request.id = requestId;
    request.settings.scale = 1.0f;
    request.settings.histogram = false;
    request.settings.outputSize = outputSize;
    request.settings.outputSizeMode = outputSizeMode;
    request.settings.outputPixels = outputPixels;
    request.kept = kept;
    m_worker->queueRequest(request);
}

void RenderEngine::keepNoOutputTextures()
{
    m_worker->keepNoOutputTextures();
}

void RenderEngine::setKeptTexturesBudget(quint64 bytes)
{
    m_worker->setKeptTexturesBudget(bytes);
}

void RenderEngine::resetKeptTexturesBudget()
{
    m_worker->resetKeptTexturesBudget();
}

void RenderEngine::requestRenderForPrint(QUuid requestId)
{
    if (!m_project)
        return;
    RenderRequest request = buildRequest(RenderTree(m_project), RenderRequest::Print);
    request.id = requestId;
    announceOutput(requestId);
    request.settings.scale = 1.0f;
    request.settings.histogram = false;
    // Paper shows no transparency.
    request.settings.outputPixels = RenderSettings::FlattenedOverWhite;
    m_worker->queueRequest(request);
}

void RenderEngine::freeGpuMemory(bool fastClose)
{
    letObserverGo();
    m_worker->setStopping(fastClose);
    emit m_worker->freeGpuMemory();
    while (!m_worker->isGpuMemoryFreed())
        QThread::msleep(1);
}

void RenderEngine::freeGpuMemory()
{
    freeGpuMemory(false);
}

void RenderEngine::workerStartedRendering(QUuid requestId, int kind)
{
    // Exports, prints and screen renders of a project set aside end without a screen result.
    if (kind == RenderRequest::Screen && m_screenRequests.contains(requestId))
        emit screenRenderStarted();
}

void RenderEngine::setOutputRenderObserver(const std::shared_ptr<OutputRenderObserver> &observer)
{
    std::atomic_store(&m_outputRenderObserver, observer);
}

std::shared_ptr<OutputRenderObserver> RenderEngine::outputRenderObserver() const
{
    return std::atomic_load(&m_outputRenderObserver);
}

void RenderEngine::letObserverGo()
{
    if (const std::shared_ptr<OutputRenderObserver> observer = outputRenderObserver())
        observer->letGoOfAll();
}

void RenderEngine::landKeptOutputResults()
{
    const std::shared_ptr<OutputRenderObserver> observer = outputRenderObserver();
    if (!observer)
        return;
    const QList<RenderResultPtr> kept = observer->takeKeptResults();
    observer->letGoOfAll();
    // Asked again, the observer keeps nothing now.
    for (const RenderResultPtr &result : kept)
        workerFinishedRendering(result);
}

void RenderEngine::announceOutput(const QUuid &requestId)
{
    const std::shared_ptr<OutputRenderObserver> observer = outputRenderObserver();
    if (!observer)
        return;
    {
        std::lock_guard<std::mutex> lock(m_announcedMutex);
        m_announcedOutputs.insert(requestId);
    }
    observer->outputRequested(requestId);
}

bool RenderEngine::announcedOutput(const QUuid &requestId)
{
    std::lock_guard<std::mutex> lock(m_announcedMutex);
    return m_announcedOutputs.contains(requestId);
}

void RenderEngine::workerFinishedRendering(RenderResultPtr result)
{
    if (result->kind() != RenderRequest::Screen) {
        {
            std::lock_guard<std::mutex> lock(m_announcedMutex);
            m_announcedOutputs.remove(result->requestId());
        }
        const std::shared_ptr<OutputRenderObserver> observer = outputRenderObserver();
        if (observer && observer->keepsResult(result))
            return;
    }
    m_latest = result;
    switch (result->kind()) {
    case RenderRequest::Export: emit finishedRenderingForExport(result); break;
    case RenderRequest::Print: emit finishedRenderingForPrint(result); break;
    default:
        // A render of the project before, finished after another project was set, shows nothing
        // of it.
        if (!takeScreenRequest(result->requestId()))
            return;
        m_latestScreen = result;
        emit finishedRenderingForScreen(result);
        emit screenRequestAnswered(result->requestId());
        break;
    }
}

void RenderEngine::workerSkippedRendering(QUuid requestId)
{
    if (takeScreenRequest(requestId))
        emit screenRequestAnswered(requestId);
}

void RenderEngine::forgetScreen()
{
    m_screenRequests.clear();
    m_latestScreen.reset();
}

bool RenderEngine::takeScreenRequest(const QUuid &requestId)
{
    // Answers come in the order asked; requests before this one were replaced unrendered.
    const int asked = m_screenRequests.indexOf(requestId);
    if (asked < 0)
        return false;
    m_screenRequests.erase(m_screenRequests.begin(), m_screenRequests.begin() + asked + 1);
    return true;
}
