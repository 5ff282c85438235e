#include "project/commands/LayerItemRemove.h"

namespace Project {
namespace Commands {

LayerItemRemove::LayerItemRemove(MultiLayer *layer, LayerItemPtr item)
    : Command(true)
    , m_layer(layer)
    , m_item(item)
{
    setText(QStringLiteral("Remove item from %1").arg(layer->displayName()));
}

LayerItemRemove::~LayerItemRemove()
{
    if (m_removed)
        delete m_item;
}

void LayerItemRemove::undo()
{
    if (!m_layer || !m_removed)
        return;
    m_layer->appendItem(m_item);
    m_removed = false;
}

void LayerItemRemove::redo()
{
    m_removed = false;
    if (!m_layer)
        return;
    const bool listed = m_item && m_layer->indexOfItem(m_item) >= 0;
    m_layer->removeItem(m_item);
    m_removed = listed && m_layer->indexOfItem(m_item) < 0;
}

} // namespace Commands
} // namespace Project
