/*
 * Declares the undoable rename of a batch item, which keeps the two names and no copy of the item.
 */
#pragma once

#include "project/commands/Command.h"

#include <QPointer>
#include <QString>

namespace Project {

namespace Export {
class BatchItem;
}

namespace Commands {

// Renames a custom export item.
class CustomExportItemNameChange : public Command
{
public:
    CustomExportItemNameChange(Export::BatchItem *item, const QString &newName);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::CustomExportItemNameChange); }
    // Two renames in a row stay two entries, each undone by itself.
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    // Becomes null when the item is destroyed; the step then does nothing.
    QPointer<Export::BatchItem> m_item;
    QString m_oldName;
    QString m_newName;
};

} // namespace Commands
} // namespace Project
