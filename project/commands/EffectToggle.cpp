/*
 * Flips an effect's active flag by storing both states at construction. An active effect gives
 * true as the old state and false as the new, so apply sets false and revert true however often
 * they run.
 */
#include "project/commands/EffectToggle.h"

namespace Project {
namespace Commands {

EffectToggle::EffectToggle(EffectPtr effect, bool closing)
    : Command(closing)
    , m_effect(effect)
    , m_oldState(effect->isActive())
    , m_newState(!effect->isActive())
{
    setText(QStringLiteral("Set %1 property: Active").arg(effect->displayName()));
}

void EffectToggle::revert()
{
    if (m_effect)
        m_effect->setActive(m_oldState.toBool());
}

void EffectToggle::apply()
{
    if (m_effect)
        m_effect->setActive(m_newState.toBool());
}

} // namespace Commands
} // namespace Project
