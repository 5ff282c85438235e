/*
 * Builds project entries from three sources: the stored index, a project open in the program and a
 * file met by the folder scan. Creation and modification times are not stored in the index but
 * read from the project file when an entry is built or refreshed. The two builders that start from
 * a project file also put its thumbnail into the image cache, sized to a common bound, unless the
 * application is closing down or no cache is given.
 */
#include "app/ProjectCacheEntry.h"

#include "app/ImageCache.h"
#include "app/ProjectCache.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace App {

namespace {

const QSize projectCacheEntryThumbnailBound(400, 267);

} // namespace

QJsonObject ProjectCacheEntry::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("key"), key);
    json.insert(QStringLiteral("filename"), filename);
    json.insert(QStringLiteral("path"), path);
    json.insert(QStringLiteral("hidden"), hidden);
    // Qt::TextDate carries no milliseconds, so a time read back is cut to the whole second.
    // fromJson has to use the same format.
    json.insert(QStringLiteral("opened"), opened.toString(Qt::TextDate));
    return json;
}

// Missing or mistyped values do not fail: strings come out empty, hidden false and opened invalid.
ProjectCacheEntry ProjectCacheEntry::fromJson(const QJsonObject &json)
{
    ProjectCacheEntry entry;
    entry.key = json.value(QStringLiteral("key")).toString();
    entry.filename = json.value(QStringLiteral("filename")).toString();
    entry.path = json.value(QStringLiteral("path")).toString();
    entry.hidden = json.value(QStringLiteral("hidden")).toBool(false);
    entry.opened = QDateTime::fromString(json.value(QStringLiteral("opened")).toString(), Qt::TextDate);
    entry.readFileDates();
    return entry;
}

void ProjectCacheEntry::readFileDates()
{
    // Reset first, because load calls this on entries that already have dates, and a file deleted
    // since then must not keep its old ones.
    created = QDateTime();
    modified = QDateTime();
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists()) {
        created = info.birthTime();
        modified = info.lastModified();
    }
}

ProjectCacheEntry ProjectCacheEntry::fromProject(const QString &key, const QString &filePath, const QString &name,
                                                 const QPixmap &thumbnail, ImageCache *imageCache)
{
    ProjectCacheEntry entry;
    entry.key = key;
    entry.filename = name;
    entry.path = filePath;
    const QFileInfo info(filePath);
    const QDateTime now = QDateTime::currentDateTime();
    if (info.exists()) {
        entry.created = info.birthTime();
        entry.modified = info.lastModified();
    } else {
        // A project without a file on disk still gets valid dates.
        entry.created = now;
        entry.modified = now;
    }
    // The project has just been opened or saved: either way the user is working on it now.
    entry.opened = now;
    if (!QCoreApplication::closingDown() && imageCache) {
        const QString thumbnailKey = ProjectCache::thumbnailKey(key);
        // Queued before the store, so the worker drops the old renditions before writing the new one. A
        // file without a thumbnail keeps none of an earlier state either.
        imageCache->remove(thumbnailKey);
        if (!thumbnail.isNull()) {
            const QSize size = fitThumbnailSize(thumbnail.size(), projectCacheEntryThumbnailBound);
            imageCache->storeImage(thumbnail.toImage(), thumbnailKey, 1, size);
        }
    }
    return entry;
}

// The thumbnail is a QImage because the scan runs on a pool thread, where a QPixmap must not be
// used.
ProjectCacheEntry ProjectCacheEntry::fromFile(const QString &key, const QFileInfo &file,
                                              const std::function<QImage(const QString &)> &readThumbnail,
                                              ImageCache *imageCache)
{
    ProjectCacheEntry entry;
    entry.key = key;
    // Keeps the text before the first dot: "plan.v2.ext" becomes "plan".
    entry.filename = file.fileName().section(QLatin1Char('.'), 0, 0);
    entry.path = file.absoluteFilePath();
    entry.created = file.birthTime();
    entry.modified = file.lastModified();
    // The scan cannot tell when the user last opened the file, so the modification time stands in.
    entry.opened = entry.modified;
    if (QCoreApplication::closingDown() || !imageCache || !readThumbnail)
        return entry;
    const QImage thumbnail = readThumbnail(entry.path);
    if (!thumbnail.isNull()) {
        const QSize size = fitThumbnailSize(thumbnail.size(), projectCacheEntryThumbnailBound);
        imageCache->imageOrStore(thumbnail, ProjectCache::thumbnailKey(key), 1, size, ImageCache::Exact);
    }
    return entry;
}

// Small sizes are scaled up as well: 100x50 in a bound of 400x267 gives 400x200.
QSize fitThumbnailSize(const QSize &size, const QSize &bound)
{
    // Keeps the divisions below from dividing by zero; the caller gets an invalid size.
    if (size.width() <= 0 || size.height() <= 0)
        return QSize();
    const float ratio = float(size.width()) / float(size.height());
    const float boundWidth = float(bound.width());
    const float boundHeight = float(bound.height());
    float width;
    float height;
    // A wide picture takes the full width first: 800x400 gives 400x200. For 1000x800 the height
    // would be 320, above 267, so the height decides instead: 267 * 1.25 = 333.75, which gives
    // 333x267.
    if (size.width() > size.height()) {
        width = boundWidth;
        height = boundWidth / ratio;
        if (height > boundHeight) {
            width = boundHeight * ratio;
            height = boundHeight;
        }
    } else {
        // Square and tall pictures take the full height first: 600x800 gives 200.25 by 267, cut to
        // 200x267. The width test matters for narrow bounds: 800x800 in 100x267 would be 267 wide
        // and becomes 100x100.
        width = boundHeight * ratio;
        height = boundHeight;
        if (width > boundWidth) {
            width = boundWidth;
            height = boundWidth / ratio;
        }
    }
    return QSize(int(width), int(height));
}

} // namespace App
