#include "project/commands/LayerMultiPropertyChange.h"

namespace Project {
namespace Commands {

LayerMultiPropertyChange::LayerMultiPropertyChange(LayerPtr layer, const QVariantMap &newValues, const QString &text, bool closing)
    : Command(closing)
    , m_layer(layer)
    , m_layerId(layer->id())
{
    for (auto it = newValues.cbegin(); it != newValues.cend(); ++it)
        m_entries.append(Entry{it.key(), layer->property(it.key().toLatin1().constData()), it.value()});
    setText(text.arg(layer->displayName()));
}

void LayerMultiPropertyChange::undo()
{
    apply(false);
}

void LayerMultiPropertyChange::redo()
{
    apply(true);
}

void LayerMultiPropertyChange::apply(bool useNew)
{
    if (!m_layer)
        return;
    {
        const bool wasBlocked = m_layer->blockSignals(true);
        for (const Entry &entry : qAsConst(m_entries))
            m_layer->setProperty(entry.name.toLatin1().constData(), useNew ? entry.newValue : entry.oldValue);
        m_layer->blockSignals(wasBlocked);
    }
    emit m_layer->stateChanged();
    emit m_layer->renderChanged();
}

bool LayerMultiPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const LayerMultiPropertyChange *>(other);
    if (command->m_layerId != m_layerId || command->m_entries.size() != m_entries.size())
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
