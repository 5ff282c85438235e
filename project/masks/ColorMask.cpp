/*
 * Stores the hue and saturation range of a colour mask with its protections, and passes them on
 * unchanged apart from narrowing to float. The same names serve as keys in the property map and in
 * the JSON, so a value written by properties or toJson is found again by applyTypeProperties or
 * readTypeJson. A new setting therefore has to be added to each of these methods and to
 * renderInfo. The inversion flag is handled by the InvertibleMask calls that open the save and
 * restore methods.
 */
#include "project/masks/ColorMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

ColorMask::ColorMask(QObject *parent)
    : InvertibleMask(parent)
{
    // The first argument must match the property's key exactly, since it is the key that gets the
    // spaced name.
    addReadableName(QStringLiteral("hueSpan"), QStringLiteral("hue span"));
    addReadableName(QStringLiteral("minSaturation"), QStringLiteral("min saturation"));
    addReadableName(QStringLiteral("maxSaturation"), QStringLiteral("max saturation"));
    setDefaultName();
}

void ColorMask::setHue(double hue)
{
    // The value is handed on without clamping, as in the other setters here, so staying within
    // 0..1 is up to the caller.
    changeRenderSetting(m_hue, hue);
}

void ColorMask::setHueSpan(double hueSpan)
{
    changeRenderSetting(m_hueSpan, hueSpan);
}

void ColorMask::setMinSaturation(double minSaturation)
{
    // The two saturation bounds are set independently; neither setter compares its value with the
    // other bound.
    changeRenderSetting(m_minSaturation, minSaturation);
}

void ColorMask::setMaxSaturation(double maxSaturation)
{
    changeRenderSetting(m_maxSaturation, maxSaturation);
}

void ColorMask::setProtectSkintones(double protectSkintones)
{
    changeRenderSetting(m_protectSkintones, protectSkintones);
}

void ColorMask::setProtectGreys(double protectGreys)
{
    changeRenderSetting(m_protectGreys, protectGreys);
}

void ColorMask::setProtectBlackWhite(double protectBlackWhite)
{
    changeRenderSetting(m_protectBlackWhite, protectBlackWhite);
}

void ColorMask::setSoftness(double softness)
{
    changeRenderSetting(m_softness, softness);
}

QVariantMap ColorMask::properties() const
{
    // Starting from the inherited map keeps the base entries and the inversion flag in the result.
    QVariantMap map = InvertibleMask::properties();
    map.insert(QStringLiteral("hue"), m_hue);
    map.insert(QStringLiteral("hueSpan"), m_hueSpan);
    map.insert(QStringLiteral("minSaturation"), m_minSaturation);
    map.insert(QStringLiteral("maxSaturation"), m_maxSaturation);
    map.insert(QStringLiteral("protectSkintones"), m_protectSkintones);
    map.insert(QStringLiteral("protectGreys"), m_protectGreys);
    map.insert(QStringLiteral("protectBlackWhite"), m_protectBlackWhite);
    map.insert(QStringLiteral("softness"), m_softness);
    return map;
}

QJsonObject ColorMask::toJson() const
{
    // The inherited object comes first and already carries the inversion flag; the values below
    // are added to it.
    QJsonObject json = InvertibleMask::toJson();
    json.insert(QStringLiteral("hue"), m_hue);
    json.insert(QStringLiteral("hueSpan"), m_hueSpan);
    json.insert(QStringLiteral("minSaturation"), m_minSaturation);
    json.insert(QStringLiteral("maxSaturation"), m_maxSaturation);
    json.insert(QStringLiteral("protectSkintones"), m_protectSkintones);
    json.insert(QStringLiteral("protectGreys"), m_protectGreys);
    json.insert(QStringLiteral("protectBlackWhite"), m_protectBlackWhite);
    json.insert(QStringLiteral("softness"), m_softness);
    return json;
}

// The surface size is ignored because the settings select by colour, not by position.
MaskRenderInfo ColorMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Color;
    // Settings are kept as doubles and narrowed only here, so saved values do not lose precision
    // to the renderer's floats.
    info.color.hue = float(m_hue);
    info.color.hueSpan = float(m_hueSpan);
    info.color.minSaturation = float(m_minSaturation);
    info.color.maxSaturation = float(m_maxSaturation);
    info.color.protectSkintones = float(m_protectSkintones);
    info.color.protectGreys = float(m_protectGreys);
    info.color.protectBlackWhite = float(m_protectBlackWhite);
    info.color.softness = float(m_softness);
    info.color.inverted = inverted();
    return info;
}

// The saturation bounds reset to a wider band than a new mask has, and the protections are kept.
void ColorMask::resetTypeValues()
{
    InvertibleMask::resetTypeValues();
    m_hue = 0.4;
    m_hueSpan = 0.16;
    // The band becomes 0.1..0.9, 0.8 wide, where a new mask starts with 0.5..1.0, 0.5 wide.
    m_minSaturation = 0.1;
    m_maxSaturation = 0.9;
    // Softness is the last value reset: a mask with protectGreys at 0.7 still has 0.7 afterwards.
    m_softness = 0.3;
}

void ColorMask::applyTypeProperties(const QVariantMap &properties)
{
    InvertibleMask::applyTypeProperties(properties);
    // A missing key falls back to the current value: a map with only hue 0.6 changes the hue and
    // keeps the rest. A value that is present but cannot be read as a number becomes 0.
    m_hue = properties.value(QStringLiteral("hue"), m_hue).toDouble();
    m_hueSpan = properties.value(QStringLiteral("hueSpan"), m_hueSpan).toDouble();
    m_minSaturation = properties.value(QStringLiteral("minSaturation"), m_minSaturation).toDouble();
    m_maxSaturation = properties.value(QStringLiteral("maxSaturation"), m_maxSaturation).toDouble();
    m_protectSkintones = properties.value(QStringLiteral("protectSkintones"), m_protectSkintones).toDouble();
    m_protectGreys = properties.value(QStringLiteral("protectGreys"), m_protectGreys).toDouble();
    m_protectBlackWhite = properties.value(QStringLiteral("protectBlackWhite"), m_protectBlackWhite).toDouble();
    m_softness = properties.value(QStringLiteral("softness"), m_softness).toDouble();
}

void ColorMask::readTypeJson(const QJsonObject &json)
{
    InvertibleMask::readTypeJson(json);
    // Unlike the property map, the JSON replaces every field, the protections included; the
    // previous values are not offered as fallbacks, so a partial object does not act as a partial
    // update.
    m_hue = jsonNumber(json.value(QStringLiteral("hue")));
    m_hueSpan = jsonNumber(json.value(QStringLiteral("hueSpan")));
    m_minSaturation = jsonNumber(json.value(QStringLiteral("minSaturation")));
    m_maxSaturation = jsonNumber(json.value(QStringLiteral("maxSaturation")));
    m_protectSkintones = jsonNumber(json.value(QStringLiteral("protectSkintones")));
    m_protectGreys = jsonNumber(json.value(QStringLiteral("protectGreys")));
    m_protectBlackWhite = jsonNumber(json.value(QStringLiteral("protectBlackWhite")));
    m_softness = jsonNumber(json.value(QStringLiteral("softness")));
}

} // namespace Masks
} // namespace Project
