#pragma once

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

namespace App {

struct ImageCacheTable;
class ImageCacheWorker;

// Scaled renditions of pictures (thumbnails, previews) kept in memory and as PNG files in a cache
// folder, so views need not rebuild them from their sources. A caller names a picture by a key of
// its own and asks for it at a size; a null result means the caller renders it and stores it.
// All file work runs on the cache's worker thread.
//
// The QImage functions may be called from any thread; the QPixmap ones belong to the GUI thread.
class ImageCache
{
public:
    enum SizeMatch { Exact = 0, Near = 1, Any = 2, LargestUpToDouble = 3 };

    static constexpr qint64 maxSupportedSize = 500000000;
    static constexpr qint64 defaultMaxSize = 100000000;

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache &) = delete;
    ImageCache &operator=(const ImageCache &) = delete;

    QPixmap pixmap(const QString &key, const QSize &size, SizeMatch match);
    QImage image(const QString &key, const QSize &size, SizeMatch match);

    // Caches the picture at the size and returns it at once; the file is written by the worker.
    QPixmap store(const QImage &image, const QString &key, int importance, const QSize &size);
    QPixmap storePixmap(const QPixmap &pixmap, const QString &key, int importance, const QSize &size);
    QImage storeImage(const QImage &image, const QString &key, int importance, const QSize &size);

    // A lookup, and a store on a miss.
    QPixmap pixmapOrStore(const QImage &image, const QString &key, int importance, const QSize &size,
                          SizeMatch match);
    QImage imageOrStore(const QImage &image, const QString &key, int importance, const QSize &size,
                        SizeMatch match);

    void remove(const QString &key);
    void clear();

    QDir cacheDir() const;
    bool setCacheDir(const QDir &folder);
    qint64 maxSize() const;
    bool setMaxSize(qint64 bytes);
    // The message of the last refused folder or size limit.
    QString errorString() const;

    // Blocks until every queued file operation has finished.
    void waitForWorker();

    // The application's cache, which the application object installs at start-up; null in code
    // that runs without one (tools, tests of single widgets), where thumbnails are simply not kept.
    static std::shared_ptr<ImageCache> shared();
    static void setShared(std::shared_ptr<ImageCache> cache);

private:
    void init();
    void refuse(const QString &message);

    bool m_initialised = false;
    QString m_error;
    // Guards the worker pointer and the folder, which the project scan reads off the GUI thread.
    mutable QMutex m_stateMutex;
    std::unique_ptr<ImageCacheWorker> m_worker;
    QDir m_folder;
    bool m_hasFolder = false;
    qint64 m_maxSize = 0;
    std::shared_ptr<ImageCacheTable> m_table;
};

} // namespace App
