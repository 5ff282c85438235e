/*
 * Holds the JPEG save settings and packs them into the single flags number FreeImage takes. Each
 * setting travels by two routes, the JSON record and the property map, both of which extend what
 * the base class supplies.
 */
#include "project/export/FormatJPEG.h"

#include "project/JsonField.h"

#include <FreeImage.h>

#include <QJsonValue>

namespace Project {
namespace Export {

FormatJPEG::FormatJPEG(QObject *parent)
    : Format(parent)
{
}

void FormatJPEG::setQuality(int quality)
{
    if (quality == m_quality)
        return;
    // Keeps the range saveFlags() relies on: 150 is stored as 100, and 0 as 1.
    m_quality = qBound(1, quality, 100);
    emit stateChanged();
}

void FormatJPEG::setProgressive(bool progressive)
{
    if (progressive == m_progressive)
        return;
    m_progressive = progressive;
    emit stateChanged();
}

void FormatJPEG::setSaveForWeb(bool saveForWeb)
{
    if (saveForWeb == m_saveForWeb)
        return;
    m_saveForWeb = saveForWeb;
    emit stateChanged();
}

QString FormatJPEG::extension() const
{
    return QStringLiteral("jpg");
}

QJsonObject FormatJPEG::toJson() const
{
    QJsonObject object = Format::toJson();
    object.insert(QStringLiteral("quality"), m_quality);
    object.insert(QStringLiteral("progressive"), m_progressive);
    object.insert(QStringLiteral("saveForWeb"), m_saveForWeb);
    return object;
}

void FormatJPEG::fromJson(const QJsonObject &object)
{
    Format::fromJson(object);
    m_quality = JsonField::integer(object, QStringLiteral("quality"), m_quality, 1, 100);
    // Unlike the quality, which falls back to its current value, a missing or non-boolean entry
    // here turns the switch off.
    m_progressive = object.value(QStringLiteral("progressive")).toBool();
    // Older project files called the baseline switch "includeMetadata".
    const QJsonValue legacy = object.value(QStringLiteral("includeMetadata"));
    // When the older key is present it wins, even if the record also has "saveForWeb".
    m_saveForWeb = legacy.isUndefined() ? object.value(QStringLiteral("saveForWeb")).toBool() : legacy.toBool();
}

int FormatJPEG::saveFlags() const
{
    // FreeImage reads the quality from the low bits of the flags, and 1..100 fits below the option
    // bits, so OR-ing those in leaves it intact. Quality 70 with progressive on gives 70 |
    // JPEG_PROGRESSIVE.
    int flags = m_quality;
    if (m_progressive)
        flags |= JPEG_PROGRESSIVE;
    if (m_saveForWeb)
        flags |= JPEG_BASELINE;
    return flags;
}

int FormatJPEG::freeImageFormat() const
{
    return FIF_JPEG;
}

QVariantMap FormatJPEG::properties() const
{
    QVariantMap map = Format::properties();
    map.insert(QStringLiteral("quality"), m_quality);
    map.insert(QStringLiteral("progressive"), m_progressive);
    map.insert(QStringLiteral("saveForWeb"), m_saveForWeb);
    return map;
}

ColorManagement::EmbeddedColorProfile FormatJPEG::embeddedColorProfile() const
{
    // Hides the stored profile without clearing it.
    return ColorManagement::NONE;
}

} // namespace Export
} // namespace Project
