/*
 * Adding and removing share setListed: redo passes m_adds and undo its opposite.
 */
#include "project/commands/CustomExportItemListing.h"

#include "project/Project.h"

#include "project/export/BatchItem.h"

namespace Project {
namespace Commands {

CustomExportItemListing::CustomExportItemListing(Export::BatchItem *item, Project *project, bool adds,
                                                 const QString &text)
    : Command(true)
    , m_project(project)
    , m_item(item)
    , m_adds(adds)
{
    setText(text.arg(item->name()));
}

void CustomExportItemListing::revert()
{
    setListed(!m_adds);
}

void CustomExportItemListing::apply()
{
    setListed(m_adds);
}

void CustomExportItemListing::setListed(bool listed)
{
    if (!m_project || !m_item)
        return;
    if (listed && m_index >= 0) {
        m_project->insertBatchItem(m_index, m_item);
    } else if (listed) {
        m_project->addBatchItem(m_item);
    } else {
        // The index has to be read before the removal, while the item is still listed. An item
        // that is not found gives -1, so the next listing appends it.
        m_index = m_project->batchItems().indexOf(m_item);
        m_project->removeBatchItem(m_item);
    }
}

} // namespace Commands
} // namespace Project
