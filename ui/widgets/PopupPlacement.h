#pragma once

#include <QRect>

// Where a popup the program places itself opens: wholly on the free area of the screen that holds the
// control it opens from, as Qt's own menus keep to theirs. A popup that fits where it was asked stays
// there. One that runs past the screen's right edge moves left until its right edge meets the screen's,
// one past the left edge moves right. One that runs past the bottom opens above the control when it fits
// there, and else moves up until its bottom meets the screen's; one past the top opens below the control
// when it fits there, and else moves down. A popup taller or wider than the screen shows its top-left.
namespace PopupPlacement {

// The popup's rectangle placed so; both rectangles in global coordinates. `opener` is the control the
// popup opens from, or an empty rectangle at the point it opens at.
QRect onScreen(const QRect &popup, const QRect &opener);

} // namespace PopupPlacement
