/*
 * Declares an undo command that holds two layer orders, before and after, and hands one or the
 * other to the project.
 */
#pragma once

#include "project/AssetNotifications.h"
#include "project/Layer.h"
#include "project/commands/Command.h"

#include <QList>
#include <QPointer>

namespace Project {

class Project;

namespace Commands {

// A new order of the project's layers.
class LayerSwap : public Command
{
public:
    // Reads the present order from project at once, so project must not be null.
    LayerSwap(Project *project, const QList<LayerPtr> &newOrder);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerSwap); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    void apply(const QList<QPointer<Layer>> &order);

    QPointer<Project> m_project;
    // A layer destroyed later turns null here instead of dangling.
    QList<QPointer<Layer>> m_oldOrder;
    QList<QPointer<Layer>> m_newOrder;
};

} // namespace Commands
} // namespace Project
