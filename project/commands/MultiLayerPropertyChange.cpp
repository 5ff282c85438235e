/*
 * Writes one property on a group of objects as one undo entry. Each command starts with at most
 * one object; mergeWith() gathers those of later commands into two maps, old and new values, and
 * revert() and apply() each write one of them.
 */
#include "project/commands/MultiLayerPropertyChange.h"

#include "project/Layer.h"

namespace Project {
namespace Commands {

MultiLayerPropertyChange::MultiLayerPropertyChange(QObject *layer, const QString &propertyName, const QVariant &value,
                                                   bool closing)
    : Command(closing)
    , m_propertyName(propertyName)
{
    // Without a layer both maps stay empty, so undo and redo write nothing.
    if (!layer)
        return;
    m_oldValues.insert(layer, Value{layer, layer->property(propertyName.toLatin1().constData())});
    m_newValues.insert(layer, Value{layer, value});
    const auto *projectLayer = qobject_cast<const Layer *>(layer);
    const QString label = projectLayer ? projectLayer->propertyLabel(propertyName) : propertyName;
    setText(QStringLiteral("Set Multiple layers property: %1").arg(capitalizedLowerCase(label)));
}

void MultiLayerPropertyChange::revert()
{
    apply(m_oldValues);
}

void MultiLayerPropertyChange::apply()
{
    apply(m_newValues);
}

void MultiLayerPropertyChange::apply(const Values &values)
{
    const QByteArray name = m_propertyName.toLatin1();
    for (const Value &entry : values) {
        if (entry.layer)
            entry.layer->setProperty(name.constData(), entry.value);
    }
}

bool MultiLayerPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const MultiLayerPropertyChange *>(other);
    if (command->m_propertyName != m_propertyName)
        return false;
    // The latest new value wins: a layer going 1 to 2 and then 2 to 3 ends with 3 as new and 1 as
    // old.
    for (auto it = command->m_newValues.cbegin(); it != command->m_newValues.cend(); ++it)
        m_newValues.insert(it.key(), it.value());
    for (auto it = command->m_oldValues.cbegin(); it != command->m_oldValues.cend(); ++it) {
        const auto held = m_oldValues.constFind(it.key());
        // An equal key with a different guard means the address was reused, so the old value of
        // the new object replaces the stale one.
        if (held == m_oldValues.cend() || held->layer != it->layer)
            m_oldValues.insert(it.key(), it.value());
    }
    return true;
}

} // namespace Commands
} // namespace Project
