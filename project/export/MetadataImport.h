#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace Exiv2 {
class Image;
class Value;
}

namespace Project {
namespace Import {

using MetadataImage = std::unique_ptr<Exiv2::Image>;

// An image whose metadata has been read, or null when the file cannot be read.
MetadataImage readMetadata(const QString &imagePath);
// The value of one Exif or IPTC key, or the default when the image is null or lacks the key.
QVariant exifValue(const MetadataImage &image, const QString &key, const QVariant &defaultValue);
QVariant iptcValue(const MetadataImage &image, const QString &key, const QVariant &defaultValue);
// Texts, integers and floating values; other kinds are logged and give an invalid variant.
QVariant toVariant(const Exiv2::Value &value);

} // namespace Import
} // namespace Project
