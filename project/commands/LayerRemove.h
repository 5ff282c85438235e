#pragma once

#include "project/AssetNotifications.h"
#include "project/Layer.h"
#include "project/commands/Command.h"
#include "project/commands/PlacedObjects.h"

#include <QList>
#include <QPair>
#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchItem;
}

namespace Commands {

// Takes layers out of the project's list, with the export items that name them. The layers and
// items stay alive, so undo puts the same objects back, each where it was.
class LayerRemove : public Command
{
public:
    // Pairs of (index in the project's list, layer).
    LayerRemove(Project *project, const QList<QPair<int, LayerPtr>> &layers);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    // Ascending by index, so re-inserting them one after the other restores the order.
    PlacedObjects<Layer> m_records;
    QList<QPointer<Export::BatchItem>> m_batchItems;
    // Those of them the last redo took out of the export list, each with its index in the list before.
    QList<QPair<int, QPointer<Export::BatchItem>>> m_listedItems;
};

} // namespace Commands
} // namespace Project
