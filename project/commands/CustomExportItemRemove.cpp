#include "project/commands/CustomExportItemRemove.h"

#include "project/Project.h"

#include "project/export/BatchItem.h"

namespace Project {
namespace Commands {

CustomExportItemRemove::CustomExportItemRemove(Export::BatchItem *item, Project *project)
    : Command(true)
    , m_project(project)
    , m_item(item)
{
    setText(QStringLiteral("Remove custom export item: %1").arg(item->name()));
}

void CustomExportItemRemove::undo()
{
    if (m_project && m_item)
        m_project->addBatchItem(m_item);
}

void CustomExportItemRemove::redo()
{
    if (m_project && m_item)
        m_project->removeBatchItem(m_item);
}

} // namespace Commands
} // namespace Project
