/*
 * Keeps a table of known projects for the GUI thread and passes changes to a worker, which holds
 * the list that is written to the index file. Opening or saving a project updates the table at
 * once and queues a write; once the worker has written, its signal runs load, which rebuilds the
 * table from the file. The first load has to come before the worker is created, because the worker
 * starts from a copy of those entries. Thumbnails go to the image cache under a key derived from
 * the project's key.
 */
#include "app/ProjectCache.h"

#include "app/ImageCache.h"
#include "app/Log.h"
#include "app/Utilities.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace App {

namespace {

// Not owned; the destructor of the instance it points to resets it to null.
ProjectCache *projectCacheShared = nullptr;

} // namespace

ProjectCache::ProjectCache(const ProjectCacheWorker::FileReaders &readers,
                           const std::shared_ptr<ImageCache> &imageCache, QObject *parent)
    : QObject(parent)
    , m_imageCache(imageCache)
{
    LOG_INFO("core_project-cache") << QStringLiteral("Initialising project cache");
    load();
    m_worker = new ProjectCacheWorker(filePath(), entries(), readers, imageCache);
    // The worker emits from its own thread or from a pool thread, so the automatic connection
    // queues load onto the thread this object lives in, and m_table needs no lock.
    connect(m_worker, &ProjectCacheWorker::cacheUpdated, this, &ProjectCache::load);
    m_worker->start(QThread::LowPriority);
}

ProjectCache::~ProjectCache()
{
    if (projectCacheShared == this)
        projectCacheShared = nullptr;
    // Blocks without a time limit until the worker's thread and a running scan have ended, since
    // both use the worker's members.
    delete m_worker;
}

QList<ProjectCacheEntry> ProjectCache::entries() const
{
    // In the index's order, which is the order the projects were last opened or saved in; those
    // changed since the index was read come at the end.
    QList<ProjectCacheEntry> ordered;
    ordered.reserve(m_table.size());
    QSet<QString> listed;
    for (const ProjectCacheEntry &indexed : m_index.entries) {
        const auto entry = m_table.constFind(indexed.key);
        // An index that lists a key twice still yields one entry: at the place of its first
        // mention, with the values of its last, because load inserts in file order.
        if (entry != m_table.constEnd() && !listed.contains(indexed.key)) {
            ordered.append(entry.value());
            listed.insert(indexed.key);
        }
    }
    for (auto entry = m_table.constBegin(); entry != m_table.constEnd(); ++entry) {
        if (!listed.contains(entry.key()))
            ordered.append(entry.value());
    }
    return ordered;
}

bool ProjectCache::isEmpty() const
{
    return m_table.isEmpty();
}

QString ProjectCache::filePath()
{
    return QDir::toNativeSeparators(cacheLocation() + QStringLiteral("/projects.json"));
}

// Hashes the text of the path as given, so two spellings of one path make two keys. The scan
// passes absolute paths; other callers must do the same to match its entries.
QString ProjectCache::keyForPath(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ProjectCache::thumbnailKey(const QString &key)
{
    return QStringLiteral("projects_") + key;
}

ProjectCache *ProjectCache::shared()
{
    return projectCacheShared;
}

void ProjectCache::setShared(ProjectCache *cache)
{
    projectCacheShared = cache;
}

// Rebuilds the table from the file alone. If the file cannot be read or has no "entries" value,
// the table stays empty and cacheUpdated is not emitted.
void ProjectCache::load()
{
    m_table.clear();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        m_index.clear();
        LOG_WARNING("core_project-cache") << QStringLiteral("Cannot read data file.");
        return;
    }
    const QByteArray bytes = file.readAll();
    // The home page reloads the index each time it opens, mostly unchanged: the same text gives the
    // same entries, so only the project files' dates are read again.
    if (m_index.isEmpty() || bytes != m_index.bytes) {
        // Cleared before parsing, so a malformed file leaves no bytes behind that a later load
        // could take for unchanged. An empty file comes here too and is rejected below.
        m_index.clear();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (!document.isObject() || !document.object().contains(QStringLiteral("entries"))) {
            LOG_WARNING("core_project-cache") << QStringLiteral("Cache data file format incorrect.");
            return;
        }
        const QJsonArray entries = document.object().value(QStringLiteral("entries")).toArray();
        for (const QJsonValue &value : entries)
            m_index.entries.append(ProjectCacheEntry::fromJson(value.toObject()));
        m_index.bytes = bytes;
    } else {
        for (ProjectCacheEntry &entry : m_index.entries)
            entry.readFileDates();
    }
    for (const ProjectCacheEntry &entry : qAsConst(m_index.entries))
        m_table.insert(entry.key, entry);
    LOG_INFO("core_project-cache") << QStringLiteral("Existing cache loaded,") << m_index.entries.size()
                                   << QStringLiteral("entries.");
    emit cacheUpdated();
}

void ProjectCache::stop()
{
    m_worker->requestStop();
}

bool ProjectCache::stopAndWait(int milliseconds)
{
    return m_worker->stopAndWait(milliseconds);
}

// Covers the worker only: the reload it triggers arrives through the event loop, so the table may
// still be the old one when this returns.
bool ProjectCache::waitUntilIdle(int milliseconds)
{
    return m_worker->waitUntilIdle(milliseconds);
}

void ProjectCache::upsert(const QString &filePath, const QString &name, const QPixmap &thumbnail)
{
    const QString key = keyForPath(filePath);
    ProjectCacheEntry entry = ProjectCacheEntry::fromProject(key, filePath, name, thumbnail, m_imageCache.get());
    const auto known = m_table.constFind(key);
    // fromProject leaves hidden false, so the flag is taken over from the old entry.
    if (known != m_table.constEnd())
        entry.hidden = known->hidden;
    m_table.insert(key, entry);
    m_worker->upsert(entry);
}

void ProjectCache::thumbnailWritten(const QString &filePath, const QString &name, const QPixmap &thumbnail)
{
    const QString key = keyForPath(filePath);
    ProjectCacheEntry entry = ProjectCacheEntry::fromProject(key, filePath, name, thumbnail, m_imageCache.get());
    const auto known = m_table.constFind(key);
    if (known != m_table.constEnd()) {
        // fromProject sets opened to the current time, but a late thumbnail does not count as
        // opening the project.
        entry.opened = known->opened;
        entry.hidden = known->hidden;
    }
    m_table.insert(key, entry);
    // The worker's list is the one written: the place it keeps is taken there.
    m_worker->refresh(entry);
}

// The worker goes by the disk, not by this key: it drops entries whose project file no longer
// exists. Delete the file first, or the entry comes back with the reload after the write.
void ProjectCache::remove(const QString &key)
{
    m_table.remove(key);
    m_worker->queueRemoveDeleted();
}

// Leaves m_table alone: the new date shows after the worker's write and the reload. The worker
// also moves the entry to the end of its list.
void ProjectCache::setOpened(const QString &key, const QDateTime &date)
{
    ProjectCacheEntry entry = m_table.value(key);
    // An unknown key yields a default entry, which must not reach the index.
    if (entry.filename.isEmpty() || entry.path.isEmpty())
        return;
    entry.opened = date;
    m_worker->upsert(entry);
}

void ProjectCache::setHidden(const QString &key, bool hidden)
{
    ProjectCacheEntry entry = m_table.value(key);
    if (entry.filename.isEmpty() || entry.path.isEmpty())
        return;
    entry.hidden = hidden;
    m_worker->upsert(entry);
}

// Does nothing while a scan is already queued or running.
void ProjectCache::scanForNewProjects()
{
    m_worker->queueScan();
}

void ProjectCache::removeDeletedProjects()
{
    m_worker->queueRemoveDeleted();
}

} // namespace App
