/*
 * Sets up an invisible rectangle that holds the selection's geometry, with a circle as its child.
 */
#include "ui/widgets/ColorSelectorRange.h"

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QPen>

ColorSelectorRange::ColorSelectorRange(ColorSelector *owner, QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
    , m_owner(owner)
{
    setBrush(Qt::transparent);
    // With no pen the bounds equal the rectangle exactly, so handles and overlay can use
    // sceneBoundingRect() as the selection.
    setPen(Qt::NoPen);
    m_centerMark = new QGraphicsEllipseItem(-5, -5, 10, 10, this);
    QPen markPen(QColor(0, 0, 0, 60));
    markPen.setWidthF(1.5);
    m_centerMark->setPen(markPen);
    m_centerMark->setBrush(Qt::NoBrush);
}

void ColorSelectorRange::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}
