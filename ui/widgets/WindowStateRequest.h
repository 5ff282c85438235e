#pragma once

#include <QtGlobal>

class QWindow;

// The requests a program makes of the window manager for the states of its own windows on the screen
// (_NET_WM_STATE: kept above, modal, asking for the user's attention). X11 only.
namespace WindowStateRequest {

// The X atom of that name; none (0) when the server gives none.
quint32 atom(const char *name);
// Asks the window manager to add the state (the atom of a _NET_WM_STATE_...) to the window, or to take it
// off, as a client asks once its window shows. Nothing is asked for a window that has no native window
// or whose native window is gone.
void set(QWindow *window, quint32 state, bool on);

} // namespace WindowStateRequest
