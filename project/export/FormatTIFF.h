#pragma once

#include "project/export/Format.h"

namespace Project {
namespace Export {

// TIFF exports are always written as 32-bit RGBA.
class FormatTIFF : public Format
{
    Q_OBJECT
    Q_PROPERTY(CompressionFormat compressionFormat READ compressionFormat WRITE setCompressionFormat NOTIFY
                   stateChanged)

public:
    // Of a fixed type, so a number from outside (a property write) is a value of it to be refused.
    enum CompressionFormat : int { None = 0, Deflate = 1, Adobe = 2, Lzw = 3 };
    Q_ENUM(CompressionFormat)

    explicit FormatTIFF(QObject *parent = nullptr);

    CompressionFormat compressionFormat() const { return CompressionFormat(m_compressionFormat); }
    void setCompressionFormat(CompressionFormat compressionFormat);

    Type type() const override { return Tiff; }
    QString extension() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &object) override;
    int saveFlags() const override;
    int freeImageFormat() const override;
    QVariantMap properties() const override;

private:
    int m_compressionFormat = Lzw;
};

} // namespace Export
} // namespace Project
