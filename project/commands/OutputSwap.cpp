/*
 * Both directions run through the private apply overload, which turns a stored order of guarded
 * pointers into live outputs and hands that list to the project.
 */
#include "project/commands/OutputSwap.h"

#include "project/Project.h"

#include "project/export/BatchOutput.h"

namespace Project {
namespace Commands {

OutputSwap::OutputSwap(Project *project, const QList<Export::BatchOutput *> &newOrder)
    : Command(true)
    , m_project(project)
{
    // The old order is read from the project here, so the command must be built before the list
    // changes.
    for (Export::BatchOutput *output : project->batchOutputs())
        m_oldOrder.append(output);
    for (Export::BatchOutput *output : newOrder)
        m_newOrder.append(output);
    setText(QStringLiteral("Reorder batch outputs"));
}

void OutputSwap::revert()
{
    apply(m_oldOrder);
}

void OutputSwap::apply()
{
    apply(m_newOrder);
}

void OutputSwap::apply(const QList<QPointer<Export::BatchOutput>> &order)
{
    if (!m_project)
        return;
    QList<Export::BatchOutput *> outputs;
    // Outputs deleted since then read as null and are left out; the rest keep their order.
    for (const auto &output : order) {
        if (output)
            outputs.append(output.data());
    }
    m_project->updateBatchOutputs(outputs);
}

} // namespace Commands
} // namespace Project
