/*
 * Turns a rendition into an element of the cache's JSON index and back, and builds and recognises
 * the names of its files. Each name starts with the digest of the caller's key, so a file name
 * alone leads back to the renditions of that key.
 */
#include "app/ImageCacheEntry.h"

#include <QCryptographicHash>
#include <QJsonValue>
#include <QRegularExpression>

namespace App {

// The picture, the saved flag and the serial are left out. The path is written, but fromJson does
// not read it back.
QJsonObject ImageCacheEntry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("key"), key);
    object.insert(QStringLiteral("filename"), filename);
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("date"), date.toString(Qt::TextDate));
    object.insert(QStringLiteral("bytes"), bytes);
    object.insert(QStringLiteral("importance"), importance);
    QJsonObject sizeObject;
    sizeObject.insert(QStringLiteral("w"), size.width());
    sizeObject.insert(QStringLiteral("h"), size.height());
    object.insert(QStringLiteral("size"), sizeObject);
    return object;
}

ImageCacheEntry ImageCacheEntry::fromJson(const QJsonObject &object)
{
    ImageCacheEntry entry;
    entry.key = object.value(QStringLiteral("key")).toString();
    entry.filename = object.value(QStringLiteral("filename")).toString();
    entry.date = QDateTime::fromString(object.value(QStringLiteral("date")).toString(), Qt::TextDate);
    entry.bytes = object.value(QStringLiteral("bytes")).toInt(0);
    entry.importance = object.value(QStringLiteral("importance")).toInt(0);
    const QJsonObject sizeObject = object.value(QStringLiteral("size")).toObject();
    // Without a size object the size keeps QSize's default of -1 x -1 rather than becoming 0 x 0.
    if (!sizeObject.isEmpty())
        entry.size = QSize(sizeObject.value(QStringLiteral("w")).toInt(), sizeObject.value(QStringLiteral("h")).toInt());
    entry.saved = true;
    return entry;
}

bool ImageCacheEntry::isCacheFileName(const QString &name)
{
    // A requested size may be invalid (-1 x -1), and the file is named after the request.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}--?[0-9]+_-?[0-9]+\\.png$"));
    // The optional minus signs let a -1 x -1 request through, whose file is "<digest>--1_-1.png".
    return pattern.match(name).hasMatch();
}

QString ImageCacheEntry::fileNameFor(const QString &digest, const QSize &requestedSize)
{
    return QStringLiteral("%1-%2_%3").arg(digest).arg(requestedSize.width()).arg(requestedSize.height()) +
           QStringLiteral(".png");
}

QString ImageCacheEntry::digestOf(const QString &key)
{
    // MD5 gives 16 bytes, hence the 32 hex digits that isCacheFileName demands.
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace App
