#include "project/masks/AlphaMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

AlphaMask::AlphaMask(QObject *parent)
    : Mask(parent)
{
    setDefaultName();
}

void AlphaMask::invert()
{
    m_inverted = !m_inverted;
    emit renderChanged();
}

void AlphaMask::setInverted(bool inverted)
{
    if (m_inverted == inverted)
        return;
    m_inverted = inverted;
    emit renderChanged();
}

QVariantMap AlphaMask::properties() const
{
    QVariantMap map = Mask::properties();
    map.insert(QStringLiteral("inverted"), m_inverted);
    return map;
}

QJsonObject AlphaMask::toJson() const
{
    QJsonObject json = Mask::toJson();
    json.insert(QStringLiteral("inverted"), m_inverted);
    return json;
}

MaskRenderInfo AlphaMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Alpha;
    info.alpha.inverted = m_inverted;
    return info;
}

void AlphaMask::resetTypeValues()
{
    m_inverted = false;
}

void AlphaMask::applyTypeProperties(const QVariantMap &properties)
{
    m_inverted = properties.value(QStringLiteral("inverted"), m_inverted).toBool();
}

void AlphaMask::readTypeJson(const QJsonObject &json)
{
    m_inverted = json.value(QStringLiteral("inverted")).toBool();
}

} // namespace Masks
} // namespace Project
