#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <array>
#include <cstdint>
#include <functional>

struct xcb_connection_t;
struct xcb_selection_request_event_t;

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
    // Holds the keyboard as a window manager's window switcher (Alt+Tab) holds it while the user picks a
    // window: every key typed comes to it, and the keys' focus stays where it rests; false when the server
    // refuses. Held until letKeyboardGo, or until it goes.
    bool holdKeyboard();
    void letKeyboardGo();
    // Watches from now on for the keys going to no window (the root window, or none), as the server takes
    // them from a window that leaves the screen with them; whether they went there since.
    void watchKeysGoingToNoWindow();
    bool keysWentToNoWindow();
    // Whether its window has lost the keys since it last took them, however briefly.
    bool lostKeys();
    // Waits until a key typed reaches its window; whether one did.
    bool waitForTypedKey();
    // Drags the file out of its window and drops it onto the native window, another program's top-level
    // window, at the screen point, as a user drags a picture out of a file manager: the button pressed in
    // its window, the pointer moved there and the button let go, the drag told to the window over the
    // drag-and-drop protocol (XDND), and the file's address given when the window asks for it. The keys
    // stay where they are, as a drag moves none. Whether the window took the drop and asked for the file.
    bool dragFileOnto(const QString &path, WId target, const QPoint &onScreen);
    // Whether the native window asks for the user's attention as this program sees it: under a window
    // manager, its state (_NET_WM_STATE_DEMANDS_ATTENTION) holds it; on a bare server, where nobody holds
    // such a state, and for a window wholly in view under metacity, which marks none such, its program has
    // asked for it.
    bool seesAttentionAskedFor(WId window);

    // Looks again after a pause until done holds or the test's time for waiting is up, handling none of
    // the test program's events meanwhile.
    static bool waitHandlingNothing(const std::function<bool()> &done);

private:
    quint32 root() const;
    WId keyboardFocus() const;
    // Waits until an event of the pointer of that type (a button's press or release, a move) reaches its
    // window after the action; false when none did.
    bool pointerEventAfter(uint8_t type, const std::function<void()> &action);
    // Sends a message of the drag-and-drop protocol to the target window.
    void tellDrag(WId target, const char *message, const std::array<quint32, 5> &data);
    // As DesktopWindows::syncWithWindowManager, over this program's connection.
    bool syncWithWindowManager();
    // Takes in the events that have reached this program.
    void readEvents();
    // Answers a window's request for the file dragged.
    void giveDraggedFile(const xcb_selection_request_event_t &request);
    quint32 atom(const char *name) const;

    xcb_connection_t *m_connection;
    quint32 m_window = 0;
    bool m_lostKeys = false;
    bool m_keysWentToNoWindow = false;
    int m_typedKeys = 0;
    // The events of the pointer in its window, by type, and the server's time of the last.
    QHash<uint8_t, int> m_pointerEvents;
    quint32 m_pointerTime = 0;
    // The drag under way: the address of its file, the target's answers, whether it asked for the file.
    QByteArray m_draggedFile;
    int m_dragAnswers = 0;
    bool m_dropTaken = false;
    bool m_fileGiven = false;
    // The windows whose programs asked for the user's attention for them.
    QList<WId> m_attentionAsked;
};
