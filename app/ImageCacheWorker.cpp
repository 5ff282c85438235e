/*
 * Keeps the cache folder and its JSON index in step with the shared table, as tasks queued to a
 * pool with a single thread. A save writes the pictures that lack a file, then the index, and
 * starts a collection when the total nears the limit; a collection that drops entries saves again.
 * Tasks copy what they need under the table's mutex, do the slow file work without it, and lock
 * again to record results. Since callers may change the table in between, results are matched by
 * serial.
 */
#include "app/ImageCacheWorker.h"

#include "app/Constants.h"
#include "app/ImageCacheTable.h"
#include "app/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace App {

namespace {

// What writing one file needs, copied out of the table. QImage shares its pixels, so the copy is
// cheap, and the serial finds the entry again afterwards.
struct ImageCacheWorkerPicture
{
    quint64 serial;
    QString key;
    QString filename;
    QString path;
    QImage image;
};

// Notes only whether a picture is in memory instead of holding it, so a collection keeps no pixels
// alive.
struct ImageCacheWorkerCandidate
{
    quint64 serial;
    QString key;
    QString filename;
    QString path;
    int importance;
    QDateTime date;
    qint64 bytes;
    bool saved;
    bool inMemory;
};

} // namespace

ImageCacheWorker::ImageCacheWorker(const QDir &folder, qint64 maxSize, std::shared_ptr<ImageCacheTable> table)
    : m_pool(std::make_unique<QThreadPool>())
    , m_folder(folder)
    , m_maxSize(maxSize)
    , m_table(std::move(table))
{
    // One thread makes tasks run one after another in the order queued. The tasks rely on this
    // when they use the folder, the limit and the total without a lock.
    m_pool->setMaxThreadCount(1);
    QMutexLocker lock(&m_table->mutex);
    m_total = m_table->savedBytes();
}

ImageCacheWorker::~ImageCacheWorker()
{
    // Queued tasks capture this, so they must finish before the members go.
    m_pool->waitForDone();
}

void ImageCacheWorker::queue(std::function<void()> task)
{
    m_pool->start(std::move(task));
}

void ImageCacheWorker::moveCache(const QDir &folder)
{
    queue([this, folder] { moveCacheTask(folder); });
}

void ImageCacheWorker::setMaxSize(qint64 maxSize)
{
    queue([this, maxSize] { setMaxSizeTask(maxSize); });
}

void ImageCacheWorker::removeFiles(const QList<ImageCacheEntry> &removed)
{
    // The list is captured by value, so the task does not depend on the caller's copy.
    queue([this, removed] { removeFilesTask(removed); });
}

void ImageCacheWorker::save()
{
    queue([this] { saveTask(); });
}

void ImageCacheWorker::removeUnlistedFiles()
{
    queue([this] { removeUnlistedFilesTask(); });
}

void ImageCacheWorker::waitForDone()
{
    // Must not be called from within a task, which would then wait for itself.
    m_pool->waitForDone();
}

QString ImageCacheWorker::indexPath() const
{
    return m_folder.absoluteFilePath(imageCacheIndexFileName);
}

void ImageCacheWorker::moveCacheTask(const QDir &folder)
{
    const QString oldPath = m_folder.absolutePath();
    const QString newPath = folder.absolutePath();
    // Going on with the same folder would end in deleting the index just saved, because the old
    // and new index paths would be one. Cleaning makes spellings such as "a/b/../b" and "a/b"
    // compare equal.
    if (QDir::cleanPath(oldPath) == QDir::cleanPath(newPath))
        return;

    // Only the cache's own files move: the folder may hold anything else of the user's.
    const QStringList names = m_folder.entryList(QDir::Files);
    for (const QString &name : names) {
        if (!ImageCacheEntry::isCacheFileName(name))
            continue;
        // QFile::rename does not overwrite an existing file. After a failure the entry still gets
        // the new path below; if nothing lies there and the picture is in memory, the save writes
        // it afresh.
        if (!QFile::rename(m_folder.absoluteFilePath(name), folder.absoluteFilePath(name)))
            LOG_CRITICAL_ALWAYS("core_image-cache") << QStringLiteral("Cache move failed.") << name;
    }
    // The file browsers' thumbnail and view-settings files would otherwise keep the old folder from
    // ever being empty.
    for (const QString &name : {QStringLiteral("Thumbs.db"), QStringLiteral(".DS_Store")})
        QFile::remove(m_folder.absoluteFilePath(name));

    // Taken before the folder changes, as indexPath() is built from it.
    const QString oldIndex = indexPath();
    m_folder = folder;
    {
        QMutexLocker lock(&m_table->mutex);
        for (QList<ImageCacheEntry> &renditions : m_table->entries) {
            for (ImageCacheEntry &entry : renditions)
                entry.path = m_folder.absoluteFilePath(entry.filename);
        }
    }
    // Paths have to be updated by now, since the save writes pictures and index entries from them.
    saveTask();
    // The old index goes only once a new one exists, so a failed save does not leave the cache
    // without any index.
    if (QFile::exists(indexPath()))
        QFile::remove(oldIndex);
}

void ImageCacheWorker::setMaxSizeTask(qint64 maxSize)
{
    const qint64 previous = m_maxSize;
    m_maxSize = maxSize;
    // Raising the limit frees nothing, so only a lower one needs a collection.
    if (m_maxSize < previous)
        collectGarbage();
}

void ImageCacheWorker::removeFilesTask(const QList<ImageCacheEntry> &removed)
{
    for (const ImageCacheEntry &entry : removed)
        QFile::remove(entry.path);
}

void ImageCacheWorker::saveTask()
{
    if (QCoreApplication::closingDown())
        return;
    // The folder may have been deleted by hand while the program runs.
    QDir().mkpath(m_folder.absolutePath());
    // Pictures come before the index because writing them replaces the in-memory byte counts with
    // the file sizes that the index records.
    writePendingPictures();
    writeIndex();
    if (double(m_total) >= collectionStartRatio * double(m_maxSize))
        collectGarbage();
}

// Works in three phases: copy the pictures under the lock, encode and write them without it, then
// lock again to mark as saved those whose entry is still there.
void ImageCacheWorker::writePendingPictures()
{
    QList<ImageCacheWorkerPicture> pending;
    QList<ImageCacheWorkerPicture> kept;
    {
        QMutexLocker lock(&m_table->mutex);
        for (const QList<ImageCacheEntry> &renditions : qAsConst(m_table->entries)) {
            for (const ImageCacheEntry &entry : renditions) {
                if (entry.image.isNull())
                    continue;
                const ImageCacheWorkerPicture picture{entry.serial, entry.key, entry.filename, entry.path, entry.image};
                if (entry.saved)
                    kept.append(picture);
                else
                    pending.append(picture);
            }
        }
    }
    // A picture still in memory whose file was deleted behind the cache's back is written again.
    for (const ImageCacheWorkerPicture &picture : qAsConst(kept)) {
        if (!QFileInfo::exists(picture.path))
            pending.append(picture);
    }

    QList<QPair<ImageCacheWorkerPicture, qint64>> written;
    for (const ImageCacheWorkerPicture &picture : qAsConst(pending)) {
        // QSaveFile puts the file in place only on commit, so a failed write leaves no partial
        // PNG. The entry is not updated, and the next save tries again.
        QSaveFile file(picture.path);
        if (file.open(QIODevice::WriteOnly) && picture.image.save(&file, "PNG") && file.commit())
            written.append({picture, QFileInfo(picture.path).size()});
        else
            LOG_WARNING("core_image-cache") << QStringLiteral("Cannot write cache file") << picture.path;
    }

    QStringList stale;
    QMutexLocker lock(&m_table->mutex);
    for (const auto &result : qAsConst(written)) {
        // Say serial 7 is written while its key is removed and stored again as serial 9 under the
        // same name. The lookup for 7 misses, 9 is not marked as saved, and the file stays because
        // 9 owns that name.
        ImageCacheEntry *entry = m_table->find(result.first.key, result.first.serial);
        if (entry && entry->path == result.first.path) {
            entry->saved = true;
            entry->bytes = result.second;
        } else if (!m_table->find(result.first.key, result.first.filename)) {
            // Removed while it was being written: nothing will ever list this file.
            stale.append(result.first.path);
        }
    }
    // Counted afresh, as entries have just become saved and their byte counts have changed.
    m_total = m_table->savedBytes();
    lock.unlock();
    for (const QString &path : qAsConst(stale))
        QFile::remove(path);
}

bool ImageCacheWorker::writeIndex()
{
    QJsonArray array;
    {
        QMutexLocker lock(&m_table->mutex);
        for (const QList<ImageCacheEntry> &renditions : qAsConst(m_table->entries)) {
            // Oldest first, so that reading the index back, which puts each rendition in front of
            // the ones read before, restores the most-recent-first order.
            for (auto entry = renditions.crbegin(); entry != renditions.crend(); ++entry)
                array.append(entry->toJson());
        }
    }
    QJsonObject index;
    index.insert(QStringLiteral("version"), QCoreApplication::applicationVersion());
    index.insert(QStringLiteral("date"), QDateTime::currentDateTime().toString(Qt::TextDate));
    index.insert(QStringLiteral("entries"), array);

    // Written aside and renamed, so an exit during the write leaves the previous index whole.
    QSaveFile file(indexPath());
    if (!file.open(QIODevice::WriteOnly)) {
        LOG_WARNING("core_image-cache") << QStringLiteral("Cannot write to cache data file.");
        return false;
    }
    file.write(QJsonDocument(index).toJson(QJsonDocument::Indented));
    // An error during the write above also shows up here, as commit then fails and the previous
    // index stays.
    if (!file.commit()) {
        LOG_WARNING("core_image-cache") << QStringLiteral("Cannot write to cache data file.");
        return false;
    }
    return true;
}

// Copies the table's entries, deletes files from the least valuable up until enough is freed, then
// drops their entries and saves the index.
void ImageCacheWorker::collectGarbage()
{
    LOG_INFO("core_image-cache") << QStringLiteral("Garbage collection begun...");
    if (QCoreApplication::closingDown())
        return;

    QList<ImageCacheWorkerCandidate> candidates;
    {
        QMutexLocker lock(&m_table->mutex);
        m_total = m_table->savedBytes();
        for (const QList<ImageCacheEntry> &renditions : qAsConst(m_table->entries)) {
            for (const ImageCacheEntry &entry : renditions) {
                candidates.append({entry.serial, entry.key, entry.filename, entry.path, entry.importance, entry.date, entry.bytes,
                                   entry.saved, !entry.image.isNull()});
            }
        }
    }
    // Aims below the limit so that the next few stores do not trigger another collection. Were the
    // ratio 0.75, a total of 950 against a limit of 1000 would give an excess of 200.
    qint64 excess = qint64(float(m_total) - float(m_maxSize) * collectionTargetRatio);
    if (excess <= 0) {
        LOG_INFO("core_image-cache") << QStringLiteral("Nothing to collect, cache is within max size limit.");
        return;
    }
    LOG_INFO("core_image-cache") << excess << QStringLiteral("bytes need to be culled.");

    // Importance outweighs age: a rendition of importance 0 used today goes before one of
    // importance 5 last used a year ago.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ImageCacheWorkerCandidate &a, const ImageCacheWorkerCandidate &b) {
                         if (a.importance != b.importance)
                             return a.importance < b.importance;
                         return a.date < b.date;
                     });

    QList<ImageCacheWorkerCandidate> removed;
    for (const ImageCacheWorkerCandidate &candidate : qAsConst(candidates)) {
        // The last file may free more than needed: with an excess of 200, two files of 150 are
        // deleted and the excess ends at -100.
        if (excess <= 0)
            break;
        if (!candidate.saved) {
            // Not written yet, so nothing on disk to free; one whose picture is gone as well is dead.
            if (!candidate.inMemory)
                removed.append(candidate);
            continue;
        }
        // A file that cannot be deleted keeps its entry, and the loop moves on. A missing file
        // whose picture is in memory is passed over too, since the next save writes it again.
        const QFileInfo file(candidate.path);
        if (file.exists()) {
            const qint64 fileSize = file.size();
            if (QFile::remove(candidate.path)) {
                removed.append(candidate);
                m_total -= fileSize;
                excess -= fileSize;
            }
        } else if (!candidate.inMemory) {
            // Its file is gone and nothing can bring it back; counting it would keep every later
            // save collecting in vain.
            removed.append(candidate);
            m_total -= candidate.bytes;
            excess -= candidate.bytes;
        }
    }

    {
        QMutexLocker lock(&m_table->mutex);
        // Removal by serial spares a rendition stored under the same name since the candidates
        // were copied.
        for (const ImageCacheWorkerCandidate &candidate : qAsConst(removed))
            m_table->removeSerial(candidate.key, candidate.serial);
        // The recount replaces the running subtraction, because callers may have changed the table
        // meanwhile.
        m_total = m_table->savedBytes();
    }

    if (excess > 0)
        LOG_CRITICAL_ALWAYS("core_image-cache") << QStringLiteral("Garbage collection incomplete; ran out of files to cull.");
    // Saving takes the dropped entries out of the index. It may start another collection if the
    // total is still high, and the cycle ends with a round that removes nothing.
    if (!removed.isEmpty())
        saveTask();
    LOG_INFO("core_image-cache") << QStringLiteral("Garbage collection completed.") << removed.size()
                                 << QStringLiteral("entries removed. New cache size is") << m_total
                                 << QStringLiteral("bytes.");
}

// Deletes files that carry a cache name but have no entry. With an empty table that means every
// such file, so the table must be filled before this runs.
void ImageCacheWorker::removeUnlistedFilesTask()
{
    const QStringList names = m_folder.entryList(QDir::Files);
    QStringList unlisted;
    {
        QMutexLocker lock(&m_table->mutex);
        for (const QString &name : names) {
            if (ImageCacheEntry::isCacheFileName(name) && !m_table->containsFileName(name))
                unlisted.append(name);
        }
    }
    int deleted = 0;
    // Deleting happens after the lock is released, so callers do not wait for the disk.
    for (const QString &name : qAsConst(unlisted)) {
        if (QFile::remove(m_folder.absoluteFilePath(name)))
            ++deleted;
    }
    if (deleted > 0)
        LOG_INFO("core_image-cache") << QStringLiteral("Deleted cache files missing from the index:") << deleted;
}

} // namespace App
