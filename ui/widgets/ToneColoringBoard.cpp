/*
 * Draws a dark grey line at half height, where the editor's mapping puts amount zero.
 */
#include "ui/widgets/ToneColoringBoard.h"

#include <QPainter>

void ToneColoringBoard::paintOverHues(QPainter *painter, double width, double height) const
{
    painter->setPen(QPen(QColor(74, 74, 74), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(QPointF(0, height / 2.0), QPointF(width, height / 2.0));
}
