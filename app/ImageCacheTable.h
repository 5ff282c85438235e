#pragma once

#include "app/ImageCacheEntry.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

namespace App {

// The renditions of the image cache, shared by its callers (GUI thread, project scan) and its
// worker. Every access holds the mutex; entries are values, so nobody keeps a pointer into the
// table after unlocking and the worker may drop an entry at any time.
struct ImageCacheTable
{
    QMutex mutex;
    // digest -> renditions of that key, most recently added first
    QMap<QString, QList<ImageCacheEntry>> entries;
    quint64 nextSerial = 1;

    // The caller holds the mutex for all of these.
    // Adds the rendition in front of the key's others, unless one of the same file name is there
    // with its picture in memory; returns whether it was added.
    bool add(ImageCacheEntry entry);
    ImageCacheEntry *find(const QString &digest, const QString &filename);
    ImageCacheEntry *find(const QString &digest, quint64 serial);
    void removeSerial(const QString &digest, quint64 serial);
    bool containsFileName(const QString &filename) const;
    qint64 savedBytes() const;
};

} // namespace App
