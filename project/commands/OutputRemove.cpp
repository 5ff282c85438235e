#include "project/commands/OutputRemove.h"

#include "project/Project.h"

#include "project/export/BatchOutput.h"

namespace Project {
namespace Commands {

OutputRemove::OutputRemove(Project *project, const QList<Export::BatchOutput *> &outputs)
    : Command(true)
    , m_project(project)
{
    for (Export::BatchOutput *output : outputs)
        m_outputs.append(output);
    if (outputs.size() == 1)
        setText(QStringLiteral("Remove batch output: %1").arg(outputs.first()->name()));
    else
        setText(QStringLiteral("Remove %1 batch outputs").arg(outputs.size()));
}

QList<Export::BatchOutput *> OutputRemove::liveOutputs() const
{
    QList<Export::BatchOutput *> outputs;
    for (const auto &output : m_outputs) {
        if (output)
            outputs.append(output.data());
    }
    return outputs;
}

void OutputRemove::revert()
{
    if (m_project)
        m_project->addBatchOutputs(liveOutputs());
}

void OutputRemove::apply()
{
    if (m_project)
        m_project->removeBatchOutputs(liveOutputs());
}

} // namespace Commands
} // namespace Project
