/*
 * Applies several property values to one mask as a single undo entry. The change set is built from
 * the mask and the new values, and revert() and apply() differ only in the flag they pass to it.
 */
#include "project/commands/MaskMultiPropertyChange.h"

namespace Project {
namespace Commands {

MaskMultiPropertyChange::MaskMultiPropertyChange(MaskPtr mask, const QVariantMap &newValues, const QString &text,
                                                 bool closing)
    : Command(closing)
    , m_mask(mask)
    , m_changes(mask, newValues)
{
    const QStringList changed = m_changes.changedNames();
    // A single changed name gets a text that names the property; the caller's text serves for
    // several names and also for none.
    if (changed.size() == 1)
        setText(QStringLiteral("Set %1 property: %2")
                    .arg(mask->name(), capitalizedLowerCase(mask->readablePropertyName(changed.first()))));
    else
        setText(text.arg(mask->name()));
}

void MaskMultiPropertyChange::revert()
{
    if (m_mask)
        m_changes.apply(m_mask, false);
}

void MaskMultiPropertyChange::apply()
{
    if (m_mask)
        m_changes.apply(m_mask, true);
}

bool MaskMultiPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const MaskMultiPropertyChange *>(other);
    if (command->m_mask != m_mask || !m_changes.sameNames(command->m_changes))
        return false;
    m_changes.takeNewValues(command->m_changes);
    return true;
}

} // namespace Commands
} // namespace Project
