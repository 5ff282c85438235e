#pragma once

#include "project/AssetNotifications.h"
#include "project/Layer.h"
#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Commands {

// Puts one layer into the project's list and makes it the only selected layer.
class LayerAdd : public Command
{
public:
    // adding tells the project that more layers follow, so it does not ask to fit the canvas.
    LayerAdd(Project *project, LayerPtr layer, int index, bool adding);
    LayerAdd(Project *project, LayerPtr layer, bool adding);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerAdd); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    QPointer<Layer> m_layer;
    int m_index;
    bool m_adding;
};

} // namespace Commands
} // namespace Project
