#include "project/commands/LayerItemAdd.h"

namespace Project {
namespace Commands {

LayerItemAdd::LayerItemAdd(MultiLayer *layer, LayerItemPtr item)
    : Command(true)
    , m_layer(layer)
    , m_item(item)
{
    setText(QStringLiteral("Add item to %1").arg(layer->displayName()));
}

void LayerItemAdd::undo()
{
    if (m_layer)
        m_layer->removeItem(m_item);
}

void LayerItemAdd::redo()
{
    if (m_layer)
        m_layer->appendItem(m_item);
}

} // namespace Commands
} // namespace Project
