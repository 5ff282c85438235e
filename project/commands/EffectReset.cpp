/*
 * Resets an effect by exchanging whole value maps: the constructor captures the present values and
 * the defaults, and apply and revert hand one or the other to setValues while the effect lives.
 */
#include "project/commands/EffectReset.h"

namespace Project {
namespace Commands {

EffectReset::EffectReset(EffectPtr effect, bool closing)
    : Command(closing)
    , m_effect(effect)
    , m_oldValues(effect->values())
    , m_newValues(effect->defaultValues())
{
    setText(QStringLiteral("Reset all properties: %1").arg(effect->displayName()));
}

void EffectReset::revert()
{
    if (m_effect)
        m_effect->setValues(m_oldValues.toMap());
}

void EffectReset::apply()
{
    if (m_effect)
        m_effect->setValues(m_newValues.toMap());
}

} // namespace Commands
} // namespace Project
