/*
 * Removes layers from a project together with the batch items that contain them, and puts both
 * back on undo. The constructor gathers the layers and the affected items once. Each apply() notes
 * afresh where those items stand in the list, and revert() reads these notes, so it relies on the
 * apply() before it.
 */
#include "project/commands/LayerRemove.h"

#include "project/Project.h"

#include "app/Log.h"
#include "project/export/BatchItem.h"

namespace Project {
namespace Commands {

LayerRemove::LayerRemove(Project *project, const QList<QPair<int, LayerPtr>> &layers)
    : Command(true)
    , m_project(project)
{
    m_records = PlacedObjects<Layer>::forReinsertion(layers);
    const QList<LayerPtr> removed = m_records.objects();

    for (LayerPtr layer : removed) {
        for (Export::BatchItem *item : project->batchItems()) {
            // An item that contains several of the removed layers is kept once.
            if (item->containsLayer(layer) && !m_batchItems.contains(item))
                m_batchItems.append(item);
        }
    }

    if (removed.size() == 1)
        setText(QStringLiteral("Remove layer: %1").arg(removed.first()->displayName()));
    else
        setText(QStringLiteral("Remove %1 layers").arg(removed.size()));
}

void LayerRemove::revert()
{
    if (!m_project)
        return;
    m_project->addLayers(m_records.placements());
    // In ascending order, so each goes back to its own index.
    for (const auto &listed : qAsConst(m_listedItems)) {
        if (listed.second)
            m_project->insertBatchItem(listed.first, listed.second);
    }
}

void LayerRemove::apply()
{
    if (!m_project)
        return;
    // Indexes are taken before any removal shifts them. With A, B, C listed and A and C affected,
    // the notes are (0, A) and (2, C); once A is back, 2 is again the place for C.
    m_listedItems.clear();
    const QList<Export::BatchItem *> listed = m_project->batchItems();
    for (int index = 0; index < listed.size(); ++index) {
        if (m_batchItems.contains(listed.at(index)))
            m_listedItems.append({index, listed.at(index)});
    }
    for (const auto &item : qAsConst(m_batchItems)) {
        if (item)
            m_project->removeBatchItem(item);
    }
    m_project->removeLayers(m_records.objects());
}

} // namespace Commands
} // namespace Project
