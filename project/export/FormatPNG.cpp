/*
 * Adds a transparency switch to the compression choice kept by the base class, and turns that
 * choice into FreeImage's PNG flags. The switch is saved and loaded next to the base class's own
 * settings.
 */
#include "project/export/FormatPNG.h"

#include <FreeImage.h>

#include <QJsonValue>

namespace Project {
namespace Export {

FormatPNG::FormatPNG(QObject *parent)
    : CompressionChoiceFormat(QMetaEnum::fromType<CompressionFormat>(), Default, parent)
{
}

void FormatPNG::setIncludeTransparency(bool includeTransparency)
{
    if (includeTransparency == m_includeTransparency)
        return;
    m_includeTransparency = includeTransparency;
    emit stateChanged();
}

QString FormatPNG::extension() const
{
    return QStringLiteral("png");
}

QJsonObject FormatPNG::toJson() const
{
    QJsonObject object = CompressionChoiceFormat::toJson();
    object.insert(QStringLiteral("includeTransparency"), m_includeTransparency);
    return object;
}

void FormatPNG::fromJson(const QJsonObject &object)
{
    CompressionChoiceFormat::fromJson(object);
    // A record without this key gives false, although a newly constructed format starts with true.
    m_includeTransparency = object.value(QStringLiteral("includeTransparency")).toBool();
}

int FormatPNG::saveFlags() const
{
    // The base class holds the choice as a plain number, so the enum is matched to zlib levels
    // here, and a number outside it gets FreeImage's own default.
    switch (compressionMethod()) {
    case None:
        return PNG_Z_NO_COMPRESSION;
    case Minimum:
        return PNG_Z_BEST_SPEED;
    case Default:
        return PNG_Z_DEFAULT_COMPRESSION;
    case Maximum:
        return PNG_Z_BEST_COMPRESSION;
    default:
        return PNG_DEFAULT;
    }
}

int FormatPNG::freeImageFormat() const
{
    return FIF_PNG;
}

QVariantMap FormatPNG::properties() const
{
    QVariantMap map = CompressionChoiceFormat::properties();
    map.insert(QStringLiteral("includeTransparency"), m_includeTransparency);
    return map;
}

} // namespace Export
} // namespace Project
