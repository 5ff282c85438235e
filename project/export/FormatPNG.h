#pragma once

#include "project/export/CompressionChoiceFormat.h"

namespace Project {
namespace Export {

class FormatPNG : public CompressionChoiceFormat
{
    Q_OBJECT
    Q_PROPERTY(bool includeTransparency READ includeTransparency WRITE setIncludeTransparency NOTIFY stateChanged)
    Q_PROPERTY(CompressionFormat compressionFormat READ compressionFormat WRITE setCompressionFormat NOTIFY
                   stateChanged)

public:
    // Of a fixed type, so a number from outside (a property write) is a value of it to be refused.
    enum CompressionFormat : int { None = 0, Minimum = 1, Default = 2, Maximum = 3 };
    Q_ENUM(CompressionFormat)

    explicit FormatPNG(QObject *parent = nullptr);

    // Chooses 32-bit RGBA over 24-bit RGB pixels.
    bool includeTransparency() const { return m_includeTransparency; }
    CompressionFormat compressionFormat() const { return CompressionFormat(compressionMethod()); }
    void setIncludeTransparency(bool includeTransparency);
    void setCompressionFormat(CompressionFormat compressionFormat) { setCompressionMethod(compressionFormat); }

    Type type() const override { return Png; }
    QString extension() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &object) override;
    int saveFlags() const override;
    int freeImageFormat() const override;
    QVariantMap properties() const override;
    bool keepsTransparency() const override { return m_includeTransparency; }

private:
    bool m_includeTransparency = true;
};

} // namespace Export
} // namespace Project
