#pragma once

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <memory>

class QJsonObject;

namespace Project {

class AssetManager;
class AssetObserver;

using AssetId = QUuid;

// One file a project uses. Created by the asset manager, shared by the layer items that show it.
// Header and online fields are written by the GUI thread and read by the render thread, so every
// field below is guarded by the asset's own mutex.
class AssetItem
{
public:
    enum Type { Image = 0 };

    AssetItem(const QString &fileName, const std::shared_ptr<AssetManager> &manager);
    // Reads "id" and keeps the caller's resolved path; the caller settles the online state.
    AssetItem(const QJsonObject &json, const QString &resolvedFileName, const std::shared_ptr<AssetManager> &manager);
    virtual ~AssetItem();

    AssetItem(const AssetItem &) = delete;
    AssetItem &operator=(const AssetItem &) = delete;

    virtual void refresh(bool notify);
    virtual Type type() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    AssetId id() const { return m_id; }
    QString fileName() const;
    qint64 fileSize() const;
    bool isOnline() const;
    std::weak_ptr<AssetManager> manager() const { return m_manager; }

    // The path relative to projectFolder (absolute when it cannot be made relative).
    QJsonObject toJson(const QString &projectFolder) const;

    void updateOnlineState(bool notify);
    void notifyObservers();
    void addObserver(AssetObserver *observer);
    void removeObserver(AssetObserver *observer);

protected:
    friend class AssetManager;
    void setFileName(const QString &fileName);
    // Looks the file up and stores online state and size; does not notify.
    void lookUpFile();
    virtual void writeJsonFields(QJsonObject &json) const;
    // For subclasses that already hold m_mutex.
    QString fileNameLocked() const { return m_fileName; }
    qint64 fileSizeLocked() const { return m_fileSize; }
    bool isOnlineLocked() const { return m_online; }

    mutable QMutex m_mutex;

private:
    std::weak_ptr<AssetManager> m_manager;
    const AssetId m_id;
    QString m_fileName;
    qint64 m_fileSize = 0;
    bool m_online = false;
    QList<AssetObserver *> m_observers;
};

using AssetItemPtr = std::shared_ptr<AssetItem>;

}

Q_DECLARE_METATYPE(Project::AssetItemPtr)
Q_DECLARE_METATYPE(QList<Project::AssetItemPtr>)
