/*
 * Renames an export item as an undoable step: the constructor reads the current name before
 * anything changes, and both directions write a stored name through a guarded pointer.
 */
#include "project/commands/CustomExportItemNameChange.h"

#include "project/export/BatchItem.h"

namespace Project {
namespace Commands {

CustomExportItemNameChange::CustomExportItemNameChange(Export::BatchItem *item, const QString &newName)
    : Command(true)
    , m_item(item)
    , m_oldName(item->name())
    , m_newName(newName)
{
    setText(QStringLiteral("Rename custom export item: %1").arg(newName));
}

void CustomExportItemNameChange::revert()
{
    if (m_item)
        m_item->setName(m_oldName);
}

void CustomExportItemNameChange::apply()
{
    if (m_item)
        m_item->setName(m_newName);
}

} // namespace Commands
} // namespace Project
