/*
 * Starts from the event's own modifier flags and overrides just the flag of the key pressed or
 * released: letting go of Shift while Control is held clears Shift and keeps Control. Other keys
 * leave the flags as reported.
 */
#include "ui/widgets/HeldModifiers.h"

#include <QKeyEvent>

Qt::KeyboardModifiers HeldModifiers::after(const QKeyEvent *event)
{
    Qt::KeyboardModifiers held = event->modifiers();
    const bool down = event->type() == QEvent::KeyPress;
    switch (event->key()) {
    case Qt::Key_Shift:
        held.setFlag(Qt::ShiftModifier, down);
        break;
    case Qt::Key_Control:
        held.setFlag(Qt::ControlModifier, down);
        break;
    case Qt::Key_Alt:
        held.setFlag(Qt::AltModifier, down);
        break;
    case Qt::Key_Meta:
        held.setFlag(Qt::MetaModifier, down);
        break;
    default:
        break;
    }
    return held;
}
