#pragma once

#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchItem;
}

namespace Commands {

// Adds a custom export item at the end of the project's export list. Undo takes the same object
// out again.
class CustomExportItemAdd : public Command
{
public:
    CustomExportItemAdd(Export::BatchItem *item, Project *project);

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::CustomExportItemAdd); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    QPointer<Export::BatchItem> m_item;
};

} // namespace Commands
} // namespace Project
