#pragma once

#include <QString>

class QDropEvent;
class QObject;
class QUndoCommand;
class QUndoStack;

// Moving a row between two lists by drag and drop is one undo step that two widgets share: the
// receiver opens the macro and pushes the addition, the list the drag started from pushes the
// removal and closes the macro when its drag returns. Only one drag runs at a time in a process,
// so one macro is tracked. It is opened only for a drag source of this process and is closed for
// that source alone: by the source after its removal, by the source's guard when the drag ends
// without one, or when the source is destroyed first. A macro left open would swallow every later
// command of the stack.
class DragMoveMacro
{
public:
    // Opens the macro on stack for a drag from source. Without a source (a drag from another
    // process) nothing is opened and false is returned: the drop is then a copy.
    static bool open(QObject *source, QUndoStack *stack, const QString &text);
    // The stack of the macro open for source, or null.
    static QUndoStack *stackFor(const QObject *source);
    // Ends the macro opened for source; nothing when none is.
    static void close(const QObject *source);
    // Pushes the addition a drop makes of the row called name into owner: inside the shared macro for a
    // move from a source of this process, as a copy of its own otherwise.
    static void pushDropped(const QDropEvent *event, QUndoStack *stack, QUndoCommand *addition, const QString &name,
                            const QString &owner);
};
