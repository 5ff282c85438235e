#pragma once

#include <QDir>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <Qt>

#include <atomic>
#include <memory>

class EffectPluginInstance;
class QStandardItemModel;
class RenderContext;

namespace Project {
namespace Effects {
class Effect;
}
}

// The registry of effect plug-ins. It finds the libraries in the folder "plugins" beside the
// program, reads their metadata without loading them, keeps those whose "requiredHost" names this
// host with a version it meets, and serves effect creation, the effect browser, plug-in loading
// (once per effect id, for the rest of the run) and the plug-ins' render set-up.
//
// Threads: the GUI thread, the render thread and pool threads all come here. Loading and the
// holder cache are serialised by one mutex; the metadata is scanned under a lock of its own and
// never changes once a library was accepted.
class EffectFactory
{
public:
    enum Roles {
        EffectIidRole = Qt::UserRole + 1,
        EffectLayerTypesRole = Qt::UserRole + 2,
        EffectKeywordsRole = Qt::UserRole + 3,
    };

    static EffectFactory &instance();

    // The plug-in folder, or the program's own folder when it has none.
    QDir pluginDirectory() const;
    // Library file name -> its whole plug-in metadata, accepted libraries only. Scanned on each call
    // until a library is accepted, never again afterwards.
    const QMap<QString, QJsonObject> &pluginMetadata();

    // A new effect for the id, owned by the caller; null, with a logged line, for an unknown id.
    Project::Effects::Effect *create(const QString &effectId);
    // Categories with their effects, for the effect browser; owned by the registry. GUI thread only.
    QStandardItemModel *effectsModel();
    // The holder of the id's plug-in, owned by the registry; null for an unknown id or a library
    // that cannot be loaded, initialised or cast (logged once).
    EffectPluginInstance *loadPlugin(const QString &effectId);
    // Starts one set-up task per accepted library on Qt's global pool and returns at once.
    void setupPlugins(std::shared_ptr<RenderContext> context);
    // Set-up tasks that have not started yet will do nothing. Never cleared.
    void setStopping();
    bool isStopping() const { return m_stopping.load(); }

    static QString hostId();
    // The application version with "version_dev", in any letter case, read as 0.
    static QString hostVersion(const QString &applicationVersion);
    // Whether a library's "MetaData" lets this host load it.
    static bool acceptsHost(const QJsonObject &metaData, const QString &hostId, const QString &hostVersion);

private:
    EffectFactory();
    ~EffectFactory() = delete;
    EffectFactory(const EffectFactory &) = delete;
    EffectFactory &operator=(const EffectFactory &) = delete;

    QMap<QString, QJsonObject> scanPluginDirectory() const;
    void setupPlugin(const QString &effectId, const std::shared_ptr<RenderContext> &context);

    QMap<QString, EffectPluginInstance *> m_holders;
    // Ids whose library failed to load or initialise, so the failure is logged once.
    QSet<QString> m_failedIds;
    QMutex m_factoryMutex;
    std::atomic<bool> m_stopping{false};

    QMap<QString, QJsonObject> m_metadata;
    std::atomic<bool> m_metadataFilled{false};
    QMutex m_metadataMutex;

    QStandardItemModel *m_model = nullptr;
};
