/*
 * Lets consecutive edits share a history entry by calling startEntry only on the first of a run;
 * the stack's indexChanged signal ends the run unless push itself caused it.
 */
#include "project/commands/EditRun.h"

#include "project/commands/Command.h"

#include <QScopedValueRollback>

namespace Project {
namespace Commands {

EditRun::~EditRun()
{
    // The lambda captures this without a context object, so the connection would otherwise outlive
    // the run.
    QObject::disconnect(m_steps);
}

void EditRun::push(QUndoStack *history, Command *edit)
{
    follow(history);
    // Has to come before the push, which may merge the edit into the entry before it and delete
    // it.
    if (!m_running)
        edit->startEntry();
    // The push emits indexChanged itself, which must not count as a foreign step.
    const QScopedValueRollback<bool> pushing(m_pushing, true);
    history->push(edit);
    m_running = true;
}

void EditRun::follow(QUndoStack *history)
{
    if (history == m_history)
        return;
    QObject::disconnect(m_steps);
    m_history = history;
    m_running = false;
    m_steps = QObject::connect(history, &QUndoStack::indexChanged, [this] {
        if (!m_pushing)
            m_running = false;
    });
}

} // namespace Commands
} // namespace Project
