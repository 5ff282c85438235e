/*
 * Finds missing files by name on a worker thread. run() searches the new folder, then climbs to
 * its parents; searchFolder() walks each tree and hands the files to matchFile(), which takes
 * found assets off the pending list. The walk ends early once that list is empty or m_cancelled is
 * set, by a caller or by the spent entry budget. Nothing resets the flags, the count or the
 * matches, so one object serves one search.
 */
#include "project/AssetRelinkSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace Project {

AssetRelinkSearch::AssetRelinkSearch(const QList<Missing> &missing, const QString &newFolder, const QString &commonFolder,
                                     QObject *parent)
    : QObject(parent), m_missing(missing), m_newFolder(newFolder), m_commonFolder(commonFolder)
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &AssetRelinkSearch::finished);
}

AssetRelinkSearch::~AssetRelinkSearch()
{
    // The worker runs on this object, so it must end before the members go; cancelling first keeps
    // the wait short.
    cancel();
    m_watcher.waitForFinished();
}

void AssetRelinkSearch::start()
{
    m_watcher.setFuture(QtConcurrent::run([this] { run(); }));
}

bool AssetRelinkSearch::isRunning() const
{
    return m_watcher.isRunning();
}

void AssetRelinkSearch::waitForFinished()
{
    m_watcher.waitForFinished();
}

void AssetRelinkSearch::cancel()
{
    m_cancelled = true;
}

QHash<AssetId, QString> AssetRelinkSearch::matches() const
{
    // Written only by the worker, read once it has finished.
    return m_watcher.isRunning() ? QHash<AssetId, QString>() : m_matches;
}

void AssetRelinkSearch::reportApplied(int fixed)
{
    m_fixed = fixed;
    Q_EMIT applied(fixed);
}

QString AssetRelinkSearch::climbLimit(const QString &newFolder, const QString &commonFolder, const QString &homeFolder)
{
    const QString folder = QDir::cleanPath(newFolder);
    const auto isAncestor = [&folder](const QString &candidate) {
        const QString clean = QDir::cleanPath(candidate);
        // An empty candidate would leave a bare slash as the prefix, which fits any absolute Unix
        // path.
        if (candidate.isEmpty() || QDir(clean).isRoot())
            return false;
        // The slash keeps siblings apart: /data/img is an ancestor of /data/img/new but not of
        // /data/img2.
        return folder == clean || folder.startsWith(clean + QLatin1Char('/'));
    };
    if (isAncestor(commonFolder))
        return QDir::cleanPath(commonFolder);
    if (isAncestor(homeFolder))
        return QDir::cleanPath(homeFolder);
    return QString();
}

void AssetRelinkSearch::run()
{
    QList<Missing> pending = m_missing;
    QStringList visited;
    const QString limit = climbLimit(m_newFolder, m_commonFolder, QDir::homePath());
    QString folder = QDir::cleanPath(m_newFolder);
    searchFolder(folder, 0, pending, visited);
    int climbed = 0;
    // With the limit /data, a start in /data/a/b searches that folder, then /data/a, then /data.
    // An empty limit never equals the folder, so maximumClimb and the root alone bound the climb.
    while (!pending.isEmpty() && !m_cancelled && folder != limit && climbed < maximumClimb) {
        QDir dir(folder);
        if (!dir.cdUp() || dir.isRoot())
            break;
        folder = dir.absolutePath();
        ++climbed;
        searchFolder(folder, 0, pending, visited);
    }
}

void AssetRelinkSearch::matchFile(const QString &path, QList<Missing> &pending)
{
    const QString name = QFileInfo(path).fileName();
    // Runs backwards because removeAt shifts just the entries already checked. Missing assets that
    // share a file name all get this path, and a later file cannot replace it.
    for (int i = pending.size() - 1; i >= 0; --i) {
        if (pending.at(i).fileName == name) {
            m_matches.insert(pending.at(i).id, path);
            pending.removeAt(i);
        }
    }
}

void AssetRelinkSearch::searchFolder(const QString &folder, int depth, QList<Missing> &pending, QStringList &visited)
{
    if (pending.isEmpty() || m_cancelled || depth > maximumDepth)
        return;
    // Folders are told apart by their real location, so two names for one folder count once.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.append(canonical);

    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : files) {
        if (++m_entries > maximumEntries) {
            m_truncated = true;
            m_cancelled = true;
            return;
        }
        matchFile(dir.absoluteFilePath(name), pending);
        if (pending.isEmpty())
            return;
    }
    // True when this folder's files carried the count to or past a multiple of 1000: 1990 plus 30
    // files gives 2020, and 20 < 30.
    if (m_entries % 1000 < files.size())
        Q_EMIT progress(m_entries);

    // Symbolic links to folders are never followed: a link back up the tree would loop forever.
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    QStringList deferred;
    for (const QString &name : folders) {
        if (++m_entries > maximumEntries) {
            m_truncated = true;
            m_cancelled = true;
            return;
        }
        bool named = false;
        for (const Missing &missing : qAsConst(pending)) {
            // A loose substring test, which affects the order alone: a folder "im" also counts as
            // named by "/data/images/a.png".
            if (missing.absolutePath.contains(name)) {
                named = true;
                break;
            }
        }
        // A folder whose name occurs in a missing file's path is the likeliest place: look there first.
        if (named)
            searchFolder(dir.absoluteFilePath(name), depth + 1, pending, visited);
        else
            deferred.append(name);
        if (pending.isEmpty() || m_cancelled)
            return;
    }
    for (const QString &name : qAsConst(deferred)) {
        searchFolder(dir.absoluteFilePath(name), depth + 1, pending, visited);
        if (pending.isEmpty() || m_cancelled)
            return;
    }
}

}
