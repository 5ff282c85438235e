/*
 * Changes several properties of a layer in one step, with old and new values held together in
 * m_changes. Both directions go through apply(bool), which writes the values silently and then
 * announces them once. Open commands merge when the layer id and the property names match.
 */
#include "project/commands/LayerMultiPropertyChange.h"

namespace Project {
namespace Commands {

LayerMultiPropertyChange::LayerMultiPropertyChange(LayerPtr layer, const QVariantMap &newValues, const QString &text, bool closing)
    : Command(closing)
    , m_layer(layer)
    , m_layerId(layer->id())
    , m_changes(layer, newValues)
{
    setText(text.arg(layer->displayName()));
}

void LayerMultiPropertyChange::revert()
{
    apply(false);
}

void LayerMultiPropertyChange::apply()
{
    apply(true);
}

void LayerMultiPropertyChange::apply(bool useNew)
{
    if (!m_layer)
        return;
    {
        // Keeps the layer from signalling each value while others are still unset. The former
        // state is put back because a caller may already have blocked the signals.
        const bool wasBlocked = m_layer->blockSignals(true);
        m_changes.apply(m_layer, useNew);
        m_layer->blockSignals(wasBlocked);
    }
    // Emitted only after the block is lifted, since a blocked signal is lost, not delayed.
    emit m_layer->stateChanged();
    emit m_layer->renderChanged();
}

bool LayerMultiPropertyChange::mergeWith(const QUndoCommand *other)
{
    if (!Command::mergeWith(other))
        return false;
    const auto *command = static_cast<const LayerMultiPropertyChange *>(other);
    if (command->m_layerId != m_layerId || !m_changes.sameNames(command->m_changes))
        return false;
    // Only the new values are taken over, so undo still returns to those from before the first
    // edit.
    m_changes.takeNewValues(command->m_changes);
    return true;
}

} // namespace Commands
} // namespace Project
