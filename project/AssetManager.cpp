/*
 * Keeps a project's image assets in a hash by id, with a separate list of ids for their order and
 * two hashes by path that tell whether a file is already known and unchanged. New files pass
 * through reading, a size check against the graphics device and then registration, while loading a
 * project registers its entries without that size check. Missing files are relinked one at a time
 * or by a background search whose matches come back through the same relink call. Fingerprints
 * taken on sleep decide which assets wake refreshes.
 */
#include "project/AssetManager.h"

#include "app/DeviceLimits.h"
#include "app/Log.h"
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetNotifications.h"
#include "project/AssetRelinkSearch.h"
#include "project/ColorManagement.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QVariant>

#include <lcms2.h>

namespace Project {

// Both message handlers are process-wide settings of their libraries, so building a manager
// replaces whatever was installed before. Asking for the notifications object here makes the
// constructing thread its owner, unless something used it earlier.
AssetManager::AssetManager(QObject *project)
    : m_project(project)
{
    LOG_INFO("project_asset-manager") << QStringLiteral("AssetManager started");
    FreeImage_SetOutputMessage(freeImageMessageHandler);
    cmsSetLogErrorHandler(ColorManagement::littleCmsErrorHandler);
    AssetNotifications::instance();
}

AssetManager::~AssetManager()
{
    // Deleting the search also drops the finished connection, because the search is that
    // connection's context object. The pointer is null when no search was started or it is already
    // gone, and delete then does nothing.
    delete m_relinkSearch.data();
    LOG_INFO("project_asset-manager") << QStringLiteral("AssetManager destroyed.");
}

QString AssetManager::projectText(const char *name) const
{
    // The guarded pointer turns null once the project object is destroyed, and callers then get an
    // empty text.
    if (!m_project)
        return QString();
    const QVariant value = m_project->property(name);
    if (value.isValid())
        return value.toString();
    // An invalid value means the project has no property of this name, so the name is tried as an
    // invokable method. The direct connection runs it before the call returns, which the return
    // argument needs. If there is no such method either, the text stays empty.
    QString text;
    QMetaObject::invokeMethod(m_project.data(), name, Qt::DirectConnection, Q_RETURN_ARG(QString, text));
    return text;
}

QDir AssetManager::projectFolder() const
{
    return QFileInfo(projectText("filePath")).absoluteDir();
}

bool AssetManager::hasUnchangedAsset(const QString &path) const
{
    const auto id = m_idsByPath.constFind(path);
    const auto modified = m_modifiedByPath.constFind(path);
    // Both hashes are filled together by registerAsset, so a path missing from either was not
    // registered.
    if (id == m_idsByPath.constEnd() || modified == m_modifiedByPath.constEnd())
        return false;
    const AssetItemPtr asset = m_assets.value(id.value());
    if (!asset)
        return false;
    return modified.value() == QFileInfo(asset->fileName()).lastModified();
}

void AssetManager::registerAsset(const AssetItemPtr &asset)
{
    // An id already known keeps its place in the order and only has its asset replaced. Every id
    // in m_order must have an entry in m_assets, because the loops over m_order use the looked-up
    // asset without a null check.
    if (!m_assets.contains(asset->id()))
        m_order.append(asset->id());
    m_assets.insert(asset->id(), asset);
    const QString path = asset->fileName();
    m_idsByPath.insert(path, asset->id());
    m_modifiedByPath.insert(path, QFileInfo(path).lastModified());
}

AssetItemPtr AssetManager::assetForFile(const QString &path)
{
    if (const AssetItemPtr unchanged = unchangedAsset(path))
        return unchanged;
    // When reading throws, registration is never reached and the registry stays as it was.
    const AssetItemPtr asset = readAsset(path);
    registerAsset(asset);
    return asset;
}

AssetItemPtr AssetManager::unchangedAsset(const QString &path) const
{
    return hasUnchangedAsset(path) ? m_assets.value(m_idsByPath.value(path)) : AssetItemPtr();
}

AssetItemPtr AssetManager::readAsset(const QString &path)
{
    // shared_from_this needs a manager that is already held by a shared_ptr, so one built on the
    // stack cannot read assets.
    const auto asset = std::make_shared<AssetItemImage>(path, shared_from_this());
    // A picture is uploaded in one allocation: one the device cannot take would never be drawn, and is
    // refused before it becomes a layer.
    const DeviceLimits device = DeviceLimits::ofDevice();
    // Negative values are clamped before the conversion to unsigned, where they would become huge.
    // The product needs 64 bits: a pitch of 320000 bytes times 20000 rows is 6400000000, beyond
    // the 32-bit range.
    const quint64 bytes = quint64(qMax(0, asset->pitch())) * quint64(qMax(0, asset->height()));
    if (!device.holdsAllocation(bytes)) {
        const QLocale locale = QLocale::c();
        const QString beyond = device.isAssured()
            ? QStringLiteral("more than the %5 every graphics device holds in one piece, and the graphics device is "
                             "not set up yet to tell whether it holds more. Try again in a moment.")
            : QStringLiteral("more than the %5 the graphics device can hold in one piece.");
        // The %5 marker sits in the second half of the sentence, so the halves are joined before
        // any argument is filled in. The last call supplies both sizes, for %4 and %5.
        throw AssetException(AssetException::NotSupported,
                             (QStringLiteral("\"%1\" is %2 x %3 pixels, %4 decoded, ") + beyond)
                                 .arg(QFileInfo(path).fileName())
                                 .arg(asset->width())
                                 .arg(asset->height())
                                 .arg(locale.formattedDataSize(qint64(bytes)),
                                      locale.formattedDataSize(qint64(device.maxAllocation()))));
    }
    return asset;
}

AssetItemPtr AssetManager::assetById(const AssetId &id) const
{
    // An unknown id gives a null pointer, which callers have to check.
    return m_assets.value(id);
}

QList<AssetItemPtr> AssetManager::assets() const
{
    QList<AssetItemPtr> list;
    // The hash has no stable order, so the list follows m_order, in which assets were first
    // registered.
    for (const AssetId &id : m_order)
        list.append(m_assets.value(id));
    return list;
}

QList<AssetItemPtr> AssetManager::offlineAssets() const
{
    QList<AssetItemPtr> list;
    for (const AssetId &id : m_order) {
        const AssetItemPtr &asset = m_assets[id];
        if (!asset->isOnline())
            list.append(asset);
    }
    return list;
}

bool AssetManager::hasOfflineAssets() const
{
    return !offlineAssets().isEmpty();
}

QJsonObject AssetManager::toJson(const QList<AssetId> &ids) const
{
    QJsonObject json;
    const QString folder = projectFolder().absolutePath();
    // The set makes repeated ids harmless and lookups quick, and ids the registry does not know
    // are left out of the result.
    const QSet<AssetId> wanted(ids.begin(), ids.end());
    for (const AssetId &id : m_order) {
        if (wanted.contains(id))
            json.insert(id.toString(), m_assets.value(id)->toJson(folder));
    }
    return json;
}

void AssetManager::fromJson(const QJsonObject &json)
{
    // All four containers describe the same assets and are emptied together, otherwise a path
    // could still lead to an id that is gone.
    m_assets.clear();
    m_order.clear();
    m_idsByPath.clear();
    m_modifiedByPath.clear();
    const QDir folder = projectFolder();
    const QDir lastSaveFolder = QFileInfo(projectText("lastSavePath")).absoluteDir();
    // A QJsonObject iterates by sorted key, so after loading, m_order follows the id texts rather
    // than the order in which the assets were first added.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QString stored = object.value(QStringLiteral("filename")).toString();
        // A relative name is resolved against the project folder, so "img/a.png" in /home/p
        // becomes /home/p/img/a.png. An absolute name is kept, apart from the cleaning of parts
        // such as "..".
        QString path = QDir::cleanPath(folder.absoluteFilePath(stored));
        if (!QFileInfo::exists(path)) {
            // A project file copied elsewhere without its images still finds them where it was saved.
            const QString candidate = QDir::cleanPath(lastSaveFolder.absoluteFilePath(stored));
            // When the file is in neither place, the path under the current project folder stands,
            // and the asset is registered with it all the same.
            if (QFileInfo::exists(candidate))
                path = candidate;
        }
        AssetItemPtr asset = std::make_shared<AssetItemImage>(object, path, shared_from_this());
        registerAsset(asset);
    }
}

bool AssetManager::relinkAsset(const AssetId &id, const QString &newPath, bool autoRelink, bool notify)
{
    const QFileInfo info(newPath);
    if (!info.exists() || !info.isFile() || !isSupportedFile(newPath))
        return false;
    if (const AssetItemPtr asset = m_assets.value(id)) {
        // The old folder has to be read before setFileName replaces the path it comes from.
        const QString oldFolder = QFileInfo(asset->fileName()).path();
        LOG_INFO("project_asset-manager") << QStringLiteral("Relinking asset") << id << QStringLiteral("new filename") << newPath;
        asset->setFileName(newPath);
        asset->refresh(notify);
        // The parameter hides the method of the same name, hence the explicit this.
        if (autoRelink)
            this->autoRelink(oldFolder, QFileInfo(newPath).path());
    }
    Q_EMIT AssetNotifications::instance()->relinkSuccess(id);
    return true;
}

AssetRelinkSearch *AssetManager::relinkSearch() const
{
    return m_relinkSearch.data();
}

void AssetManager::autoRelink(const QString &oldFolder, const QString &newFolder)
{
    const QList<AssetItemPtr> offline = offlineAssets();
    if (offline.isEmpty())
        return;

    // The folders of all assets are compared, not just those of the missing ones. At least one
    // asset is offline at this point, so the list is not empty when first() is called.
    QStringList folders;
    for (const AssetId &id : qAsConst(m_order))
        folders.append(QFileInfo(m_assets.value(id)->fileName()).path());
    QString common;
    const QStringList components = folders.first().split(QLatin1Char('/'));
    // The candidate grows by one path component until some folder does not start with it. With
    // /p/a/x and /p/b it goes from an empty text to /p, then /p/a fails on the second folder and
    // /p remains.
    for (int k = 1; k <= components.size(); ++k) {
        const QString candidate = components.mid(0, k).join(QLatin1Char('/'));
        bool everyFolder = true;
        for (const QString &folder : qAsConst(folders)) {
            if (!folder.startsWith(candidate)) {
                everyFolder = false;
                break;
            }
        }
        if (!everyFolder)
            break;
        common = candidate;
    }

    QList<AssetRelinkSearch::Missing> missing;
    for (const AssetItemPtr &asset : offline) {
        const QFileInfo info(asset->fileName());
        missing.append({asset->id(), info.absoluteFilePath(), info.fileName()});
    }
    // Only one search is current: an earlier one is cancelled and left for the event loop to
    // delete before the pointer moves to the new one.
    if (m_relinkSearch) {
        m_relinkSearch->cancel();
        m_relinkSearch->deleteLater();
    }
    auto *search = new AssetRelinkSearch(missing, QFileInfo(newFolder).absoluteFilePath(), common);
    m_relinkSearch = search;
    // A strong reference in the handler would let the search keep the manager alive, although it
    // is the manager's destructor that deletes the search.
    const std::weak_ptr<AssetManager> manager = shared_from_this();
    QObject::connect(search, &AssetRelinkSearch::finished, search, [manager, search, oldFolder, newFolder] {
        const std::shared_ptr<AssetManager> self = manager.lock();
        if (!self)
            return;
        int fixed = 0;
        const QHash<AssetId, QString> matches = search->matches();
        for (auto it = matches.constBegin(); it != matches.constEnd(); ++it) {
            const AssetItemPtr asset = self->assetById(it.key());
            // An asset may have been relinked or replaced while the search ran, so its state is
            // checked again before a match is applied. Passing false for autoRelink matters:
            // otherwise each match could start a new search and cancel this one.
            if (asset && !asset->isOnline() && self->relinkAsset(it.key(), it.value(), false, true))
                ++fixed;
        }
        LOG_INFO("project_asset-manager") << QStringLiteral("Attempted to auto-relink from") << oldFolder << QStringLiteral("to")
                                          << newFolder << QStringLiteral("(") << fixed << QStringLiteral("assets fixed )");
        search->reportApplied(fixed);
    });
    search->start();
}

void AssetManager::sleep()
{
    if (m_assets.isEmpty())
        return;
    LOG_INFO("project_asset-manager") << QStringLiteral("Sleeping...");
    // Fingerprints of an earlier sleep are dropped, so wake compares only assets registered at
    // this moment.
    m_fingerprints.clear();
    for (auto it = m_assets.constBegin(); it != m_assets.constEnd(); ++it)
        m_fingerprints.insert(it.key(), assetFingerprint(it.value()->fileName()));
    m_sleeping = true;
}

void AssetManager::wake()
{
    if (!m_sleeping)
        return;
    LOG_INFO("project_asset-manager") << QStringLiteral("Waking!");
    for (auto it = m_fingerprints.constBegin(); it != m_fingerprints.constEnd(); ++it) {
        const AssetItemPtr asset = m_assets.value(it.key());
        // The null check covers ids the registry has lost since, as after fromJson. A missing file
        // has an empty fingerprint, so a file that vanished or came back differs and is refreshed,
        // while one missing both times is left alone. A changed path also counts as a difference.
        if (asset && assetFingerprint(asset->fileName()) != it.value())
            asset->refresh(true);
    }
    m_sleeping = false;
}

QStringList AssetManager::supportedExtensions()
{
    static const QStringList extensions{
        QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".bmp"),
        QStringLiteral(".gif"), QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".exr"),
        QStringLiteral(".hdr"), QStringLiteral(".webp"), QStringLiteral(".psd"), QStringLiteral(".nef"),
        QStringLiteral(".nrw"), QStringLiteral(".crw"), QStringLiteral(".cr2"), QStringLiteral(".arw"),
        QStringLiteral(".raf"), QStringLiteral(".rw2"), QStringLiteral(".orf"), QStringLiteral(".srw"),
        QStringLiteral(".dng")};
    return extensions;
}

bool AssetManager::isSupportedFile(const QString &path)
{
    // Only the text after the last dot counts and case is ignored, so "shot.final.TIF" matches
    // ".tif". A name without a suffix yields a lone dot, which is not in the list.
    return supportedExtensions().contains(QLatin1Char('.') + QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

QByteArray assetFingerprint(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArray();
    const quint32 seconds = static_cast<quint32>(info.lastModified().toUTC().toSecsSinceEpoch());
    // A 2048-byte file /a/b.png modified at second 1700000000 is hashed as the text
    // "/a/b.png17000000002048". A change in path, second or size therefore gives another
    // fingerprint, without the file's contents being read.
    const QByteArray text = info.absoluteFilePath().toUtf8() + QByteArray::number(seconds) + QByteArray::number(info.size());
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

void freeImageMessageHandler(FREE_IMAGE_FORMAT format, const char *message)
{
    // FreeImage returns a null name for a format it does not know, so an empty text is logged
    // instead.
    const char *name = FreeImage_GetFormatFromFIF(format);
    LOG_CRITICAL_ALWAYS("project_asset-manager") << QStringLiteral("FreeImage ( format:") << QString::fromLatin1(name ? name : "")
                                                 << QStringLiteral(")") << QString::fromUtf8(message ? message : "");
    AssetItemImage::recordDecoderMessage(QString::fromUtf8(message ? message : ""));
}

}
