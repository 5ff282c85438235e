/*
 * Keeps the single size setting of an edge mask, saves and restores it beside the inherited
 * inversion flag, and scales it for the renderer.
 */
#include "project/masks/EdgeMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

EdgeMask::EdgeMask(QObject *parent)
    : InvertibleMask(parent)
{
    setDefaultName();
}

void EdgeMask::setSize(double size)
{
    changeRenderSetting(m_size, size);
}

QVariantMap EdgeMask::properties() const
{
    QVariantMap map = InvertibleMask::properties();
    map.insert(QStringLiteral("size"), m_size);
    return map;
}

QJsonObject EdgeMask::toJson() const
{
    QJsonObject json = InvertibleMask::toJson();
    json.insert(QStringLiteral("size"), m_size);
    return json;
}

MaskRenderInfo EdgeMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Edge;
    // Both factors are fixed at 1; only the size and the inversion vary between edge masks.
    info.edge.factor1 = 1.0f;
    // The stored size is in hundredths of the render value: the default 40 becomes 0.4.
    info.edge.size = float(m_size * 0.01);
    info.edge.factor2 = 1.0f;
    info.edge.inverted = inverted();
    return info;
}

void EdgeMask::resetTypeValues()
{
    InvertibleMask::resetTypeValues();
    m_size = 40.0;
}

void EdgeMask::applyTypeProperties(const QVariantMap &properties)
{
    InvertibleMask::applyTypeProperties(properties);
    // Without a size key the current size stays.
    m_size = properties.value(QStringLiteral("size"), m_size).toDouble();
}

void EdgeMask::readTypeJson(const QJsonObject &json)
{
    InvertibleMask::readTypeJson(json);
    // The current size is not kept as a fallback here.
    m_size = jsonNumber(json.value(QStringLiteral("size")));
}

} // namespace Masks
} // namespace Project
