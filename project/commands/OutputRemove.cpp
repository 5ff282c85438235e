/*
 * Removes batch outputs from the project and reinserts them at their former indexes on undo. Each
 * apply() records the places anew and revert() reads them, so an undo depends on the redo before
 * it.
 */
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

// Outputs destroyed since the command was made are dropped, so the project is handed no null
// pointers.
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
    if (!m_project)
        return;
    QList<QPair<int, Export::BatchOutput *>> places;
    for (const auto &place : qAsConst(m_places)) {
        if (place.second)
            places.append({place.first, place.second.data()});
    }
    m_project->insertBatchOutputs(places);
}

void OutputRemove::apply()
{
    if (!m_project)
        return;
    const QList<Export::BatchOutput *> outputs = liveOutputs();
    // Places are looked up before the removal, while the indexes still hold. An output that is not
    // in the list gives -1 and gets no place, so undo does not insert it.
    m_places.clear();
    for (Export::BatchOutput *output : outputs) {
        const int index = m_project->batchOutputs().indexOf(output);
        if (index >= 0)
            m_places.append({index, output});
    }
    m_project->removeBatchOutputs(outputs);
}

} // namespace Commands
} // namespace Project
