/*
 * Draws a stored pixmap stretched to the item's rectangle; setPixmap schedules no repaint, so the
 * caller must call update() itself.
 */
#include "ui/widgets/ColorExplorerPreview.h"

#include <QPainter>

ColorExplorerPreview::ColorExplorerPreview(const QRectF &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(rect, parent)
{
}

void ColorExplorerPreview::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
}

void ColorExplorerPreview::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->drawPixmap(rect().toRect(), m_pixmap);
}
