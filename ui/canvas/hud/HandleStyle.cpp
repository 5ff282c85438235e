/*
 * Builds the pens for the overlay's handles and the mouse area around a drawn path; the area takes
 * its width, caps and joins from the Normal pen, so it follows changes to that pen.
 */
#include "ui/canvas/hud/HandleStyle.h"

#include <QPainterPathStroker>

namespace Hud {

QPen handlePen(int style)
{
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidthF(2.0);
    switch (style) {
    case Normal:
        pen.setColor(QColor(219, 219, 219, 255));
        break;
    case Dotted:
        pen.setColor(QColor(219, 219, 219, 255));
        pen.setStyle(Qt::DotLine);
        break;
    case Faint:
        pen.setColor(QColor(219, 219, 219, 160));
        break;
    case Highlight:
        pen.setColor(QColor(2, 120, 253, 255));
        break;
    case Locked:
    case Alert:
        pen.setColor(QColor(204, 43, 43, 255));
        break;
    default:
        pen.setColor(Qt::black);
        break;
    }
    return pen;
}

QPainterPath handleHitArea(const QPainterPath &path, double widthFactor)
{
    const QPen pen = handlePen(Normal);
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.capStyle());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    // A factor of 5 gives a band 2.0 * 5 = 10 wide, 5 to each side of the path.
    stroker.setWidth(pen.widthF() * widthFactor);
    return stroker.createStroke(path).united(path);
}

} // namespace Hud
