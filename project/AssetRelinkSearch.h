#pragma once

#include "project/AssetItem.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

namespace Project {

// Looks for missing image files around a folder the user just relinked to: first that folder,
// then each parent up to the folder the project's images share (never above the user's home or a
// few levels, never the file-system root). Runs on a worker thread, follows no symbolic links to
// folders and stops at a depth and entry budget, so a huge or looping tree cannot hang the program.
class AssetRelinkSearch : public QObject
{
    Q_OBJECT

public:
    struct Missing
    {
        AssetId id;
        QString absolutePath;
        QString fileName;
    };
    // Folder levels below a searched folder, entries looked at in total, parents climbed at most.
    static constexpr int maximumDepth = 8;
    static constexpr int maximumEntries = 100000;
    static constexpr int maximumClimb = 3;

    AssetRelinkSearch(const QList<Missing> &missing, const QString &newFolder, const QString &commonFolder,
                      QObject *parent = nullptr);
    ~AssetRelinkSearch() override;

    void start();
    bool isRunning() const;
    // Blocks until the search ends; for callers without an event loop.
    void waitForFinished();
    // Asset id -> the file found for it.
    QHash<AssetId, QString> matches() const;
    bool wasTruncated() const { return m_truncated.load(); }
    // Called by the asset manager once it has applied the matches on the GUI thread.
    void reportApplied(int fixed);
    int fixedCount() const { return m_fixed; }

    // Topmost folder the climb may reach from newFolder, given the assets' common folder.
    static QString climbLimit(const QString &newFolder, const QString &commonFolder, const QString &homeFolder);

public Q_SLOTS:
    void cancel();

Q_SIGNALS:
    void progress(int entriesVisited);
    void finished();
    void applied(int fixed);

private:
    void run();
    void searchFolder(const QString &folder, int depth, QList<Missing> &pending, QStringList &visited);
    void matchFile(const QString &path, QList<Missing> &pending);

    QList<Missing> m_missing;
    QString m_newFolder;
    QString m_commonFolder;
    QHash<AssetId, QString> m_matches;
    QFutureWatcher<void> m_watcher;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_truncated{false};
    int m_entries = 0;
    int m_fixed = 0;
};

}
