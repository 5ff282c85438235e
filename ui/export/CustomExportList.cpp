/*
 * Shows one row per batch item of the current project, discarding and rebuilding all rows whenever
 * that project reports a change.
 */
#include "ui/export/CustomExportList.h"

#include "ui/export/CustomExportItem.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

CustomExportList::CustomExportList(QWidget *parent)
    : WidgetList(parent)
{
    setSelectionMode(0);
    setContentsMargins(0, 0, 0, 0);
}

void CustomExportList::setProject(Project::Project *newProject)
{
    // Without this, changes in the previous project would go on rebuilding the list.
    if (m_project)
        disconnect(m_project, &Project::Project::batchItemsChanged, this, &CustomExportList::updateItems);
    m_project = newProject;
    if (m_project)
        connect(m_project, &Project::Project::batchItemsChanged, this, &CustomExportList::updateItems);
    updateItems();
}

void CustomExportList::updateItems()
{
    if (count() > 0)
        deleteAllWidgets();
    // Tested after the old rows are gone, so a null or destroyed project leaves an empty list.
    if (!m_project)
        return;
    for (Project::Export::BatchItem *item : m_project->batchItems())
        addWidget(new CustomExportItem(item, m_project, nullptr), false);
}
