/*
 * Undoable reorder that holds the whole list before and after the change, so undo and redo each
 * set a complete order instead of moving single outputs.
 */
#pragma once

#include "project/commands/Command.h"

#include <QList>
#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchOutput;
}

namespace Commands {

// Puts the project's batch outputs into a new order.
class OutputSwap : public Command
{
public:
    OutputSwap(Project *project, const QList<Export::BatchOutput *> &newOrder);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::OutputSwap); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    void apply(const QList<QPointer<Export::BatchOutput>> &order);

    // Guarded, so undo and redo do nothing once the project is deleted.
    QPointer<Project> m_project;
    QList<QPointer<Export::BatchOutput>> m_oldOrder;
    QList<QPointer<Export::BatchOutput>> m_newOrder;
};

} // namespace Commands
} // namespace Project
