#pragma once

#include "project/AssetItem.h"

#include <QObject>

namespace Project {

// The one process-wide sender of asset events. Created on first use and never deleted; signals
// emitted on the render thread reach GUI receivers queued.
class AssetNotifications : public QObject
{
    Q_OBJECT

public:
    static AssetNotifications *instance();

    static void emitLoadAlreadyDone(AssetId id);
    static void emitBatchLoadQueued(int count);
    static void emitError(const QString &message);

Q_SIGNALS:
    void loadStarted(AssetId id, QString filename, qlonglong filesize, QString filetype);
    void loadAlreadyDone(AssetId id);
    void loadSuccess(AssetId id);
    void loadFailed(AssetId id);
    // A reduced picture of the asset (a row's thumbnail) is being read from its file, on the thread
    // that reads it.
    void previewStarted(AssetId id);
    void batchLoadQueued(int count);
    void requestRender();
    void relinkSuccess(AssetId id);
    void error(QString message);

private:
    AssetNotifications();
};

}
