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
        if (keyEvent->matches(QKeySequence::Undo)) {
            clearFocus();
            // The application-wide Undo action is bound to the current project's undo stack while a
            // project is open and unbound otherwise (home screen, preferences): then leaving the
            // field is all the key does.
            if (QAction *undo = ActionController::shared()->boundAction(ActionController::Undo,
                                                                         ActionController::Global)) {
                if (undo->isEnabled())
                    undo->trigger();
            }
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}
