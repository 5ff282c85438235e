#pragma once

#include "project/AssetItem.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <FreeImage.h>

#include <memory>

namespace Project {

class AssetRelinkSearch;

// The registry of a project's image assets. Lives on the GUI thread.
// The owning project is read through its "filePath" and "lastSavePath" properties (or invokable
// methods of those names) for the project folder.
class AssetManager : public std::enable_shared_from_this<AssetManager>
{
public:
    explicit AssetManager(QObject *project);
    ~AssetManager();

    AssetManager(const AssetManager &) = delete;
    AssetManager &operator=(const AssetManager &) = delete;

    // Throws AssetException for a new file that cannot be typed or read, or whose decoded picture is
    // larger than the graphics device takes in one allocation (DeviceLimits::ofDevice).
    AssetItemPtr assetForFile(const QString &path);
    // The two halves of assetForFile for a caller that reads headers off the window's thread: the asset
    // registered for the file while the file is unchanged (null when there is none), and a new asset of the
    // file, read and checked as assetForFile does but not registered, which registerAsset then takes in.
    // readAsset runs on any thread; the others on the window's.
    AssetItemPtr unchangedAsset(const QString &path) const;
    AssetItemPtr readAsset(const QString &path);
    void registerAsset(const AssetItemPtr &asset);
    AssetItemPtr assetById(const AssetId &id) const;
    bool hasOfflineAssets() const;
    QList<AssetItemPtr> offlineAssets() const;
    QList<AssetItemPtr> assets() const;
    QDir projectFolder() const;

    QJsonObject toJson(const QList<AssetId> &ids) const;
    void fromJson(const QJsonObject &json);

    // Points an asset at another file. With autoRelink the other missing files are then looked
    // for near the new one by a background search (see relinkSearch); its results are applied
    // on this thread as they arrive.
    bool relinkAsset(const AssetId &id, const QString &newPath, bool autoRelink, bool notify);
    // The running or last auto-relink search, for progress, cancel and its finished count; null before the first.
    AssetRelinkSearch *relinkSearch() const;

    void sleep();
    void wake();
    bool isSleeping() const { return m_sleeping; }

    static QStringList supportedExtensions();
    static bool isSupportedFile(const QString &path);

private:
    bool hasUnchangedAsset(const QString &path) const;
    void autoRelink(const QString &oldFolder, const QString &newFolder);
    QString projectText(const char *name) const;

    QPointer<QObject> m_project;
    QHash<AssetId, AssetItemPtr> m_assets;
    QList<AssetId> m_order;
    QHash<QString, AssetId> m_idsByPath;
    QHash<QString, QDateTime> m_modifiedByPath;
    bool m_sleeping = false;
    QHash<AssetId, QByteArray> m_fingerprints;
    QPointer<AssetRelinkSearch> m_relinkSearch;
};

// Lower-case hex MD5 of the absolute path, modification time (seconds) and size; empty when missing.
QByteArray assetFingerprint(const QString &path);

void freeImageMessageHandler(FREE_IMAGE_FORMAT format, const char *message);

}
