#include "project/commands/LayerAdd.h"

#include "project/Project.h"

namespace Project {
namespace Commands {

LayerAdd::LayerAdd(Project *project, LayerPtr layer, int index, bool adding)
    : Command(true)
    , m_project(project)
    , m_layer(layer)
    , m_index(index)
    , m_adding(adding)
{
    setText(QStringLiteral("Add %1 layer: %2").arg(Layer::layerTypeName(layer->type()).toLower(), layer->displayName()));
}

LayerAdd::LayerAdd(Project *project, LayerPtr layer, bool adding)
    : LayerAdd(project, layer, 0, adding)
{
}

void LayerAdd::revert()
{
    if (!m_project || !m_layer)
        return;
    m_project->removeLayer(m_layer);
    m_project->clearLayerSelection();
}

void LayerAdd::apply()
{
    if (!m_project || !m_layer)
        return;
    // The canvas size question is for the user who brings the picture in; a redo replays the document
    // and asks nothing.
    const bool quiet = m_adding || replaying();
    if (quiet)
        m_project->setAddingLayers(true);
    m_project->clearLayerSelection();
    m_layer->setSelected(true);
    m_project->addLayer(m_layer, m_index);
    if (quiet)
        m_project->setAddingLayers(false);
}

} // namespace Commands
} // namespace Project
