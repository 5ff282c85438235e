#pragma once

#include "project/export/CompressionChoiceFormat.h"

namespace Project {
namespace Export {

// TIFF exports are always written as 32-bit RGBA.
class FormatTIFF : public CompressionChoiceFormat
{
    Q_OBJECT
    Q_PROPERTY(CompressionFormat compressionFormat READ compressionFormat WRITE setCompressionFormat NOTIFY
                   stateChanged)

public:
    // Of a fixed type, so a number from outside (a property write) is a value of it to be refused.
    enum CompressionFormat : int { None = 0, Deflate = 1, Adobe = 2, Lzw = 3 };
    Q_ENUM(CompressionFormat)

    explicit FormatTIFF(QObject *parent = nullptr);

    CompressionFormat compressionFormat() const { return CompressionFormat(compressionMethod()); }
    void setCompressionFormat(CompressionFormat compressionFormat) { setCompressionMethod(compressionFormat); }

    Type type() const override { return Tiff; }
    QString extension() const override;
    int saveFlags() const override;
    int freeImageFormat() const override;
    bool keepsTransparency() const override { return true; }
};

} // namespace Export
} // namespace Project
