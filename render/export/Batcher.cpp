#include "render/export/Batcher.h"

#include "app/Log.h"
#include "app/SystemInfo.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Layer.h"
#include "project/export/BatchDocument.h"
#include "project/export/BatchException.h"
#include "project/export/BatchOutput.h"
#include "project/export/BatchSummary.h"
#include "project/export/DestinationLocal.h"
#include "project/export/Exporter.h"
#include "project/export/FilenamePattern.h"
#include "project/export/Format.h"
#include "project/export/MetadataWriter.h"
#include "project/Project.h"
#include "render/RenderEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Project {
namespace Export {

namespace {

const char *const batcherPrinterMessage = "Batch exporting to a printer is not currently supported";

bool batcherIsMultiKind(const Layer *layer)
{
    return layer && (layer->type() == Layer::Image || layer->type() == Layer::Text);
}

// The changes in the pictures the waiting jobs show, as the render engine keeps layer pixels for them.
KeptTextureChanges batcherKeptTextures(const WaitingPictures::Changes &changes)
{
    KeptTextureChanges kept;
    kept.places = changes.places;
    kept.gone = changes.gone;
    return kept;
}

} // namespace

Batcher::Batcher(Project *project, RenderEngine *renderEngine, Exporter *exporter, QObject *parent)
    : QObject(parent)
    , m_project(project)
    , m_renderEngine(renderEngine)
    , m_exporter(exporter)
{
    LOG_INFO("export_batch") << QStringLiteral("Batcher()");
    if (m_renderEngine)
        connect(m_renderEngine, &RenderEngine::finishedRenderingForExport, this, &Batcher::exportRenderFinished);
}

Batcher::~Batcher()
{
    LOG_INFO("export_batch") << QStringLiteral("~Batcher()");
    m_cancelled = true;
    releaseKeptPictures();
    // A task still converts and writes its job's bitmap: wait for it before the bitmap goes.
    for (BatchJob &job : m_inFlight) {
        if (job.watcher) {
            job.watcher->disconnect(this);
            job.watcher->waitForFinished();
        }
        releasePixels(job);
    }
    m_inFlight.clear();
}

QString Batcher::summary(bool contentVariations) const
{
    return batchSummary(m_project.data(), contentVariations);
}

void Batcher::process(bool contentVariations)
{
    if (!m_project)
        throw BatchException(1, QStringLiteral("There is no project to batch from."));
    if (!m_project->hasLayers())
        throw BatchException(2, QStringLiteral("Cannot batch process an empty project."));
    const QList<BatchOutput *> outputs = m_project->batchOutputs();
    if (outputs.isEmpty())
        throw BatchException(3, QStringLiteral("Before batch processing, please define some outputs."));

    m_cancelled = false;
    m_cancelReported = false;

    for (const BatchOutput *output : outputs) {
        const auto *local = qobject_cast<const DestinationLocal *>(output->destination());
        if (!local) {
            LOG_CRITICAL_ALWAYS("export_batch") << QString::fromLatin1(batcherPrinterMessage);
            continue;
        }
        if (local->directory().isEmpty())
            throw BatchException(5, QStringLiteral("You must specify a folder to output the images."));
        const QString folder = QDir(local->directory()).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
            throw BatchException(5, QStringLiteral("Could not create folder %1.").arg(folder));
    }
    LOG_INFO("export_batch") << QStringLiteral("Batcher::process()") << outputs.size()
                             << QStringLiteral("output option(s) defined for batch processing.");

    // Every job renders and names from this copy, whatever happens to the document meanwhile.
    auto document = std::make_unique<BatchDocument>(*m_project);
    const QList<QList<BatchItemEntry>> items = contentVariations ? document->contentVariations()
                                                                 : document->entriesOf(m_project->batchItems());
    if (items.isEmpty())
        throw BatchException(4, QStringLiteral("Nothing to batch process. Add items to the export list, or select content variations."));

    ++m_run;
    m_document = std::move(document);
    m_queue.clear();
    m_claimedPaths.clear();
    m_credits = Exporter::currentCredits();
    QList<OutputSettings> settings;
    m_outputFolders.clear();
    for (const BatchOutput *output : outputs) {
        settings.append(outputSettings(*output));
        m_outputFolders.append(settings.last().directory);
    }
    QList<QSet<QUuid>> jobPictures;
    for (const QList<BatchItemEntry> &entries : qAsConst(items)) {
        const QSet<QUuid> pictures = pictureTextures(entries);
        for (const OutputSettings &output : qAsConst(settings)) {
            BatchJob job;
            job.output = output;
            job.entries = entries;
            job.pictures = pictures;
            job.run = m_run;
            job.index = m_queue.size();
            m_queue.append(job);
            jobPictures.append(pictures);
        }
    }
    // What an earlier run kept is for jobs that will not start.
    releaseKeptPictures();
    m_pictureChanges = m_waitingPictures.start(jobPictures);
    LOG_INFO("export_batch") << m_queue.size() << QStringLiteral("job(s) in the batch queue.");
    m_totalJobs = m_queue.size();
    m_exportedCount = 0;
    m_errors.clear();

    LOG_INFO("export_batch") << QStringLiteral("Starting batch processing...");
    m_maxJobsInFlight = jobsInFlight(settings);

    emit processingStarted(m_queue.size());
    m_sequence = 0;
    m_processedCount = 0;
    m_jobCount = m_queue.size();
    startQueuedJobs();
}

Batcher::OutputSettings Batcher::outputSettings(const BatchOutput &output)
{
    OutputSettings settings;
    if (const auto *local = qobject_cast<const DestinationLocal *>(output.destination())) {
        settings.local = true;
        settings.directory = local->directory();
    }
    settings.filenamePattern = output.filenamePattern();
    settings.sizeMode = output.sizeMode();
    settings.width = output.width();
    settings.height = output.height();
    settings.extension = output.format() ? output.format()->extension() : QString();
    settings.format = Exporter::formatSettings(output.format());
    return settings;
}

bool Batcher::rendersOwnSize(const OutputSettings &output)
{
    // Only these modes render at the output's size; any other renders the canvas.
    return output.sizeMode == BatchOutput::FitLetterbox || output.sizeMode == BatchOutput::FilledCrop
           || output.sizeMode == BatchOutput::CustomRelayout;
}

bool Batcher::rendersAlike(const BatchJob &first, const BatchJob &second)
{
    if (first.entries.size() != second.entries.size())
        return false;
    for (int i = 0; i < first.entries.size(); ++i) {
        if (first.entries.at(i).layer != second.entries.at(i).layer || first.entries.at(i).itemId != second.entries.at(i).itemId)
            return false;
    }
    const OutputSettings &a = first.output;
    const OutputSettings &b = second.output;
    if (rendersOwnSize(a) != rendersOwnSize(b))
        return false;
    return !rendersOwnSize(a) || (a.sizeMode == b.sizeMode && a.width == b.width && a.height == b.height);
}

int Batcher::jobsInFlight(const QList<OutputSettings> &outputs) const
{
    // Each job between its render request and its end holds a 16-bit RGBA bitmap of its output.
    const quint64 quarter = App::SystemInfo::totalPhysicalMemory() >> 2;
    double largest = 0.0;
    for (const OutputSettings &output : outputs) {
        const bool ownSize = rendersOwnSize(output);
        const double width = ownSize ? output.width : m_document->project().width();
        const double height = ownSize ? output.height : m_document->project().height();
        largest = qMax(largest, width * height * 8.0);
    }
    const double quotient = largest > 0.0 ? std::floor(double(quarter) / largest) : std::numeric_limits<double>::infinity();
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    // Never 0: a machine too small for two jobs at once still exports one after another.
    return qMax(1, quotient < double(threads) ? int(quotient) : threads);
}

void Batcher::startQueuedJobs()
{
    while (!m_queue.isEmpty() && m_inFlight.size() < m_maxJobsInFlight) {
        // The jobs that share the first one's render start together, as many as may be in flight
        // at once, so each gets its copy of the pixels when the render ends.
        int group = 1;
        while (group < m_queue.size() && group < m_maxJobsInFlight && rendersAlike(m_queue.first(), m_queue.at(group)))
            ++group;
        if (!m_inFlight.isEmpty() && m_inFlight.size() + group > m_maxJobsInFlight)
            return;
        // The render hands over the kinds of pixels the group's formats take, and the engine hears with it
        // what the whole group leaves to later jobs.
        int pixels = 0;
        QList<BatchJob> jobs;
        for (int i = 0; i < group; ++i) {
            pixels |= outputPixels(m_queue.first());
            jobs.append(takeQueuedJob());
        }
        QUuid render;
        for (const BatchJob &job : qAsConst(jobs)) {
            const QUuid started = startJob(job, render, pixels);
            if (!started.isNull())
                render = started;
        }
    }
}

Batcher::BatchJob Batcher::takeQueuedJob()
{
    const BatchJob job = m_queue.takeFirst();
    m_pictureChanges.add(m_waitingPictures.leave(job.index, job.pictures));
    return job;
}

int Batcher::outputPixels(const BatchJob &job)
{
    return job.output.format.keepsTransparency ? RenderSettings::WithTransparency : RenderSettings::FlattenedOverWhite;
}

QUuid Batcher::startJob(BatchJob job, const QUuid &sharedRender, int outputPixels)
{
    if (m_cancelled) {
        reportCancelled();
        return QUuid();
    }
    if (!job.output.local) {
        // Printing has its own path; a batch finishes such jobs as failed instead of waiting for them.
        LOG_CRITICAL_ALWAYS("export_batch") << QString::fromLatin1(batcherPrinterMessage);
        failJob(job, QString::fromLatin1(batcherPrinterMessage));
        return QUuid();
    }
    if (!m_renderEngine) {
        failJob(job, QStringLiteral("There is no render engine to render the batch."));
        return QUuid();
    }

    job.id = QUuid::createUuid();
    LOG_INFO("export_batch") << QStringLiteral("Processing job") << job.id;
    const QString failure = requestJobRender(job, sharedRender, outputPixels);
    ++m_sequence;
    if (!failure.isEmpty()) {
        failJob(job, failure);
        return QUuid();
    }
    return job.renderId;
}

QString Batcher::requestJobRender(BatchJob &job, const QUuid &sharedRender, int outputPixels)
{
    const OutputSettings &output = job.output;
    const Project &document = m_document->project();
    // The job's layers in the document's order, image and text layers shown with the job's item
    // whatever the user's visibility says.
    QSet<const Layer *> takingPart;
    RenderTreeOverrides overrides;
    for (const BatchItemEntry &entry : qAsConst(job.entries)) {
        const Layer *layer = entry.layer.data();
        if (!layer)
            continue;
        const bool multiKind = batcherIsMultiKind(layer);
        if (!entry.itemId.isNull() && !multiKind)
            continue;
        if (multiKind)
            overrides.insert(layer, RenderTreeOverride{entry.itemId, true});
        takingPart.insert(layer);
    }
    QList<Layer *> layers;
    for (Layer *layer : m_document->layers()) {
        if (takingPart.contains(layer))
            layers.append(layer);
    }

    QSize canvas(document.width(), document.height());
    QSize outputSize = canvas;
    int sizeMode = BatchOutput::MatchCanvas;
    switch (output.sizeMode) {
    case BatchOutput::CustomRelayout:
        canvas = QSize(output.width, output.height);
        Q_FALLTHROUGH();
    case BatchOutput::FitLetterbox:
    case BatchOutput::FilledCrop:
        outputSize = QSize(output.width, output.height);
        sizeMode = output.sizeMode;
        break;
    default:
        // A damaged project's unknown mode renders like the canvas.
        break;
    }

    const QString pattern = FilenamePattern::patternFor(output.filenamePattern, layers);
    const QString baseName = FilenamePattern(m_document->layers(), job.entries, m_sequence, m_totalJobs).expand(pattern);
    QString nameError;
    const QString filePath = FilenamePattern::targetPath(output.directory, baseName, output.extension, &nameError);
    if (filePath.isEmpty())
        return nameError;
    if (QFileInfo::exists(filePath) || m_claimedPaths.contains(filePath))
        return QStringLiteral("Could not export \"%1\", file already exists.").arg(QFileInfo(filePath).fileName());

    job.filePath = filePath;
    job.metadataSource = metadataSource(job);
    job.dotsPerInch =
        document.dpi() * BatchOutput::canvasScale(sizeMode, QSize(document.width(), document.height()), outputSize);
    m_claimedPaths.insert(filePath);
    job.renderId = sharedRender.isNull() ? job.id : sharedRender;
    m_inFlight.insert(job.id, job);
    if (sharedRender.isNull()) {
        // What changed in the pictures the jobs still waiting show goes with the render, which the engine
        // queues as it takes it in.
        m_renderEngine->requestRenderForExport(job.renderId, RenderTree(&document, layers, canvas, overrides),
                                               outputSize, sizeMode, outputPixels,
                                               batcherKeptTextures(m_pictureChanges));
        m_keepsPictures = m_keepsPictures || !m_pictureChanges.isEmpty();
        m_pictureChanges = WaitingPictures::Changes();
    }
    return QString();
}

void Batcher::exportRenderFinished(RenderResultPtr result)
{
    if (!result)
        return;
    // The jobs waiting for this render, in the order of the run.
    QList<QUuid> waiting;
    for (const BatchJob &job : qAsConst(m_inFlight)) {
        if (job.renderId == result->requestId() && !job.watcher)
            waiting.append(job.id);
    }
    std::sort(waiting.begin(), waiting.end(),
              [this](const QUuid &a, const QUuid &b) { return m_inFlight.value(a).index < m_inFlight.value(b).index; });
    if (waiting.isEmpty())
        return;
    if (m_inFlight.value(waiting.first()).run != m_run) {
        result->releaseBitmap();
        for (const QUuid &id : qAsConst(waiting))
            m_inFlight.remove(id);
        return;
    }
    if (result->hasFailures()) {
        result->releaseBitmap();
        for (const QUuid &id : qAsConst(waiting)) {
            const int index = m_inFlight.take(id).index;
            m_errors[index].append(result->failureTexts());
            countProcessed();
        }
        completionTest();
        startQueuedJobs();
        return;
    }
    if (m_cancelled) {
        result->releaseBitmap();
        for (const QUuid &id : qAsConst(waiting))
            m_inFlight.remove(id);
        reportCancelled();
        return;
    }

    // Each job writes pixels of its own, of the kind its format takes: the first of the jobs that take a
    // kind gets the render's bitmap, the others copies, since a task may convert the pixels it writes in
    // place. All copies are taken before any bitmap is handed over.
    QSet<int> handedOver;
    QList<QUuid> copying;
    for (const QUuid &id : qAsConst(waiting)) {
        const int pixels = outputPixels(m_inFlight.value(id));
        if (handedOver.contains(pixels))
            copying.append(id);
        handedOver.insert(pixels);
    }
    for (const QUuid &id : qAsConst(copying)) {
        BatchJob &job = m_inFlight[id];
        FIBITMAP *pixels = result->bitmap(outputPixels(job));
        job.bitmap = pixels ? FreeImage_Clone(pixels) : nullptr;
    }
    const QStringList notes = result->placeholderNotes();
    for (const QUuid &id : qAsConst(waiting)) {
        BatchJob &job = m_inFlight[id];
        if (!copying.contains(id))
            job.bitmap = result->takeBitmap(outputPixels(job));
        job.placeholderNotes = notes;
    }
    result->releaseBitmap();
    for (const QUuid &id : qAsConst(waiting)) {
        BatchJob &job = m_inFlight[id];
        MetadataWriter metadata;
        if (!job.metadataSource.isEmpty())
            metadata.readFrom(job.metadataSource);
        job.watcher = new QFutureWatcher<QList<QString>>(this);
        connect(job.watcher, &QFutureWatcher<QList<QString>>::finished, this, [this, id]() { exportFinished(id); });
        // Pixels that could not be had reach the exporter as none, which it reports.
        job.watcher->setFuture(
            m_exporter->exportImage(job.bitmap, {result->workingProfile(), result->renderingIntent(), job.dotsPerInch},
                                    job.filePath, job.output.format, metadata, m_credits));
    }
    startQueuedJobs();
}

void Batcher::releasePixels(BatchJob &job)
{
    if (job.bitmap)
        FreeImage_Unload(job.bitmap);
    job.bitmap = nullptr;
}

QString Batcher::metadataSource(const BatchJob &job) const
{
    const Layer *layer = m_document->copyMetaFrom();
    const auto *image = layer && layer->type() == Layer::Image ? qobject_cast<const ImageLayer *>(layer) : nullptr;
    if (!image)
        return QString();
    // The item this job shows, which need not be the one the layer shows.
    for (const BatchItemEntry &entry : job.entries) {
        if (entry.layer == layer && !entry.itemId.isNull()) {
            const auto *item = dynamic_cast<const ImageLayerItem *>(image->item(image->indexOfItemId(entry.itemId)));
            if (item)
                return item->fileName();
        }
    }
    return image->fileName();
}

void Batcher::exportFinished(const QUuid &jobId)
{
    auto it = m_inFlight.find(jobId);
    if (it == m_inFlight.end())
        return;
    BatchJob job = it.value();
    m_inFlight.erase(it);
    const QList<QString> errors = job.watcher->future().result();
    job.watcher->deleteLater();
    releasePixels(job);
    if (job.run != m_run)
        return;
    m_errors[job.index].append(errors);
    // Only a written file counts as exported; a file without (some of) its metadata is still a file. A
    // job in flight when the run was stopped still finishes its file, which counts too.
    const bool written = QFileInfo::exists(job.filePath) && Exporter::onlyMetadataMissing(errors, job.filePath);
    if (written) {
        ++m_exportedCount;
        for (const QString &note : qAsConst(job.placeholderNotes))
            m_errors[job.index].append(QStringLiteral("\"%1\": %2").arg(QFileInfo(job.filePath).fileName(), note));
    }
    if (m_cancelled) {
        reportCancelled();
        return;
    }
    countProcessed();
    completionTest();
    startQueuedJobs();
}

QStringList Batcher::errors() const
{
    QStringList all;
    for (const QStringList &jobErrors : m_errors)
        all += jobErrors;
    return all;
}

void Batcher::failJob(const BatchJob &job, const QString &message)
{
    m_errors[job.index].append(message);
    countProcessed();
    completionTest();
}

void Batcher::reportCancelled()
{
    // A stopped run ends once no job is in flight any more, so its counts are final when it says so.
    if (m_cancelReported || !m_inFlight.isEmpty())
        return;
    m_cancelReported = true;
    emit processingCancelled();
}

QSet<QUuid> Batcher::pictureTextures(const QList<BatchItemEntry> &entries)
{
    QSet<QUuid> pictures;
    for (const BatchItemEntry &entry : entries) {
        const auto *image = qobject_cast<const ImageLayer *>(entry.layer.data());
        if (!image)
            continue;
        const int index = image->indexOfItemId(entry.itemId);
        pictures.insert(image->itemView(index >= 0 ? index : image->currentIndex(), QSize(), false).textureId);
    }
    return pictures;
}

void Batcher::cancel()
{
    m_cancelled = true;
    // A stopped run starts none of the jobs still queued.
    releaseKeptPictures();
}

void Batcher::releaseKeptPictures()
{
    m_waitingPictures.clear();
    m_pictureChanges = WaitingPictures::Changes();
    if (!m_keepsPictures)
        return;
    m_keepsPictures = false;
    if (m_renderEngine)
        m_renderEngine->keepNoOutputTextures();
}

void Batcher::countProcessed()
{
    ++m_processedCount;
    emit jobProcessed(m_processedCount, m_jobCount);
}

void Batcher::completionTest()
{
    if (!m_inFlight.isEmpty() || m_processedCount != m_jobCount)
        return;
    releaseKeptPictures();
    emit processingCompleted();
    LOG_INFO("export_batch") << QStringLiteral("Batch processing complete.") << m_processedCount << QStringLiteral("job(s) done.");
}

} // namespace Export
} // namespace Project
