#pragma once

#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/commands/Command.h"

#include <QPointer>

namespace Project {
namespace Commands {

// Takes an item out of a multi-item layer. Undo appends it again at the end of the list and makes
// it current. A layer keeps its last item, so a removal may not happen: undo then leaves the layer
// alone instead of adding the item a second time. While the item is out of the layer the command owns it.
class LayerItemRemove : public Command
{
public:
    LayerItemRemove(MultiLayer *layer, LayerItemPtr item);
    ~LayerItemRemove() override;

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::LayerItemRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<MultiLayer> m_layer;
    LayerItemPtr m_item;
    bool m_removed = false;
};

} // namespace Commands
} // namespace Project
