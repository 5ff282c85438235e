#pragma once

#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/commands/Command.h"

#include <QPointer>

namespace Project {
namespace Commands {

// Appends an item to a multi-item layer and makes it current. Undo takes it out again and shows the
// item that was current before; the item stays alive, so redo appends the same object. While the item
// is out of the layer the command owns it.
class LayerItemAdd : public Command
{
public:
    LayerItemAdd(MultiLayer *layer, LayerItemPtr item);
    ~LayerItemAdd() override;

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerItemAdd); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<MultiLayer> m_layer;
    LayerItemPtr m_item;
    int m_indexBefore = 0;
    bool m_added = false;
};

} // namespace Commands
} // namespace Project
