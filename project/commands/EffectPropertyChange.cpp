#include "project/commands/EffectPropertyChange.h"

namespace Project {
namespace Commands {

EffectPropertyChange::EffectPropertyChange(EffectPtr effect, const QString &propertyName, const QVariant &newValue,
                                           bool closing)
    : Command(closing)
    , m_effect(effect)
    , m_propertyName(propertyName)
    , m_oldValue(effect->value(propertyName))
    , m_newValue(newValue)
{
    QString label = effect->propertyInfo(propertyName).label.toLower();
    if (label.isEmpty())
        label = propertyName;
    label = splitCamelCase(label);
    if (!label.isEmpty())
        label[0] = label.at(0).toUpper();
    setText(QStringLiteral("Set %1 property: %2").arg(effect->displayName(), label));
}

void EffectPropertyChange::undo()
{
    if (m_effect)
        m_effect->setValue(m_propertyName, m_oldValue);
}

void EffectPropertyChange::redo()
{
    if (m_effect)
        m_effect->setValue(m_propertyName, m_newValue);
}

bool EffectPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const EffectPropertyChange *>(other);
    if (command->m_effect != m_effect || command->m_propertyName != m_propertyName)
        return false;
    m_newValue = command->m_newValue;
    return true;
}

} // namespace Commands
} // namespace Project
