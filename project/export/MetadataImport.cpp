/*
 * Reads a picture's metadata through Exiv2 and hands out single values as QVariant. The image from
 * readMetadata is passed to exifValue and iptcValue, which accept a null one and then give the
 * default, so a failed read needs no check in between. Both convert through toVariant, except that
 * IPTC strings are decoded by IptcText.
 */
#include "project/export/MetadataImport.h"

#include "app/Log.h"
#include "project/export/IptcText.h"

#include <exiv2/error.hpp>
#include <exiv2/image.hpp>
#include <exiv2/value.hpp>

namespace Project {
namespace Import {

MetadataImage readMetadata(const QString &imagePath)
{
    try {
        // The library returns its own owning pointer; releasing it leaves the unique_ptr as the
        // sole owner.
        MetadataImage image(Exiv2::ImageFactory::open(std::string(imagePath.toUtf8().constData())).release());
        if (image)
            image->readMetadata();
        return image;
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("import_metadata")
            << QStringLiteral("Exvi2 error reading image metadata: %1").arg(QString::fromUtf8(error.what()));
        return MetadataImage();
    }
}

QVariant exifValue(const MetadataImage &image, const QString &key, const QVariant &defaultValue)
{
    if (!image || image->exifData().empty())
        return defaultValue;
    const Exiv2::ExifData &exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey(key.toStdString()));
    // The default stands for a missing key only; a key with a value of an unsupported type gives
    // an invalid variant instead.
    return it == exif.end() ? defaultValue : toVariant(it->value());
}

QVariant iptcValue(const MetadataImage &image, const QString &key, const QVariant &defaultValue)
{
    if (!image || image->iptcData().empty())
        return defaultValue;
    const Exiv2::IptcData &iptc = image->iptcData();
    const auto it = iptc.findKey(Exiv2::IptcKey(key.toStdString()));
    // Checked before the type is read, since the end iterator must not be dereferenced.
    if (it == iptc.end())
        return defaultValue;
    // IPTC texts are in the character set the data declares, which is not always UTF-8.
    if (it->typeId() == Exiv2::string)
        return Project::Export::IptcText::toUnicode(iptc, *it);
    return toVariant(it->value());
}

QVariant toVariant(const Exiv2::Value &value)
{
    switch (value.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::date:
    case Exiv2::time:
    case Exiv2::comment:
    case Exiv2::xmpText:
        return QString::fromUtf8(value.toString().c_str());
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        // Only the first component is taken: a tag that holds 8, 8, 8 gives 8.
        return qlonglong(value.toLong(0));
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return value.toFloat(0);
    default:
        LOG_WARNING("import_metadata") << QStringLiteral("Tried to access unsupported property type") << int(value.typeId());
        return QVariant();
    }
}

} // namespace Import
} // namespace Project
