/*
 * Keeps three brightness settings and passes them to the renderer, to properties maps and to
 * project JSON. The map, JSON and reset overrides run the InvertibleMask version first and then
 * handle their own three keys, so the key strings must stay the same in writers and readers.
 * Setters signal through changeRenderSetting, while reset, map and JSON reads write the members
 * directly and leave signalling to Mask.
 */
#include "project/masks/LuminanceMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

LuminanceMask::LuminanceMask(QObject *parent)
    : InvertibleMask(parent)
{
    setDefaultName();
}

void LuminanceMask::setTone(double tone)
{
    changeRenderSetting(m_tone, tone);
}

void LuminanceMask::setRange(double range)
{
    changeRenderSetting(m_range, range);
}

void LuminanceMask::setSoftness(double softness)
{
    changeRenderSetting(m_softness, softness);
}

QVariantMap LuminanceMask::properties() const
{
    QVariantMap map = InvertibleMask::properties();
    map.insert(QStringLiteral("tone"), m_tone);
    map.insert(QStringLiteral("range"), m_range);
    map.insert(QStringLiteral("softness"), m_softness);
    return map;
}

QJsonObject LuminanceMask::toJson() const
{
    QJsonObject json = InvertibleMask::toJson();
    json.insert(QStringLiteral("tone"), m_tone);
    json.insert(QStringLiteral("range"), m_range);
    json.insert(QStringLiteral("softness"), m_softness);
    return json;
}

MaskRenderInfo LuminanceMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    // The renderer's own number, 4, and not Mask::Type::Luminance, which is 3.
    info.type = MaskRenderInfo::Luminance;
    info.luminance.inverted = inverted();
    info.luminance.tone = float(m_tone);
    info.luminance.range = float(m_range);
    info.luminance.softness = float(m_softness);
    return info;
}

void LuminanceMask::resetTypeValues()
{
    InvertibleMask::resetTypeValues();
    m_tone = 0.5;
    m_range = 10.0;
    m_softness = 100.0;
}

void LuminanceMask::applyTypeProperties(const QVariantMap &properties)
{
    InvertibleMask::applyTypeProperties(properties);
    // For these three keys an absent entry falls back to the current member, so a partial map
    // changes only what it names.
    m_tone = properties.value(QStringLiteral("tone"), m_tone).toDouble();
    m_range = properties.value(QStringLiteral("range"), m_range).toDouble();
    m_softness = properties.value(QStringLiteral("softness"), m_softness).toDouble();
}

void LuminanceMask::readTypeJson(const QJsonObject &json)
{
    InvertibleMask::readTypeJson(json);
    m_tone = jsonNumber(json.value(QStringLiteral("tone")));
    m_range = jsonNumber(json.value(QStringLiteral("range")));
    m_softness = jsonNumber(json.value(QStringLiteral("softness")));
}

} // namespace Masks
} // namespace Project
