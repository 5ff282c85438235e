#pragma once

#include <QtGlobal>

class QWidget;
class QWindow;

// What the keys' keeper (ModalKeyboardFocus) and its rules ask of the framework and of the X server about
// the program's windows, and the requests they make of them. Native windows are X window ids; X11 only.
namespace ModalKeyboardWindows {

// Where the keys are, as the server has them.
enum class Keys { InNoWindow, InProgram, InOtherProgram };

// The application's top-level window whose native window that is; null for any other.
QWindow *topLevel(quint32 window);
// The application's top-level window that holds the native window, the window itself or a window inside
// it; null when none does.
QWindow *holder(quint32 window);
// The program's top-level widget whose native window that is; null for any other.
QWidget *widgetOf(const QWindow *window);
// A top-level window that stands over another, a dialog, a box or a picker, not a menu or a list, which
// hand the keys back themselves; null for any other widget.
QWindow *windowOver(QWidget *widget);
// The shown modal window that keeps input from the window, as the framework decides it: an application
// modal window blocks every window but itself and the windows over it, a window modal one the windows it
// stands over and their other windows. Null when none does.
QWindow *blocker(QWindow *window);
// The question the user is to answer before the window shown over `under`: the modal window that keeps
// input from `under` now, when the user answers it with the keys. Null when there is none.
QWindow *questionOver(QWindow *under);

// The native window that has the keys now, as the server has them, whatever the program has heard of so far.
quint32 focusWindow();
// Where the keys are when that native window has them. The window manager's own window holds them for no
// program.
Keys keysAt(quint32 focus);
// The server's time now, asked of the server itself; 0 (no time at all) when it does not answer.
quint32 serverTime();

// Gives the keys to the window, as a user's click into it would have the window manager do, when it is on
// the screen to take them, stamped with the server's time given.
void give(QWindow *taker, quint32 time);
// Keys that the server gives a window of the program that a modal window blocks go on to that modal window.
void passOnToModal();
// The window shows, modal or not, without asking to be made the active window.
void showWithoutTakingTheKeys(QWidget *window, QWindow *native);
// The window shown without asking to be made the active window is on its way to the screen: shown again,
// it asks as any other.
void takeTheKeysWhenShownAgain(QWidget *window, QWindow *native);
// The native window of a window made modal, shown as a plain one, stands modal again.
void standModal(QWidget *window, QWindow *native);

} // namespace ModalKeyboardWindows
