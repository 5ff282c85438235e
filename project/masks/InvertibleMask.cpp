/*
 * Adds one inversion flag to Mask and carries it through signals, storage and reset, so that
 * subclasses need only call these methods before handling their own values.
 */
#include "project/masks/InvertibleMask.h"

#include <QJsonValue>

namespace Project {
namespace Masks {

InvertibleMask::InvertibleMask(QObject *parent)
    : Mask(parent)
{
}

void InvertibleMask::invert()
{
    m_inverted = !m_inverted;
    // Toggling always changes the flag, so the signal needs no comparison.
    emit renderChanged();
}

void InvertibleMask::setInverted(bool inverted)
{
    changeRenderSetting(m_inverted, inverted);
}

QVariantMap InvertibleMask::properties() const
{
    QVariantMap map = Mask::properties();
    map.insert(QStringLiteral("inverted"), m_inverted);
    return map;
}

QJsonObject InvertibleMask::toJson() const
{
    QJsonObject json = Mask::toJson();
    json.insert(QStringLiteral("inverted"), m_inverted);
    return json;
}

void InvertibleMask::resetTypeValues()
{
    m_inverted = false;
}

void InvertibleMask::applyTypeProperties(const QVariantMap &properties)
{
    // Without the key the flag stays as it is.
    m_inverted = properties.value(QStringLiteral("inverted"), m_inverted).toBool();
}

void InvertibleMask::readTypeJson(const QJsonObject &json)
{
    // Here a missing or non-boolean value reads as false.
    m_inverted = json.value(QStringLiteral("inverted")).toBool();
}

} // namespace Masks
} // namespace Project
