#pragma once

#include "project/export/BatchItem.h"
#include "project/export/Exporter.h"
#include "project/export/WaitingPictures.h"
#include "render/RenderResult.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

template <typename T>
class QFutureWatcher;
class RenderEngine;
struct FIBITMAP;

namespace Project {

class Layer;
class Project;

namespace Export {

class BatchDocument;
class BatchOutput;

// Runs a batch export of one project: one job per export item and output, each rendered by the
// render engine as an export request and written by the exporter. Consecutive jobs of one item
// whose outputs render alike (same size mode and size) share one render: each gets its own copy
// of the pixels, with their transparency or flattened over white as its format keeps them. Works on
// the GUI thread. A run takes one copy of the document at its start and builds every job from it,
// with the job's items and visibility; with the outputs, the format settings and the credits of the
// start, so an edit or an undo during a run neither changes nor reaches its files and names, and
// applies to the next run. Pictures a later job shows stay on the device between its jobs, as far as
// the render engine's budget for them goes.
class Batcher : public QObject
{
    Q_OBJECT

public:
    Batcher(Project *project, RenderEngine *renderEngine, Exporter *exporter, QObject *parent = nullptr);
    ~Batcher() override;

    // Validates and starts a run over the content variations or the custom export list. Throws
    // BatchException when the run cannot start; nothing is queued then.
    void process(bool contentVariations);
    // Stops starting jobs; jobs in flight finish, and the files they write are completed, never left
    // partial, and counted. processingCancelled comes once the last of them has ended.
    void cancel();
    QString summary(bool contentVariations) const;

    // The run's errors, and what stands in for missing or unreadable images in the files it wrote, those
    // of each job together, in the order of the jobs.
    QStringList errors() const;
    // Jobs of the last run whose file was written.
    int exportedCount() const { return m_exportedCount; }
    int totalJobs() const { return m_totalJobs; }
    int maxJobsInFlight() const { return m_maxJobsInFlight; }
    // The folder of each output of the last run as its start found it, in the outputs' order: where
    // its files went, whatever the outputs say now. Empty for an output that prints.
    QStringList outputFolders() const { return m_outputFolders; }

signals:
    void processingStarted(int jobCount);
    void jobProcessed(int jobNo, int jobCount);
    void processingCancelled();
    void processingCompleted();

private:
    // An output as the run's start found it.
    struct OutputSettings
    {
        bool local = false;
        QString directory;
        QString filenamePattern;
        int sizeMode = 0;
        int width = 0;
        int height = 0;
        QString extension;
        Exporter::FormatSettings format;
    };

    struct BatchJob
    {
        QString filePath;
        OutputSettings output;
        QList<BatchItemEntry> entries;
        // Results of an earlier, cancelled run are dropped without being counted.
        int run = 0;
        // The job's place in the run, which orders the errors: jobs end in any order.
        int index = 0;
        // The job's own id, and the id of the render request whose pixels it writes (its own, or
        // that of the first job of its group).
        QUuid id;
        QUuid renderId;
        // The pixels the job writes, its own once its render has come: the render's bitmap of the kind
        // its format takes, or a copy of it where another job of the render writes that one.
        FIBITMAP *bitmap = nullptr;
        // What the placeholders in the job's picture stand in for, told once its file is written.
        QStringList placeholderNotes;
        // The image file whose metadata the job's file takes over.
        QString metadataSource;
        // The resolution the file claims: the canvas's, scaled with the picture where the output
        // scales it, so that the canvas keeps the size on paper it describes.
        double dotsPerInch = 0.0;
        // The layer pixels of the pictures the job shows, kept on the device for it while it waits.
        QSet<QUuid> pictures;
        QFutureWatcher<QList<QString>> *watcher = nullptr;
    };

    void exportRenderFinished(RenderResultPtr result);
    void exportFinished(const QUuid &jobId);
    // Starts a job: its own render request, handing over the pixels given (RenderSettings::OutputPixels),
    // or with sharedRender the pixels of that request. The id of the render the job waits for; null when
    // the job ended without one.
    QUuid startJob(BatchJob job, const QUuid &sharedRender, int outputPixels);
    void startQueuedJobs();
    // Whether two jobs render the same picture: the same contents at the same size mode and size.
    static bool rendersAlike(const BatchJob &first, const BatchJob &second);
    static OutputSettings outputSettings(const BatchOutput &output);
    // Whether the output renders at a size of its own rather than the canvas's.
    static bool rendersOwnSize(const OutputSettings &output);
    // The kind of pixels the job's format takes (RenderSettings::OutputPixels).
    static int outputPixels(const BatchJob &job);
    // Frees the pixels a job wrote once its task has ended or will not run.
    static void releasePixels(BatchJob &job);
    // Claims the job's file and asks for its render (none when it shares one), showing the job's items.
    // The reason when the job cannot run; empty when it was started.
    QString requestJobRender(BatchJob &job, const QUuid &sharedRender, int outputPixels);
    // A job that ended without a file: its message, the count and the completion test.
    void failJob(const BatchJob &job, const QString &message);
    void countProcessed();
    // The next job of the queue leaves it: the pictures it shows are needed next by a later job, or no
    // more, which the render engine hears with the next render asked for.
    BatchJob takeQueuedJob();
    // The engine keeps nothing more for this run's jobs still waiting.
    void releaseKeptPictures();
    // How many jobs may be in flight at once: as many as the machine's threads and their bitmaps in a
    // quarter of its memory allow. The device holds what it keeps for the jobs waiting within its own
    // budget, however many renders wait.
    int jobsInFlight(const QList<OutputSettings> &outputs) const;
    void reportCancelled();
    void completionTest();
    QString metadataSource(const BatchJob &job) const;
    // The layer pixels each picture the entries show is kept under.
    static QSet<QUuid> pictureTextures(const QList<BatchItemEntry> &entries);

    QPointer<Project> m_project;
    QPointer<RenderEngine> m_renderEngine;
    Exporter *m_exporter;
    QList<BatchJob> m_queue;
    int m_sequence = 0;
    int m_processedCount = 0;
    int m_jobCount = 0;
    int m_maxJobsInFlight = 1;
    bool m_cancelled = false;
    bool m_cancelReported = false;
    int m_run = 0;
    int m_totalJobs = 0;
    int m_exportedCount = 0;
    QMap<int, QStringList> m_errors;
    Exporter::Credits m_credits;
    // The document as the run's start found it; the jobs still to start are built from it.
    std::unique_ptr<BatchDocument> m_document;
    QStringList m_outputFolders;
    bool m_keepsPictures = false;
    WaitingPictures m_waitingPictures;
    // What the engine has not been told yet of the pictures the waiting jobs show: it goes with the next
    // render asked for, so no render's end finds a job's pictures neither waiting nor kept.
    WaitingPictures::Changes m_pictureChanges;
    // By job id.
    QMap<QUuid, BatchJob> m_inFlight;
    // Targets of the run's jobs, so two jobs in flight never write the same file.
    QSet<QString> m_claimedPaths;
};

} // namespace Export
} // namespace Project
