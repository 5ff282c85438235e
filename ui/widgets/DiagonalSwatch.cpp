#include "ui/widgets/DiagonalSwatch.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

void DiagonalSwatch::fill(QPainter &painter, const QRect &rect, const QColor &upperLeft, const QColor &lowerRight)
{
    QPainterPath upperLeftHalf;
    upperLeftHalf.moveTo(rect.bottomLeft());
    upperLeftHalf.lineTo(rect.topLeft());
    upperLeftHalf.lineTo(rect.topRight());
    upperLeftHalf.closeSubpath();
    QPainterPath lowerRightHalf;
    lowerRightHalf.moveTo(rect.bottomLeft());
    lowerRightHalf.lineTo(rect.topRight());
    lowerRightHalf.lineTo(rect.bottomRight());
    lowerRightHalf.closeSubpath();
    painter.fillPath(upperLeftHalf, upperLeft);
    painter.fillPath(lowerRightHalf, lowerRight);
}
