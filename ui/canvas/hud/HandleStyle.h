#pragma once

#include <QPainterPath>
#include <QPen>

namespace Hud {

// The pens every overlay item outlines and draws its handles with.
enum HandleStyle { Normal = 0, Dotted = 1, Faint = 2, Highlight = 3, Locked = 4, Alert = 5 };

// A cosmetic pen 2 pixels wide; a value outside the table gives a solid black one.
QPen handlePen(int style);
// The area that takes the mouse around a drawn path: the path stroked with the caps and joins of pen
// Normal at widthFactor times its width, united with the path itself.
QPainterPath handleHitArea(const QPainterPath &path, double widthFactor);

} // namespace Hud
