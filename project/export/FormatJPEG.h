#pragma once

#include "project/export/Format.h"

namespace Project {
namespace Export {

class FormatJPEG : public Format
{
    Q_OBJECT
    Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY stateChanged)
    Q_PROPERTY(bool progressive READ progressive WRITE setProgressive NOTIFY stateChanged)
    Q_PROPERTY(bool saveForWeb READ saveForWeb WRITE setSaveForWeb NOTIFY stateChanged)

public:
    explicit FormatJPEG(QObject *parent = nullptr);

    int quality() const { return m_quality; }
    bool progressive() const { return m_progressive; }
    // A baseline file without metadata or markers from the image library.
    bool saveForWeb() const { return m_saveForWeb; }
    // Clamped to 1..100.
    void setQuality(int quality);
    void setProgressive(bool progressive);
    void setSaveForWeb(bool saveForWeb);

    Type type() const override { return Jpeg; }
    QString extension() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &object) override;
    int saveFlags() const override;
    int freeImageFormat() const override;
    QVariantMap properties() const override;
    // JPEG exports are always converted to sRGB and carry no profile.
    ColorManagement::EmbeddedColorProfile embeddedColorProfile() const override;

private:
    int m_quality = 70;
    bool m_progressive = false;
    bool m_saveForWeb = false;
};

} // namespace Export
} // namespace Project
