/*
 * Paints the plane as two full-size gradients over each other: white to the pure hue from left to
 * right, then transparent to opaque black downwards.
 */
#include "ui/widgets/ColorPickerBoardBackground.h"

#include <QLinearGradient>
#include <QPainter>

ColorPickerBoardBackground::ColorPickerBoardBackground(const QRectF &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(rect, parent)
{
}

void ColorPickerBoardBackground::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = rect();
    QLinearGradient saturation(0, 0, r.width(), 0);
    saturation.setSpread(QGradient::RepeatSpread);
    saturation.setColorAt(0, QColor(255, 255, 255, 255));
    saturation.setColorAt(1, QColor::fromHsv(m_hue, 255, 255, 255));
    painter->fillRect(r, saturation);
    // Has to come second: it darkens the colours beneath, from not at all at the top to black at
    // the bottom.
    QLinearGradient value(0, 0, 0, r.height());
    value.setSpread(QGradient::RepeatSpread);
    value.setColorAt(0, QColor(0, 0, 0, 0));
    value.setColorAt(1, QColor(0, 0, 0, 255));
    painter->fillRect(r, value);
}
