#pragma once

#include "project/masks/InvertibleMask.h"

namespace Project {
namespace Masks {

// A band of brightness of the owner's image: tone is its centre (0 to 1), range its half-width
// and softness its falloff, both in percent.
class LuminanceMask : public InvertibleMask
{
    Q_OBJECT
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)
    Q_PROPERTY(double tone READ tone WRITE setTone NOTIFY renderChanged)
    Q_PROPERTY(double range READ range WRITE setRange NOTIFY renderChanged)
    Q_PROPERTY(double softness READ softness WRITE setSoftness NOTIFY renderChanged)

public:
    explicit LuminanceMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Luminance); }
    double tone() const { return m_tone; }
    void setTone(double tone);
    double range() const { return m_range; }
    void setRange(double range);
    double softness() const { return m_softness; }
    void setSoftness(double softness);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    MaskRenderInfo renderInfo(float width, float height) const override;

protected:
    void resetTypeValues() override;
    void applyTypeProperties(const QVariantMap &properties) override;
    void readTypeJson(const QJsonObject &json) override;

private:
    double m_tone = 0.5;
    double m_range = 10.0;
    double m_softness = 100.0;
};

} // namespace Masks
} // namespace Project
