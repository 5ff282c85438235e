#pragma once

#include "project/masks/Mask.h"

namespace Project {
namespace Masks {

// Takes its shape from the transparency of the owner's image.
class AlphaMask : public Mask
{
    Q_OBJECT
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)

public:
    explicit AlphaMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Alpha); }
    void invert() override;
    bool inverted() const override { return m_inverted; }
    void setInverted(bool inverted);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    MaskRenderInfo renderInfo(float width, float height) const override;

protected:
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    bool m_inverted = false;
};

} // namespace Masks
} // namespace Project
