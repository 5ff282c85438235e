#pragma once

#include "app/ProjectCacheEntry.h"

#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace App {

class ImageCache;

// Writes the project index and scans for project files at low priority. Its entry list, not the
// GUI table, is what reaches the file; the GUI reloads the file after each write.
class ProjectCacheWorker : public QThread
{
    Q_OBJECT

public:
    enum Command { WriteFile = 0, ScanForNewProjects = 1, RemoveDeletedProjects = 2 };

    struct FileReaders {
        // Whether a file is a project archive this version opens.
        std::function<bool(const QString &)> isCompatibleFile;
        std::function<QImage(const QString &)> readThumbnail;
    };

    ProjectCacheWorker(const QString &filePath, const QList<ProjectCacheEntry> &entries, const FileReaders &readers,
                       const std::shared_ptr<ImageCache> &imageCache);
    ~ProjectCacheWorker() override;

    void upsert(const ProjectCacheEntry &entry);
    // Like upsert, but the entry of the same file keeps its place: the time it was last opened and
    // its hidden flag. A file not listed is added as given.
    void refresh(ProjectCacheEntry entry);
    // Queues a scan unless one is running.
    void queueScan();
    void queueRemoveDeleted();
    // Leaves the loop after the command in progress; queued commands are dropped and a running
    // scan stops at its next file.
    void requestStop();
    // requestStop, then waits for the thread and a running scan together up to the time given.
    bool stopAndWait(int milliseconds);
    // Waits up to the time given until no command is queued or in progress and no scan runs, so that
    // the index file holds every change made before; true when that came.
    bool waitUntilIdle(int milliseconds);

signals:
    void cacheUpdated();

protected:
    void run() override;

private:
    void writeFile();
    void removeDeleted();
    void scanForNewProjects();
    int scanFolder(const QString &folder);
    bool stopping() const;

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    // Woken whenever a command or a scan ends.
    QWaitCondition m_settled;
    bool m_running = false;
    bool m_scanning = false;
    bool m_stopRequested = false;
    QString m_filePath;
    QQueue<Command> m_queue;
    QList<ProjectCacheEntry> m_entries;
    FileReaders m_readers;
    std::shared_ptr<ImageCache> m_imageCache;
};

} // namespace App
