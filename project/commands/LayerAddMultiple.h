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

namespace Commands {

// Adds several layers at once (the multi-image import); no layer is selected.
class LayerAddMultiple : public Command
{
public:
    // Each index refers to the list that the pairs before it leave.
    LayerAddMultiple(Project *project, const QList<QPair<int, LayerPtr>> &layers);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerAddMultiple); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    PlacedObjects<Layer> m_records;
};

} // namespace Commands
} // namespace Project
