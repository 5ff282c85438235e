/*
 * Appends an item to a layer and asks the layer after each step whether it holds the item; the
 * answer decides whether the destructor deletes it.
 */
#include "project/commands/LayerItemAdd.h"

namespace Project {
namespace Commands {

LayerItemAdd::LayerItemAdd(MultiLayer *layer, LayerItemPtr item)
    : Command(true)
    , m_layer(layer)
    , m_item(item)
    , m_added(layer && layer->indexOfItem(item) >= 0)
{
    setText(QStringLiteral("Add item to %1").arg(layer->displayName()));
}

LayerItemAdd::~LayerItemAdd()
{
    if (!m_added)
        delete m_item;
}

void LayerItemAdd::revert()
{
    if (!m_layer)
        return;
    m_layer->removeItem(m_item);
    // A layer keeps its last item, so the removal may not happen; the current index is then left
    // alone too.
    m_added = m_layer->indexOfItem(m_item) >= 0;
    if (!m_added)
        m_layer->setCurrentIndex(m_indexBefore);
}

void LayerItemAdd::apply()
{
    if (!m_layer)
        return;
    // Read before appendItem, which makes the new item current.
    m_indexBefore = m_layer->currentIndex();
    m_layer->appendItem(m_item);
    m_added = m_layer->indexOfItem(m_item) >= 0;
}

} // namespace Commands
} // namespace Project
