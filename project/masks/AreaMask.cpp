/*
 * Holds the geometry and look of an area mask, saves and restores them, and turns them into render
 * values. Setters change one value at a time and announce it through renderChanged, while the
 * reset, property and JSON hooks write the fields directly. Each of those hooks runs the
 * InvertibleMask part first, so the inversion flag travels with the area's own values. Positions
 * stay normalised until renderInfo scales them to a surface.
 */
#include "project/masks/AreaMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

// Keeps a setter's value within [0, maximum]; NaN ends at 0.
static double areaMaskClamped(double value, double maximum)
{
    if (value > maximum)
        return maximum;
    // Written as a negation because every comparison with NaN is false: NaN passes the test above
    // and is caught here, where a plain value <= 0.0 would let it through.
    if (!(value > 0.0))
        return 0.0;
    return value;
}

AreaMask::AreaMask(QObject *parent)
    : InvertibleMask(parent)
{
    setDefaultName();
}

void AreaMask::setCenter(const QPointF &center)
{
    changeRenderSetting(m_center, center);
}

void AreaMask::setSize(const QSizeF &size)
{
    changeRenderSetting(m_size, size);
}

void AreaMask::setWidth(double width)
{
    // The width is changed inside m_size, so the comparison and the signal are done here; an equal
    // width emits nothing and the height is left alone.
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
    // Angles are clamped, not wrapped: 370 becomes 359 and -10 becomes 0.
    rotation = areaMaskClamped(rotation, 359.0);
    changeRenderSetting(m_rotation, rotation);
}

void AreaMask::setCurvature(double curvature)
{
    curvature = areaMaskClamped(curvature, 1.0);
    changeRenderSetting(m_curvature, curvature);
}

void AreaMask::setSoftness(double softness)
{
    softness = areaMaskClamped(softness, 10.0);
    changeRenderSetting(m_softness, softness);
}

void AreaMask::setOpacity(double opacity)
{
    changeRenderSetting(m_opacity, opacity);
}

QVariantMap AreaMask::properties() const
{
    QVariantMap map = InvertibleMask::properties();
    map.insert(QStringLiteral("center"), m_center);
    map.insert(QStringLiteral("size"), m_size);
    map.insert(QStringLiteral("rotation"), m_rotation);
    map.insert(QStringLiteral("curvature"), m_curvature);
    map.insert(QStringLiteral("softness"), m_softness);
    map.insert(QStringLiteral("opacity"), m_opacity);
    return map;
}

QJsonObject AreaMask::toJson() const
{
    QJsonObject json = InvertibleMask::toJson();
    json.insert(QStringLiteral("center"), pointToJson(m_center));
    // The size is nested as an object with width and height, the shape readTypeJson expects.
    QJsonObject size;
    size.insert(QStringLiteral("width"), m_size.width());
    size.insert(QStringLiteral("height"), m_size.height());
    json.insert(QStringLiteral("size"), size);
    json.insert(QStringLiteral("rotation"), m_rotation);
    json.insert(QStringLiteral("curvature"), m_curvature);
    json.insert(QStringLiteral("softness"), m_softness);
    json.insert(QStringLiteral("opacity"), m_opacity);
    return json;
}

MaskRenderInfo AreaMask::renderInfo(float width, float height) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Area;
    // Moves the centre from 0..1 to -width..width, with 0.5 at the origin. On a 200 by 100
    // surface, x 0.75 gives (1.5 - 1) * 200 = 100.
    info.area.center[0] = float((2.0 * m_center.x() - 1.0) * width);
    // The sign is flipped so that y grows the other way: y 0.25 at height 100 gives -(0.5 - 1) *
    // 100 = 50.
    info.area.center[1] = float(-(2.0 * m_center.y() - 1.0) * height);
    info.area.size[0] = float(m_size.width() * width);
    info.area.size[1] = float(m_size.height() * height);
    info.area.rotation = float(m_rotation);
    info.area.curvature = float(m_curvature);
    info.area.softness = float(m_softness);
    info.area.inverted = inverted();
    info.area.opacity = float(m_opacity);
    return info;
}

void AreaMask::resetTypeValues()
{
    InvertibleMask::resetTypeValues();
    // These repeat the member initialisers in the header; change both together, or a reset mask
    // will differ from a new one.
    m_center = QPointF(0.5, 0.5);
    m_size = QSizeF(0.25, 0.25);
    m_rotation = 0.0;
    m_curvature = 0.0;
    m_softness = 0.2;
    m_opacity = 100.0;
}

void AreaMask::applyTypeProperties(const QVariantMap &properties)
{
    InvertibleMask::applyTypeProperties(properties);
    // The current value is the fallback, so a map holding only some keys changes only those
    // settings.
    m_center = properties.value(QStringLiteral("center"), m_center).toPointF();
    m_size = properties.value(QStringLiteral("size"), m_size).toSizeF();
    m_rotation = properties.value(QStringLiteral("rotation"), m_rotation).toDouble();
    m_curvature = properties.value(QStringLiteral("curvature"), m_curvature).toDouble();
    m_softness = properties.value(QStringLiteral("softness"), m_softness).toDouble();
    m_opacity = properties.value(QStringLiteral("opacity"), m_opacity).toDouble();
}

void AreaMask::readTypeJson(const QJsonObject &json)
{
    InvertibleMask::readTypeJson(json);
    m_center = pointFromJson(json.value(QStringLiteral("center")));
    const QJsonObject size = json.value(QStringLiteral("size")).toObject();
    m_size = QSizeF(jsonNumber(size.value(QStringLiteral("width"))), jsonNumber(size.value(QStringLiteral("height"))));
    m_rotation = jsonNumber(json.value(QStringLiteral("rotation")));
    m_curvature = jsonNumber(json.value(QStringLiteral("curvature")));
    m_softness = jsonNumber(json.value(QStringLiteral("softness")));
    // Opacity alone hands its current value to jsonNumber as a second argument; the fields above
    // are read from the JSON without regard to what they held.
    m_opacity = jsonNumber(json.value(QStringLiteral("opacity")), m_opacity);
}

} // namespace Masks
} // namespace Project
