/*
 * Declares a mask chosen by colour, whose settings are plain numbers with a getter and setter
 * each. Changes made through the setters are reported by the shared renderChanged signal, and the
 * protected overrides let the base class reset or load all values without going through the
 * setters.
 */
#pragma once

#include "project/masks/InvertibleMask.h"

namespace Project {
namespace Masks {

// A range of hue and saturation of the owner's image ("Image Color Selection"); every value is a
// fraction from 0 to 1.
class ColorMask : public InvertibleMask
{
    Q_OBJECT
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY renderChanged)
    Q_PROPERTY(double hueSpan READ hueSpan WRITE setHueSpan NOTIFY renderChanged)
    Q_PROPERTY(double minSaturation READ minSaturation WRITE setMinSaturation NOTIFY renderChanged)
    Q_PROPERTY(double maxSaturation READ maxSaturation WRITE setMaxSaturation NOTIFY renderChanged)
    Q_PROPERTY(double protectSkintones READ protectSkintones WRITE setProtectSkintones NOTIFY renderChanged)
    Q_PROPERTY(double protectGreys READ protectGreys WRITE setProtectGreys NOTIFY renderChanged)
    Q_PROPERTY(double protectBlackWhite READ protectBlackWhite WRITE setProtectBlackWhite NOTIFY renderChanged)
    Q_PROPERTY(double softness READ softness WRITE setSoftness NOTIFY renderChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY renderChanged)

public:
    explicit ColorMask(QObject *parent = nullptr);

    int type() const override { return int(Type::Color); }
    double hue() const { return m_hue; }
    // The setters do not enforce the 0..1 range.
    void setHue(double hue);
    double hueSpan() const { return m_hueSpan; }
    void setHueSpan(double hueSpan);
    double minSaturation() const { return m_minSaturation; }
    void setMinSaturation(double minSaturation);
    double maxSaturation() const { return m_maxSaturation; }
    void setMaxSaturation(double maxSaturation);
    double protectSkintones() const { return m_protectSkintones; }
    void setProtectSkintones(double protectSkintones);
    double protectGreys() const { return m_protectGreys; }
    void setProtectGreys(double protectGreys);
    double protectBlackWhite() const { return m_protectBlackWhite; }
    void setProtectBlackWhite(double protectBlackWhite);
    double softness() const { return m_softness; }
    void setSoftness(double softness);

    QVariantMap properties() const override;
    QJsonObject toJson() const override;
    // Both arguments go unused, so the result is the same for every surface size.
    MaskRenderInfo renderInfo(float width, float height) const override;

protected:
    // Not a return to the initialisers below: the saturation bounds get other values and the three
    // protections are left alone.
    void resetTypeValues() override;
    // Keys absent from the map leave their settings as they are.
    void applyTypeProperties(const QVariantMap &properties) override;
    // Assigns every setting, whether or not its key is present.
    void readTypeJson(const QJsonObject &json) override;

private:
    double m_hue = 0.4;
    double m_hueSpan = 0.16;
    // A new mask takes the upper half of the saturation scale; a reset widens this to 0.1..0.9.
    double m_minSaturation = 0.5;
    double m_maxSaturation = 1.0;
    double m_protectSkintones = 0.0;
    // Greys and black and white start slightly protected, skin tones not at all.
    double m_protectGreys = 0.1;
    double m_protectBlackWhite = 0.1;
    double m_softness = 0.3;
};

} // namespace Masks
} // namespace Project
