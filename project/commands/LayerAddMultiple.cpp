/*
 * Adds a batch of layers as one step and removes the same objects on undo, clearing the layer
 * selection both ways.
 */
#include "project/commands/LayerAddMultiple.h"

#include "project/Project.h"

namespace Project {
namespace Commands {

LayerAddMultiple::LayerAddMultiple(Project *project, const QList<QPair<int, LayerPtr>> &layers)
    : Command(true)
    , m_project(project)
{
    // The order of the pairs carries meaning: (0, A) followed by (0, B) leaves B at 0 and A at 1.
    m_records = PlacedObjects<Layer>::asGiven(layers);
    setText(QStringLiteral("Add %1 layers").arg(m_records.size()));
}

void LayerAddMultiple::revert()
{
    if (!m_project)
        return;
    m_project->removeLayers(m_records.objects());
    m_project->clearLayerSelection();
}

void LayerAddMultiple::apply()
{
    if (!m_project)
        return;
    const QList<QPair<int, LayerPtr>> pairs = m_records.placements();
    AssetNotifications::emitBatchLoadQueued(pairs.size());
    // Has to be set before addLayers and cleared after it, as it keeps the project from asking to
    // fit the canvas.
    m_project->setAddingLayers(true);
    m_project->clearLayerSelection();
    m_project->addLayers(pairs);
    m_project->setAddingLayers(false);
}

} // namespace Commands
} // namespace Project
