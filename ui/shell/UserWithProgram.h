#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class QEvent;
class QWidget;
struct xcb_focus_in_event_t;

// Whether the user is still with the program as one of its windows goes, so that the keys in it are the
// user's to hand on to the window it stood over. A window goes in answer to the user when the user's key or
// click in it, or the window manager's close on the user's behalf, came since the program last waited for
// events. Otherwise it goes by itself (a time-out, its work done), and the user may have gone on meanwhile
// while the keys' focus still rests in it: a window manager's window switcher (Alt+Tab) holds the keyboard
// while the user picks another program. The server tells a window of the program that has the keys that
// they went for another client's grab (a FocusOut in grab mode); any FocusIn into a window of the program
// other than during a grab tells that they are back: the grab has ended (ungrab), the program grabbed them
// for a menu of its own, or they came to it anew.
class UserWithProgram : public QObject
{
    Q_OBJECT

public:
    // X11 only.
    explicit UserWithProgram(QObject *parent);

    // Follows the server's notices of the keys coming to a window (FocusIn) or leaving it (FocusOut).
    void keysMoved(const xcb_focus_in_event_t &event);
    // Follows the events the program delivers to its widgets: the user's keys and clicks among them.
    void eventDelivered(QWidget *receiver, const QEvent *event);
    // Whether the window that goes now goes by itself, not in answer to the user's key or click in it.
    bool goesByItself(const QWindow *window) const { return m_actedIn != window; }
    // Whether the user is still with the program, as far as a window that goes by itself can tell: no other
    // client holds the keyboard.
    bool stillWithIt() const { return !m_keyboardHeldElsewhere; }

private:
    // The window of the user's last key or click, until the program next waits for events.
    QPointer<QWindow> m_actedIn;
    bool m_keyboardHeldElsewhere = false;
};
