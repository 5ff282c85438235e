/*
 * Paints in layers: the ground, one vertical line per hue, the subclass's own drawing through
 * paintOverHues, then the signs on top.
 */
#include "ui/widgets/HueSpectrumBoard.h"

#include "ui/shell/StyleHelper.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

HueSpectrumBoard::HueSpectrumBoard()
{
    // The painted result is cached, so a subclass whose shading changes has to call update() to
    // have it redrawn.
    setCacheMode(QGraphicsItem::ItemCoordinateCache);
}

void HueSpectrumBoard::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF bounds = rect();
    const double width = bounds.width();
    const double height = bounds.height();
    painter->fillRect(bounds, QColor(48, 48, 48));
    for (int x = 0; x <= width; ++x) {
        // Hue runs from 0 to 1 over the width: x = 90 of 360 gives 0.25, and x = width gives 1.0,
        // red again. A width of 0 skips the division.
        painter->setPen(QColor::fromHslF(width > 0 ? std::min(1.0, x / width) : 0.0, 1.0, 0.5, 1.0));
        painter->drawLine(x, 0, x, int(height));
    }
    paintOverHues(painter, width, height);

    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    QFont font(style->font(StyleHelper::FontKey::Default));
    font.setPointSize(std::max(1, int(style->size(0.75))));
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QPointF(int(width - 13.0), 12.0), QStringLiteral("+"));
    painter->drawText(QPointF(int(width - 13.0), int(height - 5.0)), QStringLiteral("-"));
}
