#include "project/commands/EffectPropertyReset.h"

namespace Project {
namespace Commands {

EffectPropertyReset::EffectPropertyReset(EffectPtr effect, const QString &propertyName, bool closing)
    : Command(closing)
    , m_effect(effect)
    , m_propertyName(propertyName)
    , m_oldValue(effect->value(propertyName))
{
    const EffectPropertyInfo info = effect->propertyInfo(propertyName);
    m_newValue = info.defaultValue;
    // A definition without a label would leave the entry nameless; the property's own name, read
    // as words, still tells the user what was reset.
    const QString label = info.label.isEmpty() ? splitCamelCase(propertyName).trimmed() : info.label;
    setText(QStringLiteral("Reset %1 property: %2").arg(effect->displayName(), capitalizedLowerCase(label)));
}

void EffectPropertyReset::undo()
{
    if (m_effect)
        m_effect->setValue(m_propertyName, m_oldValue);
}

void EffectPropertyReset::redo()
{
    if (m_effect)
        m_effect->setValue(m_propertyName, m_newValue);
}

bool EffectPropertyReset::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const EffectPropertyReset *>(other);
    if (command->m_effect != m_effect || command->m_propertyName != m_propertyName)
        return false;
    m_newValue = command->m_newValue;
    return true;
}

} // namespace Commands
} // namespace Project
