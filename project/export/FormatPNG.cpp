#include "project/export/FormatPNG.h"

#include "app/Log.h"
#include "project/JsonField.h"

#include <FreeImage.h>

#include <QJsonValue>

namespace Project {
namespace Export {

FormatPNG::FormatPNG(QObject *parent)
    : Format(parent)
{
}

void FormatPNG::setIncludeTransparency(bool includeTransparency)
{
    if (includeTransparency == m_includeTransparency)
        return;
    m_includeTransparency = includeTransparency;
    emit stateChanged();
}

void FormatPNG::setCompressionFormat(CompressionFormat compressionFormat)
{
    if (int(compressionFormat) == m_compressionFormat)
        return;
    if (!QMetaEnum::fromType<CompressionFormat>().valueToKey(compressionFormat)) {
        LOG_WARNING("project_export") << QStringLiteral("Compression format") << int(compressionFormat) << QStringLiteral("refused");
        return;
    }
    m_compressionFormat = int(compressionFormat);
    emit stateChanged();
}

QString FormatPNG::extension() const
{
    return QStringLiteral("png");
}

QJsonObject FormatPNG::toJson() const
{
    QJsonObject object = Format::toJson();
    object.insert(QStringLiteral("includeTransparency"), m_includeTransparency);
    object.insert(QStringLiteral("compressionFormat"), enumKey("CompressionFormat", m_compressionFormat));
    return object;
}

void FormatPNG::fromJson(const QJsonObject &object)
{
    Format::fromJson(object);
    m_includeTransparency = object.value(QStringLiteral("includeTransparency")).toBool();
    m_compressionFormat = JsonField::enumeration<CompressionFormat>(object, QStringLiteral("compressionFormat"), Default);
}

int FormatPNG::saveFlags() const
{
    switch (m_compressionFormat) {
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
    QVariantMap map = Format::properties();
    map.insert(QStringLiteral("includeTransparency"), m_includeTransparency);
    map.insert(QStringLiteral("compressionFormat"), m_compressionFormat);
    return map;
}

} // namespace Export
} // namespace Project
