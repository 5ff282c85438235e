#include "project/commands/EffectPropertyCommand.h"

namespace Project {
namespace Commands {

EffectPropertyCommand::EffectPropertyCommand(EffectPtr effect, const QString &propertyName, const QVariant &newValue,
                                             bool closing)
    : Command(closing)
    , m_effect(effect)
    , m_propertyName(propertyName)
    , m_oldValue(effect->value(propertyName))
    , m_newValue(newValue)
{
}

void EffectPropertyCommand::revert()
{
    if (m_effect)
        m_effect->setValue(m_propertyName, m_oldValue);
}

void EffectPropertyCommand::apply()
{
    if (m_effect)
        m_effect->setValue(m_propertyName, m_newValue);
}

bool EffectPropertyCommand::mergeWith(const QUndoCommand *other)
{
    // The undo stack only offers commands with the same id, so other is of this command's kind.
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const EffectPropertyCommand *>(other);
    if (command->m_effect != m_effect || command->m_propertyName != m_propertyName)
        return false;
    m_newValue = command->m_newValue;
    // An entry whose live edits end where they began (a drag taken back to its start) is no step: the
    // stack drops it.
    setObsolete(m_newValue == m_oldValue);
    return true;
}

} // namespace Commands
} // namespace Project
