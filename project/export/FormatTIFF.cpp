#include "project/export/FormatTIFF.h"

#include "app/Log.h"
#include "project/JsonField.h"

#include <FreeImage.h>

#include <QJsonValue>

namespace Project {
namespace Export {

FormatTIFF::FormatTIFF(QObject *parent)
    : Format(parent)
{
}

void FormatTIFF::setCompressionFormat(CompressionFormat compressionFormat)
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

QString FormatTIFF::extension() const
{
    return QStringLiteral("tiff");
}

QJsonObject FormatTIFF::toJson() const
{
    QJsonObject object = Format::toJson();
    object.insert(QStringLiteral("compressionFormat"), enumKey("CompressionFormat", m_compressionFormat));
    return object;
}

void FormatTIFF::fromJson(const QJsonObject &object)
{
    Format::fromJson(object);
    m_compressionFormat = JsonField::enumeration<CompressionFormat>(object, QStringLiteral("compressionFormat"), Lzw);
}

int FormatTIFF::saveFlags() const
{
    switch (m_compressionFormat) {
    case None:
        return TIFF_NONE;
    case Deflate:
        return TIFF_DEFLATE;
    case Adobe:
        return TIFF_ADOBE_DEFLATE;
    case Lzw:
        return TIFF_LZW;
    default:
        return TIFF_DEFAULT;
    }
}

int FormatTIFF::freeImageFormat() const
{
    return FIF_TIFF;
}

QVariantMap FormatTIFF::properties() const
{
    QVariantMap map = Format::properties();
    map.insert(QStringLiteral("compressionFormat"), m_compressionFormat);
    return map;
}

} // namespace Export
} // namespace Project
