#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>
#include <QtGui/qwindowdefs.h>

// What the X server and its window manager hold of the windows on the test's display, read over the
// test's own X connection, whatever a program's windows hold of themselves; and a user's mouse and
// keys, sent through the server's test extension so that the window manager meets them as it meets a
// user's. Positions are in screen pixels.
class DesktopWindows
{
public:
    // The window that the native window names as its transient parent to the window manager
    // (WM_TRANSIENT_FOR); 0 when it names none.
    static WId transientParentOf(WId window);
    // Whether the native window shows on the screen: it and every window it is in are mapped.
    static bool isViewable(WId window);
    // Where the native window is on the screen; empty when the server does not know it.
    static QRect screenRect(WId window);
    // Where the window and the frame the window manager gave it are on the screen, by the frame's extents
    // the window manager states; the window's own place when it states none.
    static QRect frameRect(WId window);
    // Whether the window manager has stated the extents of the frame it gave the native window, none at all
    // (every extent 0) among them; it states them once it has framed the window.
    static bool frameStated(WId window);
    // Where the window manager's own window that holds the window is on the screen: the frame it draws with
    // whatever it keeps about it that it does not draw (metacity's borders for resizing outside its frame);
    // the window's own place when nothing holds it.
    static QRect frameWindowRect(WId window);
    // The windows the window manager manages, from the bottom of its stack to the top. (xfwm4 states none
    // until its stack first changes.)
    static QList<WId> managedStacking();
    // The windows the window manager manages, in the order it took them in.
    static QList<WId> managedWindows();
    // The windows shown on the screen's root window that are no menu or list, bottom to top: under a
    // window manager its frames, without one the programs' windows themselves.
    static QList<WId> shownWindows();
    // The window on the screen's root window that holds the native window: under a window manager the frame
    // it gave the window, without one the window itself; 0 when the server does not know the window.
    static WId onRoot(WId window);
    // A point of the area, at least 10 pixels in from its edges, that the other rectangle does not cover,
    // where a click reaches what the area shows; a null point where it covers all of it.
    static QPoint uncovered(const QRect &area, const QRect &cover);
    // Whether no window the window manager manages above the native window covers any of it.
    static bool whollyInView(WId window);
    // Whether the window manager holds the window modal.
    static bool isModal(WId window);
    // Whether the window manager keeps the window above the windows that do not stay on top.
    static bool staysOnTop(WId window);
    // The menus and dropdown lists on the screen, which no window manager places, bottom to top.
    static QList<WId> shownMenus();
    // The window that has the keyboard; 0 when none has.
    static WId keyboardFocus();
    // Whether the native window is one of the window manager's own, no program's: made by the client that
    // names its own window on the root window (_NET_SUPPORTING_WM_CHECK). False without a window manager.
    static bool ownedByWindowManager(WId window);
    // Waits until the window manager has handled all that reached it before this call, as it answers a
    // request of the test's only after that; false when it has not answered within the limit.
    static bool syncWithWindowManager(int timeoutMs);

    // Brings the native window up with the keys, as a user does from a task bar or a window switcher
    // (Alt+Tab): asked of the window manager on the user's behalf, or, without one, given at once. The
    // request is ahead of any client's next one when this returns.
    static void bringUp(WId window);

    // Moves the pointer to the screen position and clicks the left button there.
    static void click(const QPoint &screenPosition);
    // The steps of a drag with a button, the left one unless given: pressed at a position, moved, let go where
    // it is.
    static void press(const QPoint &screenPosition, Qt::MouseButton button = Qt::LeftButton);
    static void moveTo(const QPoint &screenPosition);
    static void release(Qt::MouseButton button = Qt::LeftButton);
    // Presses and releases the keys of a sequence such as "Ctrl+Shift+E", "Escape", "Down" or "Ctrl+Comma"; false,
    // pressing nothing, for a key the keyboard does not have.
    static bool pressKeys(const QString &sequence);
    // Holds the key of that name ("Alt") down, as a user does before the key of a shortcut, until let go;
    // false, holding nothing, for a key the keyboard does not have.
    static bool holdKey(const QString &name);
    static bool letKeyGo(const QString &name);
};
