/*
 * Adds a batch output to the project on redo and removes the same object on undo; if the project
 * or the output has been destroyed, both steps do nothing.
 */
#include "project/commands/OutputAdd.h"

#include "project/Project.h"

#include "project/export/BatchOutput.h"

namespace Project {
namespace Commands {

OutputAdd::OutputAdd(Project *project, Export::BatchOutput *output)
    : Command(true)
    , m_project(project)
    , m_output(output)
{
    setText(QStringLiteral("Add batch output"));
}

void OutputAdd::revert()
{
    if (m_project && m_output)
        m_project->removeBatchOutput(m_output);
}

void OutputAdd::apply()
{
    if (m_project && m_output)
        m_project->addBatchOutput(m_output);
}

} // namespace Commands
} // namespace Project
