#include "ui/widgets/UndoLineEdit.h"

#include "ui/shell/ActionController.h"

#include <QAction>
#include <QKeyEvent>

UndoLineEdit::UndoLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

bool UndoLineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !isReadOnly()) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const bool undo = keyEvent->matches(QKeySequence::Undo);
        if (undo || keyEvent->matches(QKeySequence::Redo)) {
            clearFocus();
            // The application-wide Undo and Redo actions are bound to the current project's undo stack
            // while a project is open and unbound otherwise (home screen, preferences): then leaving
            // the field is all the key does.
            if (QAction *step = ActionController::shared()->boundAction(undo ? ActionController::Undo : ActionController::Redo,
                                                                         ActionController::Global)) {
                if (step->isEnabled())
                    step->trigger();
            }
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}
