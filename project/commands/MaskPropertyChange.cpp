/*
 * Writes one named property of a mask and writes the former value back on undo. The old value is
 * read from the mask in the constructor, so the command must be created before the new value is
 * set there.
 */
#include "project/commands/MaskPropertyChange.h"

namespace Project {
namespace Commands {

MaskPropertyChange::MaskPropertyChange(MaskPtr mask, const QString &propertyName, const QVariant &newValue, bool closing)
    : Command(closing)
    , m_mask(mask)
    , m_propertyName(propertyName)
    , m_oldValue(mask->property(propertyName.toLatin1().constData()))
    , m_newValue(newValue)
{
    setText(QStringLiteral("Set %1 property: %2")
                .arg(mask->name(), capitalizedLowerCase(mask->readablePropertyName(propertyName))));
}

void MaskPropertyChange::revert()
{
    if (m_mask)
        m_mask->setProperty(m_propertyName.toLatin1().constData(), m_oldValue);
}

void MaskPropertyChange::apply()
{
    if (m_mask)
        m_mask->setProperty(m_propertyName.toLatin1().constData(), m_newValue);
}

bool MaskPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const MaskPropertyChange *>(other);
    if (command->m_mask != m_mask || command->m_propertyName != m_propertyName)
        return false;
    // m_oldValue stays as it is: 1 to 2 merged with 2 to 5 becomes 1 to 5, and one undo returns to
    // 1.
    m_newValue = command->m_newValue;
    return true;
}

} // namespace Commands
} // namespace Project
