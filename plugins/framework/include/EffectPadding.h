#pragma once

#include <QtGlobal>

// How far an effect's output reaches beyond its input on each side, in layer pixels. A negative
// value shrinks the area. The field order is part of the plug-in boundary: top, right, bottom, left.
struct EffectPadding
{
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;
    qint32 left = 0;
};
