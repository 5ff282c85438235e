/*
 * Switches the project's layer list between the order found at construction and a new one. Undo
 * and redo both go through the private apply(), which hands the chosen list to the project.
 */
#include "project/commands/LayerSwap.h"

#include "project/Project.h"

namespace Project {
namespace Commands {

LayerSwap::LayerSwap(Project *project, const QList<LayerPtr> &newOrder)
    : Command(true)
    , m_project(project)
{
    for (LayerPtr layer : project->layers())
        m_oldOrder.append(layer);
    for (LayerPtr layer : newOrder)
        m_newOrder.append(layer);
    setText(QStringLiteral("Reorder layers"));
}

void LayerSwap::revert()
{
    apply(m_oldOrder);
}

void LayerSwap::apply()
{
    apply(m_newOrder);
}

void LayerSwap::apply(const QList<QPointer<Layer>> &order)
{
    if (!m_project)
        return;
    QList<LayerPtr> layers;
    for (const QPointer<Layer> &layer : order) {
        // Layers destroyed since are left out; the others keep their relative order.
        if (layer)
            layers.append(layer.data());
    }
    m_project->updateLayers(layers);
}

} // namespace Commands
} // namespace Project
