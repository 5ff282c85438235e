#include "project/masks/EdgeMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

EdgeMask::EdgeMask(QObject *parent)
    : Mask(parent)
{
    setDefaultName();
}

void EdgeMask::invert()
{
    m_inverted = !m_inverted;
    emit renderChanged();
}

void EdgeMask::setInverted(bool inverted)
{
    if (m_inverted == inverted)
        return;
    m_inverted = inverted;
    emit renderChanged();
}

void EdgeMask::setSize(double size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit renderChanged();
}

QVariantMap EdgeMask::properties() const
{
    QVariantMap map = Mask::properties();
    map.insert(QStringLiteral("size"), m_size);
    map.insert(QStringLiteral("inverted"), m_inverted);
    return map;
}

QJsonObject EdgeMask::toJson() const
{
    QJsonObject json = Mask::toJson();
    json.insert(QStringLiteral("size"), m_size);
    json.insert(QStringLiteral("inverted"), m_inverted);
    return json;
}

MaskRenderInfo EdgeMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Edge;
    info.edge.factor1 = 1.0f;
    info.edge.size = float(m_size * 0.01);
    info.edge.factor2 = 1.0f;
    info.edge.inverted = m_inverted;
    return info;
}

void EdgeMask::resetTypeValues()
{
    m_size = 40.0;
    m_inverted = false;
}

void EdgeMask::applyTypeProperties(const QVariantMap &properties)
{
    m_size = properties.value(QStringLiteral("size"), m_size).toDouble();
    m_inverted = properties.value(QStringLiteral("inverted"), m_inverted).toBool();
}

void EdgeMask::readTypeJson(const QJsonObject &json)
{
    m_size = jsonNumber(json.value(QStringLiteral("size")));
    m_inverted = json.value(QStringLiteral("inverted")).toBool();
}

} // namespace Masks
} // namespace Project
