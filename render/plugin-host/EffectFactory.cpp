/*
 * Finds effect libraries, filters them by their metadata and serves them from the map that
 * results, keyed by file name. Creating effects and filling the browser model need that metadata
 * alone; a library's code is first run by loadPlugin, which keeps a holder or a failure mark per
 * effect id. Set-up runs as pool tasks that go through loadPlugin too, so a task and a render
 * asking for the same id share one holder. loadPlugin takes the factory mutex first and the
 * metadata mutex inside it; the scan itself takes neither, so the order is never reversed.
 */
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/PluginTextureCache.h"
#include "plugins/framework/include/PluginUITextures.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "app/Utilities.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "render/plugin-host/PluginHostRenderSetupAPI.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMutexLocker>
#include <QPluginLoader>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

// A value that is not an array gives an empty list. An element that is not a string becomes an
// empty string and keeps its place, so the list is as long as the array.
QStringList effectFactoryStringList(const QJsonValue &value)
{
    QStringList strings;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array)
        strings.append(element.toString());
    return strings;
}

} // namespace

EffectFactory &EffectFactory::instance()
{
    // Created once even when the GUI, render and pool threads ask at the same time; never destroyed,
    // since loaded plug-ins stay in use until the process ends.
    static EffectFactory *factory = new EffectFactory();
    return *factory;
}

EffectFactory::EffectFactory() = default;

QString EffectFactory::hostId()
{
    return App::hostId();
}

// Replaces every occurrence, so "3.version_dev" becomes "3.0" and can be compared as a version
// number.
QString EffectFactory::hostVersion(const QString &applicationVersion)
{
    QString version = applicationVersion;
    return version.replace(QStringLiteral("version_dev"), QStringLiteral("0"), Qt::CaseInsensitive);
}

bool EffectFactory::acceptsHost(const QJsonObject &metaData, const QString &hostId, const QString &hostVersion)
{
    const QJsonValue requiredHost = metaData.value(QStringLiteral("requiredHost"));
    if (!requiredHost.isObject())
        return false;
    const QJsonObject hosts = requiredHost.toObject();
    for (auto it = hosts.constBegin(); it != hosts.constEnd(); ++it) {
        // A minimum that is not a string reads as empty, which every host version meets.
        if (it.key() == hostId && App::compareVersions(hostVersion, it.value().toString()) >= 0)
            return true;
    }
    return false;
}

QDir EffectFactory::pluginDirectory() const
{
    QDir directory(QCoreApplication::applicationDirPath());
    // A failed cd leaves the directory as it was, which is how the program's own folder becomes
    // the fallback.
    directory.cd(QStringLiteral("plugins"));
    return directory;
}

QMap<QString, QJsonObject> EffectFactory::scanPluginDirectory() const
{
    const QString version = hostVersion(QCoreApplication::applicationVersion());
    const QString host = hostId();
    const QDir directory = pluginDirectory();
    // Linux libraries beside the names the other platforms use.
    const QStringList filters = {QStringLiteral("*.dll"), QStringLiteral("*.dylib"), QStringLiteral("*.so")};

    QMap<QString, QJsonObject> accepted;
    const QStringList files = directory.entryList(filters, QDir::Files);
    for (const QString &fileName : files) {
        // Reads the metadata section only: no code of the library runs.
        const QPluginLoader loader(directory.absoluteFilePath(fileName));
        const QJsonObject metadata = loader.metaData();
        const QJsonObject metaData = metadata.value(QStringLiteral("MetaData")).toObject();
        // A library that is no Qt plug-in has no metadata at all, so it ends here just like one
        // whose "MetaData" is absent or not an object.
        if (metaData.isEmpty()) {
            LOG_CRITICAL_ALWAYS("plugins") << fileName << QStringLiteral("contains an invalid JSON definition and cannot be loaded.");
            continue;
        }
        const QString name = metaData.value(QStringLiteral("name")).toString();
        if (acceptsHost(metaData, host, version)) {
            // The whole metadata is kept, not just its "MetaData" part, because the effect id
            // ("IID") stands beside that part at the top level.
            accepted.insert(fileName, metadata);
            LOG_INFO("plugins") << name << QStringLiteral("definition loaded.");
        } else {
            LOG_INFO("plugins") << name << QStringLiteral("can not be loaded into this host.");
        }
    }
    return accepted;
}

// The reference is used by callers without a lock. That holds only because m_metadata is filled
// before the flag is set and not touched afterwards; adding to the map later would pull it from
// under a caller that is iterating.
const QMap<QString, QJsonObject> &EffectFactory::pluginMetadata()
{
    static const QMap<QString, QJsonObject> none;
    if (m_metadataFilled.load(std::memory_order_acquire))
        return m_metadata;

    QMutexLocker locker(&m_metadataMutex);
    // Another thread may have finished its scan while this one waited for the lock. Relaxed order
    // is enough here, since the mutex already orders the two.
    if (m_metadataFilled.load(std::memory_order_relaxed))
        return m_metadata;
    QMap<QString, QJsonObject> accepted = scanPluginDirectory();
    // An empty result leaves the flag unset and hands out the shared empty map, so m_metadata is
    // not exposed while it can still be assigned.
    if (accepted.isEmpty())
        return none;
    m_metadata = std::move(accepted);
    m_metadataFilled.store(true, std::memory_order_release);
    return m_metadata;
}

// Works from the metadata alone and does not load the library. If two libraries carry the same id,
// the first by file name wins, as it does in loadPlugin.
Project::Effects::Effect *EffectFactory::create(const QString &effectId)
{
    const QMap<QString, QJsonObject> &metadata = pluginMetadata();
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
        if (it.value().value(QStringLiteral("IID")) == QJsonValue(effectId))
            return new Project::Effects::Effect(it.value(), it.key());
    }
    LOG_CRITICAL_ALWAYS("effects") << QStringLiteral("EffectFactory::create() Unrecognised effect type") << effectId;
    return nullptr;
}

QStandardItemModel *EffectFactory::effectsModel()
{
    // One model for the process: an empty one made before the plug-ins were found may already be shown,
    // so it is filled in place.
    if (!m_model)
        m_model = new QStandardItemModel();
    // Rows mean the model is already filled. While no library has been accepted it stays empty,
    // and the next call tries again.
    if (m_model->rowCount() > 0)
        return m_model;
    const QMap<QString, QJsonObject> &metadata = pluginMetadata();
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
        const QString iid = it.value().value(QStringLiteral("IID")).toString();
        const QJsonObject metaData = it.value().value(QStringLiteral("MetaData")).toObject();
        const QString category = metaData.value(QStringLiteral("category")).toString();

        QStandardItem *categoryItem = nullptr;
        // Searches the top-level rows only, so an effect that happens to be named like a category
        // is not taken for one. Plug-ins of the categories Blur, Color and Blur give two top-level
        // rows, the first with two children.
        const QList<QStandardItem *> found = m_model->findItems(category, Qt::MatchExactly, 0);
        if (found.isEmpty()) {
            categoryItem = new QStandardItem(category);
            m_model->appendRow(categoryItem);
        } else {
            categoryItem = found.first();
        }

        auto *effectItem = new QStandardItem(metaData.value(QStringLiteral("name")).toString());
        effectItem->setData(iid, EffectIidRole);
        effectItem->setData(effectFactoryStringList(metaData.value(QStringLiteral("layerTypesSupported"))),
                            EffectLayerTypesRole);
        effectItem->setData(effectFactoryStringList(metaData.value(QStringLiteral("keywords"))), EffectKeywordsRole);
        categoryItem->appendRow(effectItem);
    }
    return m_model;
}

EffectPluginInstance *EffectFactory::loadPlugin(const QString &effectId)
{
    // Held through loading and initialising, so two threads asking for one id cannot both create a
    // holder. Callers asking for other ids wait as well.
    QMutexLocker locker(&m_factoryMutex);
    const QMap<QString, QJsonObject> &metadata = pluginMetadata();
    // Leaves before the id is judged: with no library found yet, it is neither logged as unknown
    // nor marked as failed, and a later call can still succeed.
    if (metadata.isEmpty())
        return nullptr;
    if (EffectPluginInstance *holder = m_holders.value(effectId))
        return holder;
    // A library that could not be loaded once will not load later in the run either; callers on
    // the render thread ask for every render, so the reason is logged only the first time.
    if (m_failedIds.contains(effectId))
        return nullptr;

    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
        if (it.value().value(QStringLiteral("IID")).toString() != effectId)
            continue;
        // The loader may go out of scope here: destroying a QPluginLoader does not unload its
        // library, so the root object stays usable.
        QPluginLoader loader(pluginDirectory().absoluteFilePath(it.key()));
        QObject *root = loader.instance();
        if (!root) {
            LOG_CRITICAL_ALWAYS("plugins") << it.key() << QStringLiteral("could not be loaded:") << loader.errorString();
            m_failedIds.insert(effectId);
            return nullptr;
        }
        auto *plugin = qobject_cast<EffectPluginInterface *>(root);
        if (!plugin) {
            LOG_CRITICAL_ALWAYS("plugins") << it.key() << QStringLiteral("is not an effect plug-in.");
            m_failedIds.insert(effectId);
            return nullptr;
        }
        // The holder's constructor runs the plug-in's own init, which may throw. The pointer then
        // stays null, and both handlers lead to the one check below that marks the id as failed.
        EffectPluginInstance *holder = nullptr;
        try {
            holder = new EffectPluginInstance(plugin);
        } catch (const std::exception &error) {
            LOG_CRITICAL_ALWAYS("plugins") << it.key() << QStringLiteral("failed to initialise:") << QString::fromLocal8Bit(error.what());
        } catch (...) {
            LOG_CRITICAL_ALWAYS("plugins") << it.key() << QStringLiteral("failed to initialise.");
        }
        if (!holder) {
            m_failedIds.insert(effectId);
            return nullptr;
        }
        // Stored only after construction succeeded, so a holder found in the map has been through
        // init.
        m_holders.insert(effectId, holder);
        // Textures for the effects panel's controls are kept on the GUI side from the first render on.
        PluginTextureCache::instance()->watch(holder->uiTextures());
        return holder;
    }
    LOG_CRITICAL_ALWAYS("effects") << QStringLiteral("EffectFactory::loadPlugin() Unrecognised effect type") << effectId;
    return nullptr;
}

void EffectFactory::setupPlugins(std::shared_ptr<RenderContext> context)
{
    const QMap<QString, QJsonObject> &metadata = pluginMetadata();
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it) {
        // Each task has its own copy of the shared pointer, which keeps the render context alive
        // until the last task is done, even if the caller lets go of it earlier.
        const QString effectId = it.value().value(QStringLiteral("IID")).toString();
        // Nobody waits for these: renders load the programs they miss on demand.
        QtConcurrent::run(QThreadPool::globalInstance(),
                          [this, effectId, context]() { setupPlugin(effectId, context); });
    }
}

void EffectFactory::setupPlugin(const QString &effectId, const std::shared_ptr<RenderContext> &context)
{
    // Checked only once, at the start: a task past this point runs its set-up to the end.
    if (m_stopping.load())
        return;
    EffectPluginInstance *holder = loadPlugin(effectId);
    if (!holder)
        return;
    // Started after loadPlugin, so the logged time leaves out loading the library and its init.
    QElapsedTimer timer;
    timer.start();
    PluginHostRenderSetupAPI setup(context);
    // Exceptions are logged here because the task's future is discarded and nobody would see them
    // there. A failed set-up does not mark the id as failed, so loadPlugin still hands out the
    // holder for rendering.
    try {
        holder->setupRender(&setup);
    } catch (const std::exception &error) {
        LOG_CRITICAL_ALWAYS("plugins") << QStringLiteral("Set up of") << effectId << QStringLiteral("failed:")
                                       << QString::fromLocal8Bit(error.what());
        return;
    } catch (...) {
        LOG_CRITICAL_ALWAYS("plugins") << QStringLiteral("Set up of") << effectId << QStringLiteral("failed.");
        return;
    }
    LOG_INFO("plugins") << QStringLiteral("Set up") << effectId << QStringLiteral("in") << timer.elapsed()
                        << QStringLiteral("ms");
}

void EffectFactory::setStopping()
{
    m_stopping.store(true);
}
