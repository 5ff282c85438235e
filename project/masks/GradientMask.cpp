/*
 * Keeps the two end points of a gradient and passes them to the renderer still normalised. It
 * derives from Mask directly and has no inversion flag: direction is held entirely in the order of
 * the points, which therefore is what gets saved and restored.
 */
#include "project/masks/GradientMask.h"

#include <QJsonValue>

#include <utility>

namespace Project {
namespace Masks {

GradientMask::GradientMask(QObject *parent)
    : Mask(parent)
{
    addReadableName(QStringLiteral("startPoint"), QStringLiteral("start point"));
    addReadableName(QStringLiteral("endPoint"), QStringLiteral("end point"));
    setDefaultName();
}

void GradientMask::invert()
{
    // A ramp from (0.5, 0) to (0.5, 1) becomes one from (0.5, 1) to (0.5, 0); a second call
    // restores it.
    std::swap(m_startPoint, m_endPoint);
    emit renderChanged();
}

void GradientMask::setStartPoint(const QPointF &point)
{
    changeRenderSetting(m_startPoint, point);
}

void GradientMask::setEndPoint(const QPointF &point)
{
    changeRenderSetting(m_endPoint, point);
}

QVariantMap GradientMask::properties() const
{
    QVariantMap map = Mask::properties();
    map.insert(QStringLiteral("startPoint"), m_startPoint);
    map.insert(QStringLiteral("endPoint"), m_endPoint);
    return map;
}

QJsonObject GradientMask::toJson() const
{
    QJsonObject json = Mask::toJson();
    json.insert(QStringLiteral("startPoint"), pointToJson(m_startPoint));
    json.insert(QStringLiteral("endPoint"), pointToJson(m_endPoint));
    return json;
}

MaskRenderInfo GradientMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Gradient;
    info.gradient.start[0] = float(m_startPoint.x());
    info.gradient.start[1] = float(m_startPoint.y());
    info.gradient.end[0] = float(m_endPoint.x());
    info.gradient.end[1] = float(m_endPoint.y());
    // The swapped points already express the inversion; setting this flag as well would turn the
    // ramp back.
    info.gradient.inverted = false;
    return info;
}

void GradientMask::resetTypeValues()
{
    // Also undoes an earlier invert, since the points return in their initial order.
    m_startPoint = QPointF(0.5, 0.0);
    m_endPoint = QPointF(0.5, 1.0);
}

void GradientMask::applyTypeProperties(const QVariantMap &properties)
{
    // A missing point keeps its current value, so one end can be changed alone.
    m_startPoint = properties.value(QStringLiteral("startPoint"), m_startPoint).toPointF();
    m_endPoint = properties.value(QStringLiteral("endPoint"), m_endPoint).toPointF();
}

void GradientMask::readTypeJson(const QJsonObject &json)
{
    // Both points are replaced, whatever they held.
    m_startPoint = pointFromJson(json.value(QStringLiteral("startPoint")));
    m_endPoint = pointFromJson(json.value(QStringLiteral("endPoint")));
}

} // namespace Masks
} // namespace Project
