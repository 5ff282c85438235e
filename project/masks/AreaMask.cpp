#include "project/masks/AreaMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

// Keeps a setter's value within [0, maximum]; NaN ends at 0.
static double areaMaskClamped(double value, double maximum)
{
    if (value > maximum)
        return maximum;
    if (!(value > 0.0))
        return 0.0;
    return value;
}

AreaMask::AreaMask(QObject *parent)
    : Mask(parent)
{
    setDefaultName();
}

void AreaMask::invert()
{
    m_inverted = !m_inverted;
    emit renderChanged();
}

void AreaMask::setInverted(bool inverted)
{
    if (m_inverted == inverted)
        return;
    m_inverted = inverted;
    emit renderChanged();
}

void AreaMask::setCenter(const QPointF &center)
{
    if (m_center == center)
        return;
    m_center = center;
    emit renderChanged();
}

void AreaMask::setSize(const QSizeF &size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit renderChanged();
}

void AreaMask::setWidth(double width)
{
    if (m_size.width() == width)
        return;
    m_size.setWidth(width);
    emit renderChanged();
}

void AreaMask::setHeight(double height)
{
    if (m_size.height() == height)
        return;
    m_size.setHeight(height);
    emit renderChanged();
}

void AreaMask::setRotation(double rotation)
{
    rotation = areaMaskClamped(rotation, 359.0);
    if (m_rotation == rotation)
        return;
    m_rotation = rotation;
    emit renderChanged();
}

void AreaMask::setCurvature(double curvature)
{
    curvature = areaMaskClamped(curvature, 1.0);
    if (m_curvature == curvature)
        return;
    m_curvature = curvature;
    emit renderChanged();
}

void AreaMask::setSoftness(double softness)
{
    softness = areaMaskClamped(softness, 10.0);
    if (m_softness == softness)
        return;
    m_softness = softness;
    emit renderChanged();
}

void AreaMask::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    emit renderChanged();
}

QVariantMap AreaMask::properties() const
{
    QVariantMap map = Mask::properties();
    map.insert(QStringLiteral("center"), m_center);
    map.insert(QStringLiteral("size"), m_size);
    map.insert(QStringLiteral("rotation"), m_rotation);
    map.insert(QStringLiteral("curvature"), m_curvature);
    map.insert(QStringLiteral("softness"), m_softness);
    map.insert(QStringLiteral("opacity"), m_opacity);
    map.insert(QStringLiteral("inverted"), m_inverted);
    return map;
}

QJsonObject AreaMask::toJson() const
{
    QJsonObject json = Mask::toJson();
    json.insert(QStringLiteral("center"), pointToJson(m_center));
    QJsonObject size;
    size.insert(QStringLiteral("width"), m_size.width());
    size.insert(QStringLiteral("height"), m_size.height());
    json.insert(QStringLiteral("size"), size);
    json.insert(QStringLiteral("rotation"), m_rotation);
    json.insert(QStringLiteral("curvature"), m_curvature);
    json.insert(QStringLiteral("softness"), m_softness);
    json.insert(QStringLiteral("opacity"), m_opacity);
    json.insert(QStringLiteral("inverted"), m_inverted);
    return json;
}

MaskRenderInfo AreaMask::renderInfo(float width, float height) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Area;
    info.area.center[0] = float((2.0 * m_center.x() - 1.0) * width);
    info.area.center[1] = float(-(2.0 * m_center.y() - 1.0) * height);
    info.area.size[0] = float(m_size.width() * width);
    info.area.size[1] = float(m_size.height() * height);
    info.area.rotation = float(m_rotation);
    info.area.curvature = float(m_curvature);
    info.area.softness = float(m_softness);
    info.area.inverted = m_inverted;
    info.area.opacity = float(m_opacity);
    return info;
}

void AreaMask::resetTypeValues()
{
    m_center = QPointF(0.5, 0.5);
    m_size = QSizeF(0.25, 0.25);
    m_rotation = 0.0;
    m_curvature = 0.0;
    m_softness = 0.2;
    m_opacity = 100.0;
    m_inverted = false;
}

void AreaMask::applyTypeProperties(const QVariantMap &properties)
{
    m_center = properties.value(QStringLiteral("center"), m_center).toPointF();
    m_size = properties.value(QStringLiteral("size"), m_size).toSizeF();
    m_rotation = properties.value(QStringLiteral("rotation"), m_rotation).toDouble();
    m_curvature = properties.value(QStringLiteral("curvature"), m_curvature).toDouble();
    m_softness = properties.value(QStringLiteral("softness"), m_softness).toDouble();
    m_opacity = properties.value(QStringLiteral("opacity"), m_opacity).toDouble();
    m_inverted = properties.value(QStringLiteral("inverted"), m_inverted).toBool();
}

void AreaMask::readTypeJson(const QJsonObject &json)
{
    m_center = pointFromJson(json.value(QStringLiteral("center")));
    const QJsonObject size = json.value(QStringLiteral("size")).toObject();
    m_size = QSizeF(jsonNumber(size.value(QStringLiteral("width"))), jsonNumber(size.value(QStringLiteral("height"))));
    m_rotation = jsonNumber(json.value(QStringLiteral("rotation")));
    m_curvature = jsonNumber(json.value(QStringLiteral("curvature")));
    m_softness = jsonNumber(json.value(QStringLiteral("softness")));
    m_opacity = jsonNumber(json.value(QStringLiteral("opacity")), m_opacity);
    m_inverted = json.value(QStringLiteral("inverted")).toBool();
}

} // namespace Masks
} // namespace Project
