/*
 * Sorts a name field's events into the start, keep and restore callbacks and holds no state of its
 * own; the field's enabled state tells whether it is being edited.
 */
#include "ui/widgets/InlineNameEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

bool filterInlineNameEdit(QLineEdit *name, QEvent *event, const std::function<void()> &startEditing,
                          const std::function<void(bool accept)> &stopEditing)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        startEditing();
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            stopEditing(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            stopEditing(false);
            return true;
        }
        return false;
    }
    case QEvent::FocusOut:
        // A disabled field is not being edited, so its loss of focus stops nothing. The event is
        // passed on either way, for QLineEdit to do its own focus handling.
        if (name->isEnabled())
            stopEditing(true);
        return false;
    default:
        return false;
    }
}
