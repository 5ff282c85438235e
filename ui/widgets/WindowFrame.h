#pragma once

#include <QMargins>

class QWidget;

// What the window manager keeps about a top-level window of the program, as the X server has it: the window
// it holds the program's window in, with the frame it draws and whatever else it keeps there. Metacity keeps
// borders for resizing outside the frame it draws; the frame extents it states leave them out, and so does
// the framework's frame geometry.
namespace WindowFrame {

// The margins from the window's own area to the edges of the window manager's window that holds it, in the
// window's pixels, rounded up; null while nothing holds it (no window manager, not shown yet, off X11).
QMargins around(QWidget *window);

} // namespace WindowFrame
