#include "project/commands/LayerRemove.h"

#include "project/Project.h"

#include "app/Log.h"
#include "project/export/BatchItem.h"

#include <algorithm>

namespace Project {
namespace Commands {

LayerRemove::LayerRemove(Project *project, const QList<QPair<int, LayerPtr>> &layers)
    : Command(true)
    , m_project(project)
{
    QList<QPair<int, LayerPtr>> records;
    QList<LayerPtr> seen;
    for (const auto &pair : layers) {
        if (!pair.second || seen.contains(pair.second))
            continue;
        seen.append(pair.second);
        records.append(pair);
    }
    // Re-inserting at stored indexes only gives back the old order when the lower indexes go in
    // first: a higher one inserted first would land past the layers still missing below it.
    std::stable_sort(records.begin(), records.end(),
                     [](const QPair<int, LayerPtr> &a, const QPair<int, LayerPtr> &b) { return a.first < b.first; });
    for (const auto &record : qAsConst(records))
        m_records.append(qMakePair(record.first, QPointer<Layer>(record.second)));

    for (const auto &record : qAsConst(records)) {
        for (Export::BatchItem *item : project->batchItems()) {
            if (item->containsLayer(record.second) && !m_batchItems.contains(item))
                m_batchItems.append(item);
        }
    }

    if (records.size() == 1)
        setText(QStringLiteral("Remove layer: %1").arg(records.first().second->displayName()));
    else
        setText(QStringLiteral("Remove %1 layers").arg(records.size()));
}

void LayerRemove::undo()
{
    if (!m_project)
        return;
    QList<QPair<int, LayerPtr>> pairs;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            pairs.append(qMakePair(record.first, record.second.data()));
    }
    m_project->addLayers(pairs);
    for (const auto &item : qAsConst(m_batchItems)) {
        if (item)
            m_project->addBatchItem(item);
    }
}

void LayerRemove::redo()
{
    if (!m_project)
        return;
    for (const auto &item : qAsConst(m_batchItems)) {
        if (item)
            m_project->removeBatchItem(item);
    }
    QList<LayerPtr> layers;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            layers.append(record.second.data());
    }
    m_project->removeLayers(layers);
}

} // namespace Commands
} // namespace Project
