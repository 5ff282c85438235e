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

// Takes batch outputs out of the project. Undo appends the same objects at the end of the output
// list, in the order they were given.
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
};

} // namespace Commands
} // namespace Project
