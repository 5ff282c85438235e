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
// of the pixels. Works on the GUI thread. A run takes one copy of the document at its start and
// builds every job from it, with the job's items and visibility; with the outputs, the format
// settings and the credits of the start, so an edit or an undo during a run neither changes nor
// reaches its files and names, and applies to the next run. Pictures a later job shows stay on
// the device between its jobs, as far as the render engine's budget for them goes; the jobs in flight
// are as many as their pictures fit into that budget.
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

    // The run's errors, those of each job together, in the order of the jobs.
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
        RenderResultPtr result;
        // Whether the job writes a copy of the render's pixels (bitmap, freed by the job) rather
        // than the result's own bitmap: all but the first of the jobs that share a render do.
        bool writesCopy = false;
        FIBITMAP *bitmap = nullptr;
        // The image file whose metadata the job's file takes over.
        QString metadataSource;
        // The resolution the file claims: the canvas's, scaled with the picture where the output
        // scales it, so that the canvas keeps the size on paper it describes.
        int dotsPerInch = 0;
        // The layer pixels of the pictures the job shows, kept on the device for it while it waits, and
        // the bytes they take there as their files' headers tell.
        QSet<QUuid> pictures;
        quint64 pictureBytes = 0;
        QFutureWatcher<QList<QString>> *watcher = nullptr;
    };

    void exportRenderFinished(RenderResultPtr result);
    void exportFinished(const QUuid &jobId);
    // Starts a job: its own render request, or with sharedRender the pixels of that request. The
    // id of the render the job waits for; null when the job ended without one.
    QUuid startJob(BatchJob job, const QUuid &sharedRender);
    void startQueuedJobs();
    // Whether two jobs render the same picture: the same contents at the same size mode and size.
    static bool rendersAlike(const BatchJob &first, const BatchJob &second);
    static OutputSettings outputSettings(const BatchOutput &output);
    // Whether the output renders at a size of its own rather than the canvas's.
    static bool rendersOwnSize(const OutputSettings &output);
    // Frees the pixels a job wrote once its task has ended or will not run.
    static void releasePixels(BatchJob &job);
    // Claims the job's file and asks for its render (none when it shares one), showing the job's items.
    // The reason when the job cannot run; empty when it was started.
    QString requestJobRender(BatchJob &job, const QUuid &sharedRender);
    // A job that ended without a file: its message, the count and the completion test.
    void failJob(const BatchJob &job, const QString &message);
    void countProcessed();
    // The next job of the queue leaves it: the pictures it shows are needed next by a later job, or no
    // more; the render engine is told before the job's render is asked for.
    BatchJob takeQueuedJob();
    // Tells the render engine what changed in the pictures the jobs still waiting show.
    void keepPicturesOfWaitingJobs();
    // The engine keeps nothing more for this run's jobs still waiting.
    void releaseKeptPictures();
    // How many jobs may be in flight at once: as many as the machine's threads, their bitmaps in a
    // quarter of its memory and their pictures in the device's budget for kept pictures allow.
    int jobsInFlight(const QList<OutputSettings> &outputs) const;
    void reportCancelled();
    void completionTest();
    QString metadataSource(const BatchJob &job) const;
    // The layer pixels each picture the entries show is kept under, with the bytes it takes on the device.
    static QHash<QUuid, quint64> pictureSizes(const QList<BatchItemEntry> &entries);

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
    // What the engine has not been told yet of the pictures the waiting jobs show.
    WaitingPictures::Changes m_pictureChanges;
    // By job id.
    QMap<QUuid, BatchJob> m_inFlight;
    // Targets of the run's jobs, so two jobs in flight never write the same file.
    QSet<QString> m_claimedPaths;
};

} // namespace Export
} // namespace Project
