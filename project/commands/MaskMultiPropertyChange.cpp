#include "project/commands/MaskMultiPropertyChange.h"

namespace Project {
namespace Commands {

MaskMultiPropertyChange::MaskMultiPropertyChange(MaskPtr mask, const QVariantMap &newValues, const QString &text,
                                                 bool closing)
    : Command(closing)
    , m_mask(mask)
{
    QStringList changed;
    for (auto it = newValues.cbegin(); it != newValues.cend(); ++it) {
        const QVariant oldValue = mask->property(it.key().toLatin1().constData());
        m_entries.append(Entry{it.key(), oldValue, it.value()});
        if (oldValue != it.value())
            changed.append(it.key());
    }
    if (changed.size() == 1)
        setText(QStringLiteral("Set %1 property: %2")
                    .arg(mask->name(), capitalizedLowerCase(mask->readablePropertyName(changed.first()))));
    else
        setText(text.arg(mask->name()));
}

void MaskMultiPropertyChange::undo()
{
    if (!m_mask)
        return;
    for (const Entry &entry : qAsConst(m_entries))
        m_mask->setProperty(entry.name.toLatin1().constData(), entry.oldValue);
}

void MaskMultiPropertyChange::redo()
{
    if (!m_mask)
        return;
    for (const Entry &entry : qAsConst(m_entries))
        m_mask->setProperty(entry.name.toLatin1().constData(), entry.newValue);
}

bool MaskMultiPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const MaskMultiPropertyChange *>(other);
    if (command->m_mask != m_mask || command->m_entries.size() != m_entries.size())
        return false;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (command->m_entries.at(i).name != m_entries.at(i).name)
            return false;
    }
    for (int i = 0; i < m_entries.size(); ++i)
        m_entries[i].newValue = command->m_entries.at(i).newValue;
    return true;
}

} // namespace Commands
} // namespace Project
