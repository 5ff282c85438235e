#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QSize>
#include <QString>

namespace App {

// One rendition of a cached picture: a key at one size, kept in memory and as a PNG file in the
// cache folder.
struct ImageCacheEntry
{
    QString key;      // MD5 digest of the caller's key text, 32 lower-case hex digits
    QString filename; // "<digest>-<width>_<height>.png", always a plain name inside the cache folder
    QString path;     // absolute path of the file: the folder the worker keeps the cache in + filename
    QSize size;
    QImage image;     // null until stored in this run or first loaded from the file
    QDateTime date;   // creation, then the last lookup that returned this rendition
    qint64 bytes = 0; // in-memory byte count until the file is written, then the file's size
    int importance = 0;
    bool saved = false;
    // Tells a rendition from a later one of the same file name; given by the table, never stored.
    quint64 serial = 0;

    // The index element of this rendition.
    QJsonObject toJson() const;
    // An entry read from an index element; saved is set and path left for the caller to place.
    static ImageCacheEntry fromJson(const QJsonObject &object);

    // True for names the cache itself gives its files; nothing else in a folder is ever touched.
    static bool isCacheFileName(const QString &name);
    static QString fileNameFor(const QString &digest, const QSize &requestedSize);
    static QString digestOf(const QString &key);
};

} // namespace App
