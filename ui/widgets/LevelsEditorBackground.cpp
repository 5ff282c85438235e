/*
 * Paints the fixed backdrop of the levels graph into a rectangle set from outside, measuring from
 * that rectangle's width and height. The painting is cached, so a new rectangle has to announce
 * the geometry change and ask for a repaint.
 */
#include "ui/widgets/LevelsEditorBackground.h"

#include <QLinearGradient>
#include <QPainter>

LevelsEditorBackground::LevelsEditorBackground(QGraphicsItem *parent)
    : QGraphicsObject(parent)
{
    setCacheMode(QGraphicsItem::ItemCoordinateCache);
}

void LevelsEditorBackground::setRect(const QRectF &rect)
{
    // Must come before m_rect changes, because the scene still needs the old bounds to update its
    // index and clear the old area.
    prepareGeometryChange();
    m_rect = rect;
    update();
}

QRectF LevelsEditorBackground::boundingRect() const
{
    return m_rect;
}

void LevelsEditorBackground::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double outerMargin = 2.0;
    const double rampHeight = 4.0;
    const double top = 15.0;
    const double left = 3.0;
    const double right = 3.0;
    const double bottom = 10.0;
    const double width = m_rect.width();
    const double height = m_rect.height();

    painter->setPen(Qt::NoPen);
    // Starts at x = 5 and is 10 narrower than the rectangle, matching the travel of the handles. A
    // height of 188 puts its top at 172.
    const QRect ramp(int(outerMargin + left), int(height - outerMargin - rampHeight - bottom),
                     int(width - 10.0), int(rampHeight));
    QLinearGradient gradient(ramp.topLeft(), ramp.topRight());
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(1.0, Qt::white);
    painter->fillRect(ramp, gradient);

    painter->setBrush(Qt::NoBrush);
    QPen pen(QColor(60, 60, 60), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    const double baseY = height - outerMargin - rampHeight - 0.5 - bottom;
    painter->drawLine(QPointF(outerMargin + 0.5 + left, baseY), QPointF(width - outerMargin - right, baseY));

    pen.setWidthF(2.0);
    painter->setPen(pen);
    painter->drawRoundedRect(m_rect.adjusted(left + 1.0, top + 1.0, -1.0 - right, -1.0 - bottom), 1.0, 1.0,
                             Qt::AbsoluteSize);
}
