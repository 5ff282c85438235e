/*
 * Holds the project list that is written to the index file and works through queued commands on
 * its own thread. Callers change the list under m_mutex and queue a write; run takes the commands
 * in order but hands a scan to the thread pool, so a scan can overlap later commands. A successful
 * write is announced with cacheUpdated. m_wake rouses the thread for work or a stop, and m_settled
 * rouses those waiting for it to become idle or for a scan to end. After a stop request, commands
 * still queued are not run.
 */
#include "app/ProjectCacheWorker.h"

#include "app/Constants.h"
#include "app/ImageCache.h"
#include "app/Log.h"
#include "app/ProjectCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

namespace App {

ProjectCacheWorker::ProjectCacheWorker(const QString &filePath, const QList<ProjectCacheEntry> &entries,
                                       const FileReaders &readers, const std::shared_ptr<ImageCache> &imageCache)
    : m_filePath(filePath)
    , m_entries(entries)
    , m_readers(readers)
    , m_imageCache(imageCache)
{
}

ProjectCacheWorker::~ProjectCacheWorker()
{
    // Destroying a running thread aborts the process; the owner waits before it deletes.
    stopAndWait(-1);
}

void ProjectCacheWorker::upsert(const ProjectCacheEntry &entry)
{
    QMutexLocker locker(&m_mutex);
    // Entries are equal when key and path are, so this drops the outdated version whatever its
    // dates. The new one goes to the end, the place of the latest project.
    m_entries.removeAll(entry);
    m_entries.append(entry);
    // The write takes the list as it stands when it runs, so a write queued earlier may already
    // include this change.
    m_queue.enqueue(WriteFile);
    m_wake.wakeAll();
}

void ProjectCacheWorker::refresh(ProjectCacheEntry entry)
{
    QMutexLocker locker(&m_mutex);
    // A thumbnail written late keeps the project's place among those opened after it.
    const int known = m_entries.indexOf(entry);
    if (known >= 0) {
        // This list is ahead of the caller's table while a write or reload is pending; setOpened,
        // for one, changes only this list at first.
        entry.opened = m_entries.at(known).opened;
        entry.hidden = m_entries.at(known).hidden;
        m_entries[known] = entry;
    } else {
        m_entries.append(entry);
    }
    m_queue.enqueue(WriteFile);
    m_wake.wakeAll();
}

void ProjectCacheWorker::queueScan()
{
    QMutexLocker locker(&m_mutex);
    // Leaves no gap for a second scan: run sets m_scanning in the same locked section in which it
    // takes the command out of the queue.
    if (m_scanning || m_queue.contains(ScanForNewProjects))
        return;
    m_queue.enqueue(ScanForNewProjects);
    m_wake.wakeAll();
}

void ProjectCacheWorker::queueRemoveDeleted()
{
    QMutexLocker locker(&m_mutex);
    m_queue.enqueue(RemoveDeletedProjects);
    m_wake.wakeAll();
}

void ProjectCacheWorker::requestStop()
{
    QMutexLocker locker(&m_mutex);
    // Set under the mutex, so run cannot miss the wake-up between testing the flag and starting to
    // wait.
    m_stopRequested = true;
    requestInterruption();
    m_wake.wakeAll();
}

// A negative time waits without limit. Both waits share one deadline, so together they stay within
// the time given. After false, the thread or a scan may still be using this object, and deleting
// it blocks until they end.
bool ProjectCacheWorker::stopAndWait(int milliseconds)
{
    requestStop();
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(milliseconds));
    if (!wait(deadline))
        return false;
    // Checked once the thread has ended: no new scan can start then, so m_scanning can only turn
    // false.
    QMutexLocker locker(&m_mutex);
    while (m_scanning) {
        if (!m_settled.wait(&m_mutex, deadline))
            return false;
    }
    return true;
}

bool ProjectCacheWorker::waitUntilIdle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(milliseconds));
    QMutexLocker locker(&m_mutex);
    // m_running covers a command already taken from the queue, m_scanning a scan that goes on in
    // the pool after its command is done.
    while (!m_queue.isEmpty() || m_running || m_scanning) {
        if (!m_settled.wait(&m_mutex, deadline))
            return false;
    }
    return true;
}

// Takes the mutex itself, so it must be called without holding it.
bool ProjectCacheWorker::stopping() const
{
    QMutexLocker locker(&m_mutex);
    return m_stopRequested || QCoreApplication::closingDown();
}

void ProjectCacheWorker::run()
{
    for (;;) {
        QMutexLocker locker(&m_mutex);
        while (m_queue.isEmpty() && !m_stopRequested)
            m_wake.wait(&m_mutex);
        if (m_stopRequested)
            return;
        const Command command = m_queue.dequeue();
        if (command == ScanForNewProjects)
            m_scanning = true;
        m_running = true;
        locker.unlock();

        switch (command) {
        case WriteFile:
            writeFile();
            break;
        case ScanForNewProjects:
            // On the pool, so writes asked for meanwhile are not held up by a long walk.
            QThreadPool::globalInstance()->start([this] { scanForNewProjects(); });
            break;
        case RemoveDeletedProjects:
            removeDeleted();
            break;
        }
        locker.relock();
        m_running = false;
        m_settled.wakeAll();
    }
}

// Called by the worker thread and by a scan on the pool. The mutex stays locked until the return,
// so their writes cannot overlap and the file shows one state of the list. Callers must not hold
// it.
void ProjectCacheWorker::writeFile()
{
    LOG_INFO("core_project-cache") << QStringLiteral("Writing cache file...");
    QMutexLocker locker(&m_mutex);
    QJsonArray entries;
    for (const ProjectCacheEntry &entry : qAsConst(m_entries))
        entries.append(entry.toJson());
    const QJsonObject index{{QStringLiteral("version"), QCoreApplication::applicationVersion()},
                            {QStringLiteral("date"), QDateTime::currentDateTime().toString(Qt::TextDate)},
                            {QStringLiteral("entries"), entries}};
    // The list and the hidden flags must survive an exit or a full disk during the write.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the index only in commit, so a failed
    // write leaves the previous index in place. No signal is sent then and the table is not
    // reloaded.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(index).toJson(QJsonDocument::Indented)) < 0
        || !file.commit()) {
        LOG_WARNING("core_project-cache") << QStringLiteral("Cannot write to cache data file.") << file.errorString();
        return;
    }
    emit cacheUpdated();
}

void ProjectCacheWorker::removeDeleted()
{
    LOG_INFO("core_project-cache") << QStringLiteral("Checking for missing projects...");
    int missing = 0;
    {
        // Locked in a block of its own, because writeFile below takes the mutex again.
        QMutexLocker locker(&m_mutex);
        // A copy to walk through, since removeAll changes m_entries. The contains test keeps an
        // entry listed twice from being counted twice.
        const QList<ProjectCacheEntry> entries = m_entries;
        for (const ProjectCacheEntry &entry : entries) {
            if (!QFileInfo::exists(entry.path) && m_entries.contains(entry)) {
                m_entries.removeAll(entry);
                ++missing;
            }
        }
    }
    // Runs even when nothing was missing; the signal then makes ProjectCache reload its table from
    // the list kept here.
    writeFile();
    LOG_INFO("core_project-cache") << QStringLiteral("Cleanup completed.") << missing << QStringLiteral("entries removed.");
}

void ProjectCacheWorker::scanForNewProjects()
{
    LOG_INFO("core_project-cache") << QStringLiteral("Scanning the filesystem for unknown projects...");
    const int found = scanFolder(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    LOG_INFO("core_project-cache") << QStringLiteral("Scan completed, found") << found << QStringLiteral("new project(s).");
    // A scan cut short by a stop request does not write what it found.
    if (found > 0 && !stopping())
        writeFile();
    QMutexLocker locker(&m_mutex);
    // Cleared only after the write, because stopAndWait takes a false value to mean that the scan
    // no longer uses this object.
    m_scanning = false;
    m_settled.wakeAll();
}

// Returns the number of entries added. The mutex is held only to search and to append, not while
// project files are read, so the GUI thread can record projects during a long walk.
int ProjectCacheWorker::scanFolder(const QString &folder)
{
    int added = 0;
    // Without QDir::Hidden the walk skips hidden files and does not descend into hidden folders.
    QDirIterator files(folder, {QStringLiteral("*") + documentExtension}, QDir::Files | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (stopping())
            break;
        const QString key = ProjectCache::keyForPath(file.absoluteFilePath());
        {
            QMutexLocker locker(&m_mutex);
            bool known = false;
            // Known projects are sorted out before a reader has to open the file. Only the key is
            // compared here, not the path as well.
            for (const ProjectCacheEntry &entry : qAsConst(m_entries)) {
                if (entry.key == key) {
                    known = true;
                    break;
                }
            }
            if (known)
                continue;
        }
        // Without an isCompatibleFile reader no file is accepted and the scan adds nothing;
        // without readThumbnail an entry is still added, but no picture is stored.
        if (!file.isReadable() || !m_readers.isCompatibleFile || !m_readers.isCompatibleFile(file.absoluteFilePath()))
            continue;
        const ProjectCacheEntry entry = ProjectCacheEntry::fromFile(key, file, m_readers.readThumbnail, m_imageCache.get());
        QMutexLocker locker(&m_mutex);
        m_entries.append(entry);
        ++added;
    }
    return added;
}

} // namespace App
