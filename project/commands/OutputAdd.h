#pragma once

#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchOutput;
}

namespace Commands {

// Appends a batch output to the project. Undo takes the same object out again.
class OutputAdd : public Command
{
public:
    OutputAdd(Project *project, Export::BatchOutput *output);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::OutputAdd); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    QPointer<Export::BatchOutput> m_output;
};

} // namespace Commands
} // namespace Project
