#pragma once

#include "project/commands/Command.h"

#include <QPointer>

namespace Project {

class Project;

namespace Export {
class BatchItem;
}

namespace Commands {

// Puts a custom export item into the project's export list or takes it out; undo does the opposite
// with the same object. An item comes in at the end of the list the first time, and back at the index
// it was taken out of after that, so undoing a removal gives the list its order back. Never merges.
class CustomExportItemListing : public Command
{
public:
    void revert() override;
    void apply() override;
    bool mergeWith(const QUndoCommand *) override { return false; }

protected:
    // adds: whether redo puts the item in (true) or takes it out (false).
    CustomExportItemListing(Export::BatchItem *item, Project *project, bool adds, const QString &text);

private:
    void setListed(bool listed);

    QPointer<Project> m_project;
    QPointer<Export::BatchItem> m_item;
    bool m_adds;
    // Where the item was when it was last taken out; -1 before that.
    int m_index = -1;
};

} // namespace Commands
} // namespace Project
