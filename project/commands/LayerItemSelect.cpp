/*
 * Changes a layer's current item by index and goes back to the index that was current at
 * construction.
 */
#include "project/commands/LayerItemSelect.h"

namespace Project {
namespace Commands {

LayerItemSelect::LayerItemSelect(MultiLayer *layer, int newIndex)
    : Command(true)
    , m_layer(layer)
    , m_oldIndex(layer->currentIndex())
    , m_newIndex(newIndex)
{
    // Indexes count from 0, the text from 1: newIndex 2 reads "Select item 3".
    setText(QStringLiteral("Select item %1 in %2").arg(newIndex + 1).arg(layer->displayName()));
}

void LayerItemSelect::revert()
{
    if (m_layer)
        m_layer->setCurrentIndex(m_oldIndex);
}

void LayerItemSelect::apply()
{
    if (m_layer)
        m_layer->setCurrentIndex(m_newIndex);
}

} // namespace Commands
} // namespace Project
