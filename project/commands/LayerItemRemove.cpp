/*
 * Takes an item out of a layer and records what left with it, so that undo can rebuild the earlier
 * state. apply notes the positions, removes, then checks what really happened; revert works from
 * those notes, and m_removed tells it and the destructor whether the item is out.
 */
#include "project/commands/LayerItemRemove.h"

#include "project/Project.h"
#include "project/export/BatchItem.h"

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

void LayerItemRemove::revert()
{
    if (!m_layer || !m_removed)
        return;
    m_layer->insertItem(m_index, m_item);
    m_layer->setCurrentIndex(m_currentIndexBefore);
    if (Project *project = owningProject()) {
        // In ascending order, so each goes back to its own index.
        for (const auto &listed : qAsConst(m_batchItems)) {
            if (listed.second)
                project->insertBatchItem(listed.first, listed.second);
        }
    }
    m_removed = false;
}

void LayerItemRemove::apply()
{
    // Each redo takes its notes afresh; pairs left from an earlier run would be inserted twice on
    // undo.
    m_removed = false;
    m_batchItems.clear();
    if (!m_layer)
        return;
    m_index = m_item ? m_layer->indexOfItem(m_item) : -1;
    m_currentIndexBefore = m_layer->currentIndex();
    Project *project = owningProject();
    const QList<Export::BatchItem *> listedBefore = project ? project->batchItems() : QList<Export::BatchItem *>();
    m_layer->removeItem(m_item);
    // Both tests are needed: an item that was not in the layer to begin with is also absent
    // afterwards, but was not removed.
    m_removed = m_index >= 0 && m_layer->indexOfItem(m_item) < 0;
    // The project takes out the export items that name the item as it goes.
    for (int index = 0; index < listedBefore.size(); ++index) {
        // If B and D leave a list of A, B, C, D, the pairs (1, B) and (3, D) are kept. Without a
        // project listedBefore is empty, so the null pointer is not used here.
        if (!project->batchItems().contains(listedBefore.at(index)))
            m_batchItems.append({index, listedBefore.at(index)});
    }
}

Project *LayerItemRemove::owningProject() const
{
    return m_layer ? qobject_cast<Project *>(m_layer->parent()) : nullptr;
}

} // namespace Commands
} // namespace Project
