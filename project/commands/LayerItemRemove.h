#pragma once

#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/commands/Command.h"

#include <QList>
#include <QPair>
#include <QPointer>

namespace Project {
class Project;
namespace Export {
class BatchItem;
}
namespace Commands {

// Takes an item out of a multi-item layer, and with it the project's export items that name it. Undo
// puts them back, the item where it was and showing the item shown before, so that the steps of the
// history before this one find the document as they left it. A layer keeps its last item, so a
// removal may not happen: undo then leaves the layer alone instead of adding the item a second time.
// While the item is out of the layer the command owns it.
class LayerItemRemove : public Command
{
public:
    LayerItemRemove(MultiLayer *layer, LayerItemPtr item);
    ~LayerItemRemove() override;

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerItemRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    Project *owningProject() const;

    QPointer<MultiLayer> m_layer;
    LayerItemPtr m_item;
    bool m_removed = false;
    // Where the item was, and the index of the item shown, before the removal.
    int m_index = -1;
    int m_currentIndexBefore = 0;
    // The export items the project let go with the item, each with its index in the list before.
    QList<QPair<int, QPointer<Export::BatchItem>>> m_batchItems;
};

} // namespace Commands
} // namespace Project
