#pragma once

#include <QJsonObject>
#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

class QThreadPool;

namespace App {

enum SettingsScope { Override = 0, User = 1, ApplicationDefault = 2 };

// The one settings store: per-project overrides first, then the user's native store, then the
// read-only application defaults. Export tasks and the render thread read it off the GUI thread,
// so the in-memory layers are guarded.
class Settings
{
public:
    static Settings &instance();

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    QVariant value(const QString &key, int scope, const QVariant &defaultValue) const;
    void setValue(const QString &key, const QVariant &value, int scope);
    // setValue in the user scope for the GUI thread: the value reads back at once everywhere in the
    // process, while the store's file is saved (written, synced to disk and renamed, a frame or more
    // of waiting) on a thread of writer, which must outlive the save.
    void setUserValueInBackground(const QString &key, const QVariant &value, QThreadPool &writer);
    void unset(const QString &key, int scope);
    bool contains(const QString &key) const;
    bool contains(const QString &key, int scope) const;

    void clearUserSettings();
    void clearVolatileSettings();

    void importOverrides(const QJsonObject &settings);
    QJsonObject exportOverrides() const;
    // A project's overrides must not follow the user into the next project.
    void clearOverrides();

    void rememberCanvasSize(float width, float height);

private:
    Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    void warnMissing(const QString &key) const;

    mutable QReadWriteLock m_lock;
    QMap<QString, QVariant> m_defaults;
    QMap<QString, QVariant> m_overrides;
};

} // namespace App
