#pragma once

#include <QWindowList>

// The windows a window stands in or over: the window whose child it is, or else the one it was opened over
// (its transient parent), and theirs in turn, as the framework blocks and the window manager stacks them.
namespace WindowLineage {

// The window and the windows it stands in or over, nearest first.
QWindowList of(QWindow *window);
// Whether the window stands in or over `under`, through the windows it stands in or over; a window does not
// stand over itself.
bool standsOver(const QWindow *window, const QWindow *under);

} // namespace WindowLineage
