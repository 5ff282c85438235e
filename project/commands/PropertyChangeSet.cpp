/*
 * Records old and new values of several Qt properties by name, so that a command can set, undo and
 * merge them as one. The constructor reads the old values from the object, so it must run before
 * the new ones are applied.
 */
#include "project/commands/PropertyChangeSet.h"

#include <QObject>

namespace Project {
namespace Commands {

PropertyChangeSet::PropertyChangeSet(const QObject *object, const QVariantMap &newValues)
{
    for (auto it = newValues.cbegin(); it != newValues.cend(); ++it)
        m_entries.append(Entry{it.key(), object->property(it.key().toLatin1().constData()), it.value()});
}

void PropertyChangeSet::apply(QObject *object, bool useNew) const
{
    for (const Entry &entry : m_entries)
        object->setProperty(entry.name.toLatin1().constData(), useNew ? entry.newValue : entry.oldValue);
}

QStringList PropertyChangeSet::changedNames() const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        if (entry.oldValue != entry.newValue)
            names.append(entry.name);
    }
    return names;
}

bool PropertyChangeSet::sameNames(const PropertyChangeSet &other) const
{
    if (other.m_entries.size() != m_entries.size())
        return false;
    // Comparing by position is enough, since both lists were filled from maps sorted by key.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (other.m_entries.at(i).name != m_entries.at(i).name)
            return false;
    }
    return true;
}

void PropertyChangeSet::takeNewValues(const PropertyChangeSet &other)
{
    // Pairs entries by index, so sameNames must have returned true. Old values stay, and undo
    // returns to the state before the first change.
    for (int i = 0; i < m_entries.size(); ++i)
        m_entries[i].newValue = other.m_entries.at(i).newValue;
}

} // namespace Commands
} // namespace Project
