/*
 * Sets a named property on a QObject and writes the former value back on undo. The old value is
 * read from target in the constructor, so target must not be null there; if it is destroyed later,
 * both steps do nothing.
 */
#include "project/commands/OutputPropertyChange.h"


namespace Project {
namespace Commands {

OutputPropertyChange::OutputPropertyChange(QObject *target, const QString &propertyName,
                                           const QVariant &newValue, bool closing)
    : Command(closing)
    , m_target(target)
    , m_propertyName(propertyName)
    , m_oldValue(target->property(propertyName.toLatin1().constData()))
    , m_newValue(newValue)
{
    setText(QStringLiteral("Set batch output property: %1").arg(capitalizedLowerCase(propertyName)));
}

void OutputPropertyChange::revert()
{
    if (m_target)
        m_target->setProperty(m_propertyName.toLatin1().constData(), m_oldValue);
}

void OutputPropertyChange::apply()
{
    if (m_target)
        m_target->setProperty(m_propertyName.toLatin1().constData(), m_newValue);
}

bool OutputPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const OutputPropertyChange *>(other);
    if (command->m_target != m_target || command->m_propertyName != m_propertyName)
        return false;
    // 5 to 6 merged with 6 to 9 ends as one entry from 5 to 9, as m_oldValue is kept.
    m_newValue = command->m_newValue;
    return true;
}

} // namespace Commands
} // namespace Project
