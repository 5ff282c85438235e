#pragma once

#include "app/ProjectCacheEntry.h"
#include "app/ProjectCacheWorker.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>

namespace App {

class ImageCache;

// The index of the project files the user has worked with or that lie under the home folder, for the
// home screen's list. The table lives on the GUI thread and is reloaded from "projects.json" each
// time the worker has written it.
//
// The document model sits above this library, so the project file's readers are handed in and the
// project's facts are passed by value.
class ProjectCache : public QObject
{
    Q_OBJECT

public:
    ProjectCache(const ProjectCacheWorker::FileReaders &readers, const std::shared_ptr<ImageCache> &imageCache,
                 QObject *parent = nullptr);
    ~ProjectCache() override;

    // The projects in the order they were last opened or saved in, the latest last.
    QList<ProjectCacheEntry> entries() const;
    bool isEmpty() const;
    void load();
    void stop();
    // stop, then wait up to the time given for the worker and a running scan; true when both ended.
    bool stopAndWait(int milliseconds);
    // Waits up to the time given until the worker has written every change asked for before and no
    // scan runs; true when it has.
    bool waitUntilIdle(int milliseconds);

    static QString filePath();
    static QString keyForPath(const QString &path);
    static QString thumbnailKey(const QString &key);

    // The application's cache, which opening and saving a project keep up to date; null when none.
    static ProjectCache *shared();
    static void setShared(ProjectCache *cache);

signals:
    void cacheUpdated();

public slots:
    // Records or refreshes the entry of a project that was just opened or saved, keeping its hidden flag.
    void upsert(const QString &filePath, const QString &name, const QPixmap &thumbnail);
    // The thumbnail inside a project file was written after its save: the entry takes the picture and
    // the file's dates, and keeps its place in the list (when it was opened, its hidden flag).
    void thumbnailWritten(const QString &filePath, const QString &name, const QPixmap &thumbnail);
    void remove(const QString &key);
    void setOpened(const QString &key, const QDateTime &date);
    void setHidden(const QString &key, bool hidden);
    void scanForNewProjects();
    void removeDeletedProjects();

private:
    // The index file as last read and its entries in file order.
    struct Index
    {
        QByteArray bytes;
        QList<ProjectCacheEntry> entries;
        bool isEmpty() const { return bytes.isEmpty(); }
        void clear()
        {
            bytes.clear();
            entries.clear();
        }
    };

    QHash<QString, ProjectCacheEntry> m_table;
    Index m_index;
    std::shared_ptr<ImageCache> m_imageCache;
    ProjectCacheWorker *m_worker = nullptr;
};

} // namespace App
