/*
 * Looks settings up in three layers: overrides held in memory, the user's native store, and
 * defaults held in memory. The two maps are guarded by one read-write lock, while the user store
 * is opened through a short-lived handle in each call that needs it, so no copy of it is kept
 * here. Writes go to the override or user layer by scope, and an attempt to change a default
 * throws. Overrides also travel as a JSON object, which lets a project carry its own settings, and
 * must be cleared before the next project's are imported.
 */
#include "app/Settings.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "app/Utilities.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonValue>
#include <QReadLocker>
#include <QSemaphore>
#include <QSettings>
#include <QThreadPool>
#include <QWriteLocker>

#include <memory>
#include <stdexcept>

namespace App {

namespace {

// QSettings saves pending changes when it is destroyed, so callers can write through a temporary.
// Both names help decide where the store lives: changing either, or how it is altered here, leaves
// existing user settings unread.
std::unique_ptr<QSettings> settingsOpenUserStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       organizationName.toLower(),
                                       QString(applicationName).remove(QLatin1Char(' ')));
}

// Numbers come back as doubles whatever their value, as the project file stores them; Qt's own
// conversion would turn whole numbers into 64-bit integers.
QVariant settingsJsonToVariant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return QVariant(value.toDouble());
    // Arrays and objects are walked element by element because a number may sit at any depth:
    // {"a": [1, 2.5]} becomes a map whose list holds the doubles 1.0 and 2.5.
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            list.append(settingsJsonToVariant(element));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), settingsJsonToVariant(it.value()));
        return map;
    }
    default:
        return value.toVariant();
    }
}

} // namespace

// The object is built on the first call, and the language makes that initialisation thread-safe.
// The constructor compares application versions, so the application version has to be set before
// that call.
Settings &Settings::instance()
{
    static Settings store;
    return store;
}

// Fills the defaults without taking the lock, since no other thread can reach the object until
// construction ends. Nothing else writes to this map.
Settings::Settings()
{
    m_defaults.insert(QStringLiteral("home/logo"), QStringLiteral(":/logo.png"));
    m_defaults.insert(QStringLiteral("logging/enabled"), false);
    m_defaults.insert(QStringLiteral("cache/dir"), appDataLocation() + QStringLiteral("/image-cache"));
    m_defaults.insert(QStringLiteral("cache/maxSize"), 100000000);
    m_defaults.insert(QStringLiteral("render/programCacheDir"), cacheLocation() + QStringLiteral("/Programs/"));
    m_defaults.insert(QStringLiteral("hud/gridGuideColor"), QColor(2, 120, 253, 255));
    m_defaults.insert(QStringLiteral("hud/highlightOverlayColor"), QColor(255, 0, 0, 255));
    m_defaults.insert(QStringLiteral("hud/shadowOverlayColor"), QColor(0, 0, 255, 255));
    m_defaults.insert(QStringLiteral("metadata/creator"), QString());
    m_defaults.insert(QStringLiteral("metadata/copyright"), QString());
    m_defaults.insert(QStringLiteral("canvas/defaultSizeUsePrevious"), false);
    m_defaults.insert(QStringLiteral("canvas/defaultWidth"), 1200);
    m_defaults.insert(QStringLiteral("canvas/defaultHeight"), 1800);

    // Reads through this object, because calling instance() here would re-enter a static still
    // being initialised. A store without the key yields a null variant and nothing is cleared; a
    // stored "1.0" under a running "1.1" clears the window layout.
    const QVariant storedVersion = value(QStringLiteral("appVersion"), User, QVariant());
    if (!storedVersion.isNull() && storedVersion.toString() != QCoreApplication::applicationVersion())
        clearVolatileSettings();
}

void Settings::warnMissing(const QString &key) const
{
    LOG_WARNING("settings") << QStringLiteral("Requested a non-existent setting, %1.").arg(key);
}

// The first layer that has the key wins: with no override, a user value of 800 for
// canvas/defaultWidth hides the default of 1200. The lock is let go while the store is read, so
// slow file access does not hold up writers of overrides. The given defaultValue counts only when
// all three layers lack the key.
QVariant Settings::value(const QString &key, const QVariant &defaultValue) const
{
    {
        QReadLocker lock(&m_lock);
        const auto override = m_overrides.constFind(key);
        if (override != m_overrides.constEnd())
            return override.value();
    }
    {
        const auto store = settingsOpenUserStore();
        if (store->contains(key))
            return store->value(key);
    }
    {
        QReadLocker lock(&m_lock);
        const auto fallback = m_defaults.constFind(key);
        if (fallback != m_defaults.constEnd())
            return fallback.value();
    }
    warnMissing(key);
    return defaultValue;
}

// Asks one layer and does not fall through to the next. A scope outside the enum returns
// defaultValue without the warning.
QVariant Settings::value(const QString &key, int scope, const QVariant &defaultValue) const
{
    switch (scope) {
    case Override:
    case ApplicationDefault: {
        QReadLocker lock(&m_lock);
        // The reference is used only while the lock is held; the result is copied out before the
        // lock is released.
        const QMap<QString, QVariant> &layer = scope == Override ? m_overrides : m_defaults;
        const auto found = layer.constFind(key);
        if (found != layer.constEnd())
            return found.value();
        break;
    }
    case User: {
        const auto store = settingsOpenUserStore();
        if (store->contains(key))
            return store->value(key);
        break;
    }
    default:
        return defaultValue;
    }
    warnMissing(key);
    return defaultValue;
}

void Settings::setValue(const QString &key, const QVariant &value, int scope)
{
    switch (scope) {
    case Override: {
        QWriteLocker lock(&m_lock);
        m_overrides.insert(key, value);
        break;
    }
    case User:
        // The temporary handle dies at the end of this statement, so the calling thread pays for
        // the save.
        settingsOpenUserStore()->setValue(key, value);
        break;
    case ApplicationDefault:
        throw std::runtime_error(
            QStringLiteral("You cannot override the application default for '%1'.").arg(key).toStdString());
    default:
        break;
    }
}

void Settings::setUserValueInBackground(const QString &key, const QVariant &value, QThreadPool &writer)
{
    // Handles of one store share its values in the process; the writer's handle holds the new one
    // from its setValue on and saves the file when it is destroyed.
    QSemaphore set;
    // Key and value are captured by copy because the save can outlast this call. The store handle
    // is destroyed after the release, which keeps the saving out of the caller's wait. The caller
    // does wait for the task to start, so a fully busy pool delays it, and a call from the pool's
    // only thread would block for good.
    writer.start([key, value, &set] {
        const auto store = settingsOpenUserStore();
        store->setValue(key, value);
        set.release();
    });
    set.acquire();
}

// Removing a key uncovers the layer below: without its override, a key reads from the user store
// again, or from the defaults. In the user store QSettings also removes keys nested under the
// given one, whereas the override map drops the exact key alone.
void Settings::unset(const QString &key, int scope)
{
    switch (scope) {
    case Override: {
        QWriteLocker lock(&m_lock);
        m_overrides.remove(key);
        break;
    }
    case User:
        settingsOpenUserStore()->remove(key);
        break;
    case ApplicationDefault:
        throw std::runtime_error(
            QStringLiteral("You cannot unset the application default for '%1'.").arg(key).toStdString());
    default:
        break;
    }
}

// Checks in the same order as value, and opens the user store only when no override exists. It
// logs nothing for an absent key, unlike value.
bool Settings::contains(const QString &key) const
{
    return contains(key, Override) || contains(key, User) || contains(key, ApplicationDefault);
}

bool Settings::contains(const QString &key, int scope) const
{
    switch (scope) {
    case Override: {
        QReadLocker lock(&m_lock);
        return m_overrides.contains(key);
    }
    case User:
        return settingsOpenUserStore()->contains(key);
    case ApplicationDefault: {
        QReadLocker lock(&m_lock);
        return m_defaults.contains(key);
    }
    default:
        return false;
    }
}

void Settings::clearUserSettings()
{
    settingsOpenUserStore()->clear();
}

void Settings::clearVolatileSettings()
{
    LOG_WARNING("settings") << QStringLiteral(
        "User settings were created with a different app version. Cleared volatile settings.");
    // One handle serves all three removals, so they are saved together when it goes out of scope.
    // Other user settings stay.
    const auto store = settingsOpenUserStore();
    store->remove(QStringLiteral("ui/windowGeometry"));
    store->remove(QStringLiteral("ui/canvasSplitter"));
    store->remove(QStringLiteral("ui/controlsSplitter"));
}

// Merges into the present overrides: equal keys are replaced and others stay. The lock spans the
// whole loop so that exportOverrides cannot see half of an import.
void Settings::importOverrides(const QJsonObject &settings)
{
    QWriteLocker lock(&m_lock);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        m_overrides.insert(it.key(), settingsJsonToVariant(it.value()));
}

QJsonObject Settings::exportOverrides() const
{
    QReadLocker lock(&m_lock);
    QJsonObject settings;
    // Values without a JSON form are turned into strings where Qt can do so, and into null
    // otherwise. An integer override of 1200 comes back from export and import as the double
    // 1200.0.
    for (auto it = m_overrides.constBegin(); it != m_overrides.constEnd(); ++it)
        settings.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return settings;
}

void Settings::clearOverrides()
{
    QWriteLocker lock(&m_lock);
    m_overrides.clear();
}

void Settings::rememberCanvasSize(float width, float height)
{
    // The switch is looked up through all layers, so a project override can turn it on. The size
    // itself goes to the user scope and therefore survives clearOverrides.
    if (!value(QStringLiteral("canvas/defaultSizeUsePrevious")).toBool())
        return;
    setValue(QStringLiteral("canvas/defaultWidth"), QVariant(width), User);
    setValue(QStringLiteral("canvas/defaultHeight"), QVariant(height), User);
}

} // namespace App
