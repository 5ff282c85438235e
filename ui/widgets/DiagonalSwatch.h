#pragma once

class QColor;
class QPainter;
class QRect;

// A colour swatch split along its bottom-left to top-right diagonal, one colour above it and one
// below: how the wells show two colours, or one colour without and with its alpha.
class DiagonalSwatch
{
public:
    static void fill(QPainter &painter, const QRect &rect, const QColor &upperLeft, const QColor &lowerRight);
};
