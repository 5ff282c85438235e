#pragma once

#include "app/ImageCacheEntry.h"

#include <QDir>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace App {

struct ImageCacheTable;

// Does the image cache's file work on one private thread: writes new renditions and the index,
// deletes renditions, moves the cache folder and keeps the folder below its size limit. Every
// public operation queues one task and returns at once; tasks run one at a time, in order.
class ImageCacheWorker
{
public:
    ImageCacheWorker(const QDir &folder, qint64 maxSize, std::shared_ptr<ImageCacheTable> table);
    // Waits for the queued tasks.
    ~ImageCacheWorker();

    void moveCache(const QDir &folder);
    void setMaxSize(qint64 maxSize);
    void remove(const QString &digest);
    void addAndSave(const QString &digest, ImageCacheEntry entry);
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
    void removeTask(const QString &digest);
    void addAndSaveTask(const QString &digest, std::optional<ImageCacheEntry> entry);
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
