#include "ui/shell/UserWithProgram.h"

#include "ui/shell/ModalKeyboardWindows.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QWidget>

#include <xcb/xcb.h>

UserWithProgram::UserWithProgram(QObject *parent)
    : QObject(parent)
{
    // What the program does in answer to a key or a click ends before it next waits for events.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { m_actedIn.clear(); });
}

void UserWithProgram::keysMoved(const xcb_focus_in_event_t &event)
{
    // Keys that only follow the pointer, or belong to the root window, are no window's.
    if (event.detail == XCB_NOTIFY_DETAIL_POINTER || event.detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
        || event.detail == XCB_NOTIFY_DETAIL_NONE || !ModalKeyboardWindows::topLevel(event.event))
        return;
    if ((event.response_type & 0x7f) == XCB_FOCUS_OUT) {
        // Not to a window inside the one that had them, which is still the program's.
        if (event.mode == XCB_NOTIFY_MODE_GRAB && event.detail != XCB_NOTIFY_DETAIL_INFERIOR)
            m_keyboardHeldElsewhere = true;
        return;
    }
    if (event.mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
        m_keyboardHeldElsewhere = false;
}

void UserWithProgram::eventDelivered(QWidget *receiver, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Close:
        // From the server, as the user's come, not sent by the program itself.
        if (event->spontaneous())
            m_actedIn = receiver->window()->windowHandle();
        break;
    default:
        break;
    }
}
