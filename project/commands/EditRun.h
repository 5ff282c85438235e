#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QUndoStack>

namespace Project {
namespace Commands {

class Command;

// The open edits of one control (the keys typed into a field, a value dragged) that collect into one
// entry of the history: each goes on in the entry of the edit before it until any other step of that
// history (an undo, a redo, another edit) ends the run, and the edit after that step begins an entry
// of its own. GUI thread.
class EditRun
{
public:
    EditRun() = default;
    ~EditRun();
    EditRun(const EditRun &) = delete;
    EditRun &operator=(const EditRun &) = delete;

    // Pushes the edit on the history, as the start of an entry unless the run goes on.
    void push(QUndoStack *history, Command *edit);

private:
    // Follows the steps of the history the edits go to; a run does not go on into another history.
    void follow(QUndoStack *history);

    QPointer<QUndoStack> m_history;
    QMetaObject::Connection m_steps;
    bool m_running = false;
    bool m_pushing = false;
};

} // namespace Commands
} // namespace Project
