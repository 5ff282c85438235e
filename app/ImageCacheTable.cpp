/*
 * Finds, adds and drops renditions in two steps: the digest picks a list, then a scan of that list
 * matches a file name or a serial. The serial tells apart successive renditions of one file name,
 * so work begun on an old one cannot land on its successor. A pointer from find holds only while
 * the mutex is held and the list is unchanged.
 */
#include "app/ImageCacheTable.h"

#include <algorithm>

namespace App {

bool ImageCacheTable::add(ImageCacheEntry entry)
{
    // Numbered before the duplicate check, so a refused entry uses up a serial. A replacing entry
    // brings its new serial along, and lookups by the old one then miss.
    entry.serial = nextSerial++;
    ImageCacheEntry *existing = find(entry.key, entry.filename);
    if (!existing) {
        // Copied first because the entry itself is moved into the list.
        const QString digest = entry.key;
        entries[digest].prepend(std::move(entry));
        return true;
    }
    // Only a picture in memory is known to be sound; one that lives in its file alone may have
    // lost that file, so the picture at hand takes its place.
    if (existing->image.isNull()) {
        *existing = std::move(entry);
        return true;
    }
    return false;
}

ImageCacheEntry *ImageCacheTable::find(const QString &digest, quint64 serial)
{
    const auto renditions = entries.find(digest);
    if (renditions == entries.end())
        return nullptr;
    for (ImageCacheEntry &entry : *renditions) {
        if (entry.serial == serial)
            return &entry;
    }
    return nullptr;
}

void ImageCacheTable::removeSerial(const QString &digest, quint64 serial)
{
    const auto renditions = entries.find(digest);
    if (renditions == entries.end())
        return;
    renditions->erase(std::remove_if(renditions->begin(), renditions->end(),
                                     [serial](const ImageCacheEntry &entry) { return entry.serial == serial; }),
                      renditions->end());
    // Dropping the key with its last rendition leaves no empty list behind.
    if (renditions->isEmpty())
        entries.erase(renditions);
}

ImageCacheEntry *ImageCacheTable::find(const QString &digest, const QString &filename)
{
    const auto renditions = entries.find(digest);
    if (renditions == entries.end())
        return nullptr;
    for (ImageCacheEntry &entry : *renditions) {
        if (entry.filename == filename)
            return &entry;
    }
    return nullptr;
}

bool ImageCacheTable::containsFileName(const QString &filename) const
{
    const QString digest = filename.left(32);
    const auto renditions = entries.constFind(digest);
    if (renditions == entries.constEnd())
        return false;
    for (const ImageCacheEntry &entry : *renditions) {
        if (entry.filename == filename)
            return true;
    }
    return false;
}

qint64 ImageCacheTable::savedBytes() const
{
    qint64 total = 0;
    for (const QList<ImageCacheEntry> &renditions : entries) {
        for (const ImageCacheEntry &entry : renditions) {
            // An unsaved entry holds its in-memory byte count, which is not disk use: saved
            // entries of 3000 and 5000 beside an unsaved 40000 give 8000.
            if (entry.saved)
                total += entry.bytes;
        }
    }
    return total;
}

} // namespace App
