/*
 * Builds export formats from project records or type numbers, and holds the colour-profile setting
 * they share. A record's "type" picks the subclass, whose virtual fromJson() then reads the rest,
 * and toJson() writes the same keys back. The setter signals a real change, while loading sets the
 * field without a signal.
 */
#include "project/export/Format.h"

#include "project/JsonField.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"

#include <QJsonValue>
#include <QMetaEnum>

namespace Project {
namespace Export {

Format::Format(QObject *parent)
    : QObject(parent)
    , m_embeddedColorProfile(ColorManagement::NONE)
{
}

Format *Format::createFromJson(const QJsonObject &object)
{
    const QString type = object.value(QStringLiteral("type")).toString();
    Format *format = nullptr;
    if (type == QLatin1String("Jpeg"))
        format = new FormatJPEG();
    else if (type == QLatin1String("Tiff"))
        format = new FormatTIFF();
    else
        format = new FormatPNG();
    // Virtual, so the subclass reads its own settings as well as the shared one.
    format->fromJson(object);
    return format;
}

Format *Format::createForType(int type)
{
    switch (type) {
    case Jpeg:
        return new FormatJPEG();
    case Png:
        return new FormatPNG();
    case Tiff:
        return new FormatTIFF();
    default:
        return nullptr;
    }
}

QString Format::typeKey(Type type)
{
    return QString::fromLatin1(QMetaEnum::fromType<Type>().valueToKey(type));
}

void Format::setEmbeddedColorProfile(ColorManagement::EmbeddedColorProfile profile)
{
    // Compares the stored number, not the virtual getter, which a subclass may override with a
    // fixed answer.
    if (int(profile) == m_embeddedColorProfile)
        return;
    m_embeddedColorProfile = int(profile);
    emit stateChanged();
}

ColorManagement::EmbeddedColorProfile Format::embeddedColorProfile() const
{
    return ColorManagement::EmbeddedColorProfile(m_embeddedColorProfile);
}

QJsonObject Format::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), typeKey(type()));
    // Asks the virtual getter, so a JPEG writes the key of NONE whatever was set. The key is null
    // for a number outside the enum, and an empty string is written then.
    const char *profileKey =
        QMetaEnum::fromType<ColorManagement::EmbeddedColorProfile>().valueToKey(embeddedColorProfile());
    object.insert(QStringLiteral("embeddedColorProfile"),
                  profileKey ? QString::fromLatin1(profileKey) : QString());
    return object;
}

void Format::fromJson(const QJsonObject &object)
{
    // An explicit null keeps the current profile; a missing key is undefined, not null, and still
    // goes through the reader with the current profile as its fallback.
    if (!object.value(QStringLiteral("embeddedColorProfile")).isNull()) {
        m_embeddedColorProfile = JsonField::enumeration<ColorManagement::EmbeddedColorProfile>(
            object, QStringLiteral("embeddedColorProfile"), ColorManagement::EmbeddedColorProfile(m_embeddedColorProfile));
    }
}

QVariantMap Format::properties() const
{
    QVariantMap map;
    // The stored number, not the getter's answer, so a JPEG's ignored choice is carried here.
    map.insert(QStringLiteral("embeddedColorProfile"), m_embeddedColorProfile);
    return map;
}

} // namespace Export
} // namespace Project
