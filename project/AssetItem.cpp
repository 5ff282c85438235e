/*
 * Tracks one file on disk: its path, its size, whether it can be read, and the observers told
 * after a new lookup. refresh() goes through updateOnlineState(), which calls lookUpFile() and
 * then, if asked, notifyObservers(). These methods take m_mutex themselves and it is not
 * recursive, so they must not be called while it is held.
 */
#include "project/AssetItem.h"

#include "app/Log.h"
#include "project/AssetObserver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutexLocker>

namespace Project {

AssetItem::AssetItem(const QString &fileName, const std::shared_ptr<AssetManager> &manager)
    : m_manager(manager), m_id(QUuid::createUuid()), m_fileName(fileName)
{
    updateOnlineState(true);
    LOG_INFO("project_asset-manager") << QStringLiteral("Creating new asset") << m_id << m_fileName;
}

AssetItem::AssetItem(const QJsonObject &json, const QString &resolvedFileName, const std::shared_ptr<AssetManager> &manager)
    : m_manager(manager), m_id(QUuid(json.value(QStringLiteral("id")).toString())), m_fileName(resolvedFileName)
{
}

AssetItem::~AssetItem()
{
    LOG_INFO("project_asset-manager") << QStringLiteral("Asset deleted") << m_id;
}

QString AssetItem::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileName;
}

qint64 AssetItem::fileSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileSize;
}

bool AssetItem::isOnline() const
{
    QMutexLocker lock(&m_mutex);
    return m_online;
}

void AssetItem::setFileName(const QString &fileName)
{
    QMutexLocker lock(&m_mutex);
    m_fileName = fileName;
}

void AssetItem::refresh(bool notify)
{
    {
        QMutexLocker lock(&m_mutex);
        m_fileSize = 0;
    }
    updateOnlineState(notify);
}

void AssetItem::lookUpFile()
{
    // The file is checked before the lock is taken, since fileName() locks too.
    const QFileInfo info(fileName());
    const bool online = info.exists() && info.isFile() && info.isReadable();
    QMutexLocker lock(&m_mutex);
    m_online = online;
    // An offline file leaves the old size in place, which is why refresh() sets it to 0 first.
    if (online)
        m_fileSize = info.size();
}

void AssetItem::updateOnlineState(bool notify)
{
    lookUpFile();
    if (notify)
        notifyObservers();
}

void AssetItem::notifyObservers()
{
    // Observers are called from a copy and without the lock; one that reads the asset or removes
    // itself in the callback would otherwise deadlock.
    QList<AssetObserver *> observers;
    {
        QMutexLocker lock(&m_mutex);
        observers = m_observers;
    }
    for (AssetObserver *observer : observers)
        observer->assetRefreshed();
}

void AssetItem::addObserver(AssetObserver *observer)
{
    QMutexLocker lock(&m_mutex);
    m_observers.append(observer);
}

void AssetItem::removeObserver(AssetObserver *observer)
{
    QMutexLocker lock(&m_mutex);
    m_observers.removeAll(observer);
}

QJsonObject AssetItem::toJson(const QString &projectFolder) const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), m_id.toString());
    json.insert(QStringLiteral("filename"), QDir(projectFolder).relativeFilePath(fileName()));
    writeJsonFields(json);
    return json;
}

void AssetItem::writeJsonFields(QJsonObject &) const
{
}

}
