#pragma once

#include "app/ImageCacheEntry.h"

#include <QDir>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace App {

struct ImageCacheTable;

// Does the image cache's file work on one private thread: writes new renditions and the index,
// deletes renditions, moves the cache folder and keeps the folder below its size limit. Every
// public operation queues one task and returns at once; tasks run one at a time, in order.
// Callers add and take renditions in the shared table themselves, so a lookup right after a store
// or a removal already sees it; the worker follows with the files.
class ImageCacheWorker
{
public:
    ImageCacheWorker(const QDir &folder, qint64 maxSize, std::shared_ptr<ImageCacheTable> table);
    // Waits for the queued tasks.
    ~ImageCacheWorker();

    void moveCache(const QDir &folder);
    void setMaxSize(qint64 maxSize);
    // Deletes the files of renditions already taken out of the table.
    void removeFiles(const QList<ImageCacheEntry> &removed);
    // Writes the pictures not yet on disk and the index, and collects garbage when the cache is
    // nearly full.
    void save();
    // Deletes cache files that the index does not list, left behind when the program stopped
    // between writing a file and writing the index.
    void removeUnlistedFiles();

    void waitForDone();

    static constexpr double collectionStartRatio = 1.0 - double(0.1f);
    static constexpr float collectionTargetRatio = 0.75f;

private:
    void queue(std::function<void()> task);

    void moveCacheTask(const QDir &folder);
    void setMaxSizeTask(qint64 maxSize);
    void removeFilesTask(const QList<ImageCacheEntry> &removed);
    void saveTask();
    void removeUnlistedFilesTask();
    void collectGarbage();

    void writePendingPictures();
    bool writeIndex();
    QString indexPath() const;

    std::unique_ptr<QThreadPool> m_pool;
    QDir m_folder;
    qint64 m_total = 0;
    qint64 m_maxSize = 0;
    std::shared_ptr<ImageCacheTable> m_table;
};

} // namespace App
