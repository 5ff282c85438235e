#include "ui/widgets/DiagonalSwatch.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

void DiagonalSwatch::fill(QPainter &painter, const QRect &rect, const QColor &upperLeft, const QColor &lowerRight)
{
    // The outer edges of the rectangle's pixels: the halves cover every pixel of it, as a fill of the
    // rectangle would, up to its last column and row.
    const QRectF area(rect);
    QPainterPath upperLeftHalf;
    upperLeftHalf.moveTo(area.bottomLeft());
    upperLeftHalf.lineTo(area.topLeft());
    upperLeftHalf.lineTo(area.topRight());
    upperLeftHalf.closeSubpath();
    QPainterPath lowerRightHalf;
    lowerRightHalf.moveTo(area.bottomLeft());
    lowerRightHalf.lineTo(area.topRight());
    lowerRightHalf.lineTo(area.bottomRight());
    lowerRightHalf.closeSubpath();
    painter.fillPath(upperLeftHalf, upperLeft);
    painter.fillPath(lowerRightHalf, lowerRight);
}
