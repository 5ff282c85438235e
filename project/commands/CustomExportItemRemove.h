#pragma once

#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchItem;
}

namespace Commands {

// Takes a custom export item out of the project's export list. Undo appends the same object at
// the end of the list.
class CustomExportItemRemove : public Command
{
public:
    CustomExportItemRemove(Export::BatchItem *item, Project *project);

    void undo() override;
    void redo() override;
    int id() const override { return int(CommandId::CustomExportItemRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Project> m_project;
    QPointer<Export::BatchItem> m_item;
};

} // namespace Commands
} // namespace Project
