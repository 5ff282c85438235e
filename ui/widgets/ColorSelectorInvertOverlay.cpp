/*
 * Paints a translucent shade over one side of the selection's border, reading the range's
 * rectangle afresh at each paint rather than keeping a copy.
 */
#include "ui/widgets/ColorSelectorInvertOverlay.h"

#include "ui/widgets/ColorSelectorRange.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

ColorSelectorInvertOverlay::ColorSelectorInvertOverlay(ColorSelectorRange *range, QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
    , m_range(range)
{
    setBrush(QColor(0, 0, 0, 102));
    setPen(Qt::NoPen);
}

void ColorSelectorInvertOverlay::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    update();
}

void ColorSelectorInvertOverlay::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Scene coordinates are used for painting as they are, so this item must stay at the scene's
    // origin, untransformed.
    const QRectF selected = m_range->sceneBoundingRect();
    if (m_inverted) {
        painter->fillRect(selected, brush());
        return;
    }
    QPainterPath outside;
    // The overlay's own rectangle serves only when it has no scene.
    outside.addRect(scene() ? scene()->sceneRect() : rect());
    QPainterPath inside;
    inside.addRect(selected);
    painter->fillPath(outside.subtracted(inside), brush());
}
