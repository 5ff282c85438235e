#include "app/ImageCacheTable.h"

namespace App {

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
            if (entry.saved)
                total += entry.bytes;
        }
    }
    return total;
}

} // namespace App
