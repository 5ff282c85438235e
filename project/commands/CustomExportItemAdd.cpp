#include "project/commands/CustomExportItemAdd.h"

#include "project/Project.h"

#include "project/export/BatchItem.h"

namespace Project {
namespace Commands {

CustomExportItemAdd::CustomExportItemAdd(Export::BatchItem *item, Project *project)
    : Command(true)
    , m_project(project)
    , m_item(item)
{
    setText(QStringLiteral("Add custom export item: %1").arg(item->name()));
}

void CustomExportItemAdd::undo()
{
    if (m_project && m_item)
        m_project->removeBatchItem(m_item);
}

void CustomExportItemAdd::redo()
{
    if (m_project && m_item)
        m_project->addBatchItem(m_item);
}

} // namespace Commands
} // namespace Project
