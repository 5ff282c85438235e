#pragma once

#include <QList>
#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <functional>

struct xcb_connection_t;

// Another program on the display of a test of the program's windows, as the server knows one: a window
// on a connection of its own, of which the program under test knows nothing, and what such a program sees
// of the desktop, as a task bar does. Nothing it does handles the events of the test's own program, which
// may be the program under test, so that it can stand in for a user at another program while the program
// is busy. It goes, with its window, when it goes out of scope.
class OtherProgram
{
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    WId window() const { return m_window; }

    // Shows its window, at the place asked for where a window manager keeps a program's own place; false
    // when it does not show.
    bool show(const QRect &place);
    // Takes the keys as a program the user turns to has them: brought up through the window manager and
    // clicked into, or by its own request on a bare server.
    void takeKeys();
    // Waits until the server gives the native window the keys; whether it does.
    bool waitForKeysIn(WId window);
    // As waitForKeysIn for its own window, and whether they are still there once the window manager has
    // handled all it was sent before.
    bool waitForKeys();
    // Whether its window has lost the keys since it last took them, however briefly.
    bool lostKeys();
    // Waits until a key typed reaches its window; whether one did.
    bool waitForTypedKey();
    // Whether the native window asks for the user's attention as this program sees it: under a window
    // manager, its state (_NET_WM_STATE_DEMANDS_ATTENTION) holds it; on a bare server, where nobody holds
    // such a state, and for a window wholly in view under metacity, which marks none such, its program has
    // asked for it.
    bool seesAttentionAskedFor(WId window);

    // Looks again after a pause until done holds or the test's time for waiting is up, handling none of
    // the test program's events meanwhile.
    static bool waitHandlingNothing(const std::function<bool()> &done);

private:
    WId keyboardFocus() const;
    // As DesktopWindows::syncWithWindowManager, over this program's connection.
    bool syncWithWindowManager();
    // Takes in the events that have reached this program.
    void readEvents();
    quint32 atom(const char *name) const;

    xcb_connection_t *m_connection;
    quint32 m_window = 0;
    bool m_lostKeys = false;
    int m_typedKeys = 0;
    // The windows whose programs asked for the user's attention for them.
    QList<WId> m_attentionAsked;
};
