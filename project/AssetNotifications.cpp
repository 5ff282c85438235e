/*
 * Creates the single sender of asset events on first use and registers the types that queued
 * signals carry under their spelled names. The static emit functions all send through that one
 * object.
 */
#include "project/AssetNotifications.h"

namespace Project {

AssetNotifications::AssetNotifications()
    : QObject(nullptr)
{
    // Queued connections need the names as the signals spell them.
    qRegisterMetaType<QUuid>("AssetId");
    qRegisterMetaType<AssetItemPtr>("Project::AssetItemPtr");
    qRegisterMetaType<QList<AssetItemPtr>>("QList<Project::AssetItemPtr>");
}

AssetNotifications *AssetNotifications::instance()
{
    // C++ initialises a local static once, even when several threads arrive here together.
    static AssetNotifications *const notifications = new AssetNotifications;
    return notifications;
}

void AssetNotifications::emitLoadAlreadyDone(AssetId id)
{
    Q_EMIT instance()->loadAlreadyDone(id);
}

void AssetNotifications::emitBatchLoadQueued(int count)
{
    Q_EMIT instance()->batchLoadQueued(count);
}

void AssetNotifications::emitError(const QString &message)
{
    Q_EMIT instance()->error(message);
}

}
