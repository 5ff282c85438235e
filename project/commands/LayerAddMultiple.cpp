#include "project/commands/LayerAddMultiple.h"

#include "project/Project.h"

namespace Project {
namespace Commands {

LayerAddMultiple::LayerAddMultiple(Project *project, const QList<QPair<int, LayerPtr>> &layers)
    : Command(true)
    , m_project(project)
{
    for (const auto &pair : layers)
        m_records.append(qMakePair(pair.first, QPointer<Layer>(pair.second)));
    setText(QStringLiteral("Add %1 layers").arg(m_records.size()));
}

void LayerAddMultiple::undo()
{
    if (!m_project)
        return;
    QList<LayerPtr> layers;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            layers.append(record.second.data());
    }
    m_project->removeLayers(layers);
    m_project->clearLayerSelection();
}

void LayerAddMultiple::redo()
{
    if (!m_project)
        return;
    QList<QPair<int, LayerPtr>> pairs;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            pairs.append(qMakePair(record.first, record.second.data()));
    }
    AssetNotifications::emitBatchLoadQueued(pairs.size());
    m_project->setAddingLayers(true);
    m_project->clearLayerSelection();
    m_project->addLayers(pairs);
    m_project->setAddingLayers(false);
}

} // namespace Commands
} // namespace Project
