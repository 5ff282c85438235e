#pragma once

#include <QCursor>

// The on-canvas editors' own mouse cursors, made from the program's cursor pictures, and the
// application's override cursor set from them.
namespace CursorUtilities {

enum CursorType {
    MaskAddPoint = 1,
    MaskBendPath = 2,
    MaskBreakPath = 3,
    MaskCompletePath = 4,
    MaskMovePoint = 5,
    MaskSelectPoint = 6,
    TransformRotate = 7
};

// The picture ":/images/cursors/<name>.png" (its "@2x" twin on screens scaled above 100 %), with
// the hot spot at (1, 1), or in the middle of the picture for TransformRotate.
QCursor cursor(CursorType kind);
// Replaces the top of the override-cursor stack with the kind's cursor, or pushes it when the stack
// is empty, so repeated calls never stack more than one entry of their own.
void setOverrideCursor(CursorType kind);
// Pops the top of the override-cursor stack.
void resetOverrideCursor();

} // namespace CursorUtilities
