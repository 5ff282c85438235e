/*
 * Exchanges the project's export format object: the constructor notes the format in use, and apply
 * and revert pass the new or the old one to setExportFormat.
 */
#include "project/commands/ExportFormatChange.h"

#include "project/Project.h"

#include "project/export/Format.h"

namespace Project {
namespace Commands {

ExportFormatChange::ExportFormatChange(Project *project, Export::Format *newFormat)
    : Command(true)
    , m_project(project)
    , m_oldFormat(project->exportFormat())
    , m_newFormat(newFormat)
{
    // The new format must not be null here; an extension of png reads "Set export format: PNG".
    setText(QStringLiteral("Set export format: %1").arg(newFormat->extension().toUpper()));
}

void ExportFormatChange::revert()
{
    if (m_project)
        m_project->setExportFormat(m_oldFormat);
}

void ExportFormatChange::apply()
{
    if (m_project)
        m_project->setExportFormat(m_newFormat);
}

} // namespace Commands
} // namespace Project
