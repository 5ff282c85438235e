#pragma once

#include "project/commands/Command.h"

#include <QList>
#include <QPair>
#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchOutput;
}

namespace Commands {

// Takes batch outputs out of the project. Undo puts the same objects back where they were.
class OutputRemove : public Command
{
public:
    OutputRemove(Project *project, const QList<Export::BatchOutput *> &outputs);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::OutputRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QList<Export::BatchOutput *> liveOutputs() const;

    QPointer<Project> m_project;
    QList<QPointer<Export::BatchOutput>> m_outputs;
    // The outputs taken out, each with its index in the list before.
    QList<QPair<int, QPointer<Export::BatchOutput>>> m_places;
};

} // namespace Commands
} // namespace Project
