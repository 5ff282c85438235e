/*
 * Keeps pictures by key, in memory and as PNG files, with possibly several sizes (renditions) of
 * each. Lookups and stores work on a table shared with a worker, which is handed the saving,
 * moving and removing of files. One mutex guards the folder and the worker pointer, another the
 * table; where both are held, the state mutex is taken first, and keeping that order avoids a
 * deadlock. If no usable folder was found there is no worker: lookups then give a null image and
 * stores return the scaled picture without keeping it.
 */
#include "app/ImageCache.h"

#include "app/Constants.h"
#include "app/ImageCacheEntry.h"
#include "app/ImageCacheTable.h"
#include "app/ImageCacheWorker.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/Utilities.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

namespace App {

namespace {

const QString imageCacheMaxSizeMessage =
    QStringLiteral("Max supported cache size is 500MB. Application cannot exceed this.");

// The table is keyed by digests of this form, 32 lower-case hexadecimal digits, so an index entry
// with another kind of key could not be found by a lookup.
bool imageCacheIsDigest(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(key).hasMatch();
}

} // namespace

// The size limit is settled before the folder, because init() hands it to the worker. A refused
// setting does not stop construction: the default limit is used, or the cache is left without a
// worker.
ImageCache::ImageCache()
    : m_table(std::make_shared<ImageCacheTable>())
{
    LOG_INFO("core_image-cache") << QStringLiteral("Constructing new image cache");

    bool isNumber = false;
    const qint64 limit = Settings::instance().value(QStringLiteral("cache/maxSize")).toLongLong(&isNumber);
    // Zero is a valid limit; a negative, non-numeric or too large one is replaced by the default.
    if (isNumber && limit > maxSupportedSize) {
        refuse(imageCacheMaxSizeMessage);
        m_maxSize = defaultMaxSize;
    } else if (!isNumber || limit < 0) {
        refuse(QStringLiteral("The cache size setting is not a valid size; the default is used."));
        m_maxSize = defaultMaxSize;
    } else if (limit != m_maxSize) {
        LOG_INFO("core_image-cache") << QStringLiteral("Set cache max size to") << limit;
        m_maxSize = limit;
    }

    if (setCacheDir(QDir(Settings::instance().value(QStringLiteral("cache/dir")).toString())))
        init();
    // Set only now, so that setCacheDir() above does not call init() itself and the index is
    // loaded once.
    m_initialised = true;
}

ImageCache::~ImageCache()
{
    // The worker is moved out under the lock but destroyed at the end of the function, so the wait
    // for its tasks is not made with the mutex held.
    std::unique_ptr<ImageCacheWorker> worker;
    {
        QMutexLocker lock(&m_stateMutex);
        worker = std::move(m_worker);
    }
    // The worker's destructor waits for its queued tasks.
}

// Keeps the latest message for errorString(). A later successful call does not clear it.
void ImageCache::refuse(const QString &message)
{
    m_error = message;
    LOG_CRITICAL_ALWAYS("core_image-cache") << message;
}

// The worker is published last. Until then other calls find none and fall back, so they never work
// on a half-loaded table.
void ImageCache::init()
{
    LOG_INFO("core_image-cache") << QStringLiteral("init()");
    QDir folder;
    {
        QMutexLocker lock(&m_stateMutex);
        folder = m_folder;
    }

    QFile file(folder.absoluteFilePath(imageCacheIndexFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_WARNING("core_image-cache") << QStringLiteral("Cannot read data file; a new one will be created.");
    } else {
        QJsonParseError error;
        // Calling object() on a document that is not an object gives an empty one, so reading
        // "entries" before the checks does no harm.
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        const QJsonValue entries = document.object().value(QStringLiteral("entries"));
        if (error.error != QJsonParseError::NoError || !document.isObject() || !entries.isArray()) {
            LOG_WARNING("core_image-cache") << QStringLiteral("Cache data file format incorrect.");
        } else {
            const QJsonArray array = entries.toArray();
            int ignored = 0;
            QMutexLocker lock(&m_table->mutex);
            for (const QJsonValue &element : array) {
                // The file name must also begin with the entry's own digest, and a file already
                // listed is not taken twice, so no two loaded entries share a file.
                ImageCacheEntry entry = ImageCacheEntry::fromJson(element.toObject());
                // The index may have been damaged or edited by hand: an entry only ever names a
                // file of the cache's own pattern inside its folder, whatever "path" says.
                if (!imageCacheIsDigest(entry.key) || !ImageCacheEntry::isCacheFileName(entry.filename) ||
                    !entry.filename.startsWith(entry.key) || m_table->containsFileName(entry.filename)) {
                    ++ignored;
                    continue;
                }
                entry.path = folder.absoluteFilePath(entry.filename);
                m_table->add(std::move(entry));
            }
            lock.unlock();
            if (ignored > 0)
                LOG_WARNING("core_image-cache") << QStringLiteral("Ignored malformed cache entries:") << ignored;
            LOG_INFO("core_image-cache") << QStringLiteral("Existing cache loaded,") << array.size()
                                         << QStringLiteral("entries.");
        }
    }

    auto worker = std::make_unique<ImageCacheWorker>(folder, m_maxSize, m_table);
    // Called once the table holds the entries of the index, and before the worker is published, so
    // no store can be queued ahead of it.
    worker->removeUnlistedFiles();
    QMutexLocker lock(&m_stateMutex);
    m_worker = std::move(worker);
}

// Returns a null image on a miss. Exact and Near take the first rendition that fits, while
// LargestUpToDouble compares all of them.
QImage ImageCache::image(const QString &key, const QSize &size, SizeMatch match)
{
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_worker)
            return QImage();
    }
    const QString digest = ImageCacheEntry::digestOf(key);

    // The lock is held for the whole lookup: the worker may drop entries at any time.
    QMutexLocker lock(&m_table->mutex);
    const auto renditions = m_table->entries.find(digest);
    if (renditions == m_table->entries.end())
        return QImage();

    // Points into the table's own list, so it is valid only while the table lock is held.
    ImageCacheEntry *taken = nullptr;
    float bestScore = 10000000.0f;
    for (ImageCacheEntry &entry : *renditions) {
        // Without a valid size there is nothing to compare, so the first rendition is taken
        // whatever the match mode.
        if (!size.isValid() || match == Any) {
            taken = &entry;
            break;
        }
        if (match == Exact) {
            if (entry.size == size) {
                taken = &entry;
                break;
            }
        } else if (match == Near) {
            // The entry's shape is fitted into half and one and a half times the request. For a
            // request of 200x100, an entry of 240x120 lies between 100x50 and 300x150 and is
            // taken, while 400x200 is too large.
            const QSize low = entry.size.scaled(size * 0.5, Qt::KeepAspectRatio);
            const QSize high = entry.size.scaled(size * 1.5, Qt::KeepAspectRatio);
            if (entry.size.width() >= low.width() && entry.size.height() >= low.height() &&
                entry.size.width() <= high.width() && entry.size.height() <= high.height()) {
                taken = &entry;
                break;
            }
        } else if (match == LargestUpToDouble) {
            // The lowest score is the largest picture within double the request. For 100x100, an
            // 80x80 entry scores 40 and a 150x150 one -100, so the latter wins; 250x250 exceeds
            // 200x200 and is passed over.
            const QSize high = entry.size.scaled(size * 2, Qt::KeepAspectRatio);
            if (entry.size.width() <= high.width() && entry.size.height() <= high.height()) {
                const float score = float((size.width() - entry.size.width()) + (size.height() - entry.size.height()));
                if (score < bestScore) {
                    bestScore = score;
                    taken = &entry;
                }
            }
        } else {
            return QImage();
        }
    }
    if (!taken)
        return QImage();

    // Renewed on every hit, so the date tells the last use and not the time of storing.
    taken->date = QDateTime::currentDateTime();
    // A picture in memory is answered without touching the disk; a file is read at most once.
    if (taken->image.isNull() && taken->saved) {
        // A file that has gone clears the saved flag, so later lookups do not search for it again.
        // The null image returned makes imageOrStore() store the picture afresh.
        if (QFileInfo::exists(taken->path))
            taken->image.load(taken->path, "PNG");
        else
            taken->saved = false;
    }
    return taken->image;
}

// Qt pixmaps belong to the GUI thread, so other threads should use the QImage forms of these
// calls.
QPixmap ImageCache::pixmap(const QString &key, const QSize &size, SizeMatch match)
{
    return QPixmap::fromImage(image(key, size, match));
}

QImage ImageCache::storeImage(const QImage &picture, const QString &key, int importance, const QSize &size)
{
    {
        // Once set, the worker is given up only in the destructor, so it is still there when the
        // lock is taken again below.
        QMutexLocker lock(&m_stateMutex);
        if (!m_worker)
            return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

    ImageCacheEntry entry;
    entry.key = ImageCacheEntry::digestOf(key);
    entry.filename = ImageCacheEntry::fileNameFor(entry.key, size);
    // An invalid size means the picture's own size, and then no scaling is done.
    entry.size = size.isValid() ? size : picture.size();
    entry.image = picture.size() == entry.size
                      ? picture
                      : picture.scaled(entry.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    entry.bytes = entry.image.sizeInBytes();
    entry.importance = importance;
    entry.date = QDateTime::currentDateTime();
    // No file exists yet; while this is false, image() answers from memory alone.
    entry.saved = false;
    // Taken before the entry is moved into the table. QImage shares its pixels, so this copies
    // none.
    const QImage result = entry.image;

    // The folder is read under the same lock under which a move is queued, so the worker's move
    // either follows this rendition or the rendition is already placed in the new folder.
    QMutexLocker lock(&m_stateMutex);
    entry.path = m_folder.absoluteFilePath(entry.filename);
    {
        QMutexLocker tableLock(&m_table->mutex);
        m_table->add(std::move(entry));
    }
    // The table lock is already released, as the worker uses the table too, but the state lock
    // still keeps a folder change from coming between adding and saving.
    m_worker->save();
    return result;
}

QPixmap ImageCache::store(const QImage &picture, const QString &key, int importance, const QSize &size)
{
    return QPixmap::fromImage(storeImage(picture, key, importance, size));
}

QPixmap ImageCache::storePixmap(const QPixmap &picture, const QString &key, int importance, const QSize &size)
{
    return store(picture.toImage(), key, importance, size);
}

QImage ImageCache::imageOrStore(const QImage &picture, const QString &key, int importance, const QSize &size,
                                SizeMatch match)
{
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_worker)
            return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // The picture is scaled and stored only on a miss; on a hit the cached rendition is returned
    // and the one passed in is ignored.
    const QImage found = image(key, size, match);
    return found.isNull() ? storeImage(picture, key, importance, size) : found;
}

QPixmap ImageCache::pixmapOrStore(const QImage &picture, const QString &key, int importance, const QSize &size,
                                  SizeMatch match)
{
    return QPixmap::fromImage(imageOrStore(picture, key, importance, size, match));
}

// All renditions of the key leave the table before their files are queued for removal, so lookups
// miss at once. Holding the state lock throughout puts a store of the same key wholly before or
// wholly after.
void ImageCache::remove(const QString &key)
{
    QMutexLocker lock(&m_stateMutex);
    if (!m_worker)
        return;
    QList<ImageCacheEntry> removed;
    {
        QMutexLocker tableLock(&m_table->mutex);
        removed = m_table->entries.take(ImageCacheEntry::digestOf(key));
    }
    if (!removed.isEmpty())
        m_worker->removeFiles(removed);
}

void ImageCache::clear()
{
    QMutexLocker lock(&m_stateMutex);
    if (!m_worker)
        return;
    QList<ImageCacheEntry> removed;
    {
        QMutexLocker tableLock(&m_table->mutex);
        // The const view keeps the loop from detaching the hash, which would copy it if it were
        // shared.
        for (const QList<ImageCacheEntry> &renditions : qAsConst(m_table->entries))
            removed += renditions;
        m_table->entries.clear();
    }
    if (!removed.isEmpty())
        m_worker->removeFiles(removed);
}

QDir ImageCache::cacheDir() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_folder;
}

// A refused folder changes nothing: the former folder and worker stay in use. The disk checks are
// made without the lock, so lookups are not held up by them.
bool ImageCache::setCacheDir(const QDir &folder)
{
    {
        QMutexLocker lock(&m_stateMutex);
        // A default QDir means the current directory, so the flag is needed to tell "not set yet"
        // from a real choice of that directory.
        if (m_hasFolder && folder == m_folder)
            return true;
    }
    const QString path = folder.absolutePath();
    LOG_INFO("core_image-cache") << QStringLiteral("Set cache dir to") << path;

    if (!folder.exists() && !QDir().mkpath(path)) {
        refuse(QStringLiteral("Could not create cache directory (") + path + QLatin1Char(')'));
        return false;
    }
    if (!isWritableFolder(path)) {
        refuse(QStringLiteral("Cannot write to cache directory (") + path + QLatin1Char(')'));
        return false;
    }

    QMutexLocker lock(&m_stateMutex);
    const bool hadWorker = m_worker != nullptr;
    // Queued before m_folder changes and under the same lock, so entries stored earlier are
    // covered by the move and later ones get the new path.
    if (hadWorker)
        m_worker->moveCache(QDir(path));
    m_folder = QDir(path);
    m_hasFolder = true;
    // Released here because init() takes this mutex itself.
    lock.unlock();
    // A folder refused at start-up left the cache without a worker: this one is taken up as it is.
    if (!hadWorker && m_initialised)
        init();
    return true;
}

qint64 ImageCache::maxSize() const
{
    return m_maxSize;
}

// A refused value leaves the present limit in force. Without a worker the new limit is only
// remembered, and init() passes it on when a worker is made.
bool ImageCache::setMaxSize(qint64 bytes)
{
    if (bytes == m_maxSize)
        return true;
    if (bytes > maxSupportedSize) {
        refuse(imageCacheMaxSizeMessage);
        return false;
    }
    if (bytes < 0) {
        refuse(QStringLiteral("A cache size cannot be negative."));
        return false;
    }
    LOG_INFO("core_image-cache") << QStringLiteral("Set cache max size to") << bytes;
    m_maxSize = bytes;
    QMutexLocker lock(&m_stateMutex);
    if (m_worker)
        m_worker->setMaxSize(bytes);
    return true;
}

QString ImageCache::errorString() const
{
    return m_error;
}

// The state lock is held for the whole wait, so no store or removal can queue more work meanwhile;
// lookups on other threads wait as well.
void ImageCache::waitForWorker()
{
    QMutexLocker lock(&m_stateMutex);
    if (m_worker)
        m_worker->waitForDone();
}

namespace {

// Made on first use, so it does not depend on the order in which global objects are built.
std::shared_ptr<ImageCache> &sharedImageCache()
{
    static std::shared_ptr<ImageCache> instance;
    return instance;
}

} // namespace

std::shared_ptr<ImageCache> ImageCache::shared()
{
    return sharedImageCache();
}

// Passing null drops only this reference. The cache lives on while another holder, such as the
// application object, keeps it.
void ImageCache::setShared(std::shared_ptr<ImageCache> cache)
{
    sharedImageCache() = std::move(cache);
}

} // namespace App
