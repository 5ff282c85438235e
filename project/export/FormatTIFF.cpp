/*
 * Maps the compression choice held by the base class, LZW to begin with, to FreeImage's TIFF
 * flags. It has no settings of its own, so saving and loading are left to the base class.
 */
#include "project/export/FormatTIFF.h"

#include <FreeImage.h>

namespace Project {
namespace Export {

FormatTIFF::FormatTIFF(QObject *parent)
    : CompressionChoiceFormat(QMetaEnum::fromType<CompressionFormat>(), Lzw, parent)
{
}

QString FormatTIFF::extension() const
{
    return QStringLiteral("tiff");
}

int FormatTIFF::saveFlags() const
{
    switch (compressionMethod()) {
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

} // namespace Export
} // namespace Project
