#include "project/masks/LuminanceMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

LuminanceMask::LuminanceMask(QObject *parent)
    : Mask(parent)
{
    setDefaultName();
}

void LuminanceMask::invert()
{
    m_inverted = !m_inverted;
    emit renderChanged();
}

void LuminanceMask::setInverted(bool inverted)
{
    if (m_inverted == inverted)
        return;
    m_inverted = inverted;
    emit renderChanged();
}

void LuminanceMask::setTone(double tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    emit renderChanged();
}

void LuminanceMask::setRange(double range)
{
    if (m_range == range)
        return;
    m_range = range;
    emit renderChanged();
}

void LuminanceMask::setSoftness(double softness)
{
    if (m_softness == softness)
        return;
    m_softness = softness;
    emit renderChanged();
}

QVariantMap LuminanceMask::properties() const
{
    QVariantMap map = Mask::properties();
    map.insert(QStringLiteral("inverted"), m_inverted);
    map.insert(QStringLiteral("tone"), m_tone);
    map.insert(QStringLiteral("range"), m_range);
    map.insert(QStringLiteral("softness"), m_softness);
    return map;
}

QJsonObject LuminanceMask::toJson() const
{
    QJsonObject json = Mask::toJson();
    json.insert(QStringLiteral("inverted"), m_inverted);
    json.insert(QStringLiteral("tone"), m_tone);
    json.insert(QStringLiteral("range"), m_range);
    json.insert(QStringLiteral("softness"), m_softness);
    return json;
}

MaskRenderInfo LuminanceMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Luminance;
    info.luminance.inverted = m_inverted;
    info.luminance.tone = float(m_tone);
    info.luminance.range = float(m_range);
    info.luminance.softness = float(m_softness);
    return info;
}

void LuminanceMask::resetTypeValues()
{
    m_inverted = false;
    m_tone = 0.5;
    m_range = 10.0;
    m_softness = 100.0;
}

void LuminanceMask::applyTypeProperties(const QVariantMap &properties)
{
    m_inverted = properties.value(QStringLiteral("inverted"), m_inverted).toBool();
    m_tone = properties.value(QStringLiteral("tone"), m_tone).toDouble();
    m_range = properties.value(QStringLiteral("range"), m_range).toDouble();
    m_softness = properties.value(QStringLiteral("softness"), m_softness).toDouble();
}

void LuminanceMask::readTypeJson(const QJsonObject &json)
{
    m_inverted = json.value(QStringLiteral("inverted")).toBool();
    m_tone = jsonNumber(json.value(QStringLiteral("tone")));
    m_range = jsonNumber(json.value(QStringLiteral("range")));
    m_softness = jsonNumber(json.value(QStringLiteral("softness")));
}

} // namespace Masks
} // namespace Project
