/*
 * Draws guide lines over a rectangle, either a cross through its centre or two lines each way at
 * the thirds. The colour comes from the settings, with black when none is stored, and the lines
 * are inset to stay within the rectangle.
 */
#include "ui/canvas/hud/Grid.h"

#include "app/Settings.h"

#include <QColor>
#include <QPainter>
#include <QPen>

namespace Hud {

Grid::Grid(GridType kind, const QRectF &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(rect, parent)
    , m_kind(kind)
{
    // Stacks the guides above sibling items with a lower z value.
    setZValue(10000);
}

Grid::~Grid() = default;

void Grid::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Read on every paint, so a changed guide colour shows at once.
    const QColor color = App::Settings::instance().value(QStringLiteral("hud/gridGuideColor")).value<QColor>();
    QPen pen(QBrush(color.isValid() ? color : QColor(Qt::black)), m_penWidth, m_penStyle, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width in pixels however the view is zoomed.
    pen.setCosmetic(true);
    painter->setPen(pen);

    // The lines end half a pen width inside the rectangle.
    const qreal a = m_penWidth / 2.0;
    const QRectF r = rect();
    switch (m_kind) {
    case Crosshair: {
        const QPointF c = r.center();
        painter->drawLine(QPointF(c.x(), r.top() + a), QPointF(c.x(), r.bottom() - a));
        painter->drawLine(QPointF(r.left() + a, c.y()), QPointF(r.right() - a, c.y()));
        break;
    }
    case RuleOfThirds:
        // In a rectangle 300 wide that starts at 0, the vertical lines fall at x = 99.99 and
        // 199.98.
        for (const qreal f : {0.3333, 0.6666}) {
            const qreal x = r.left() + r.width() * f;
            const qreal y = r.top() + r.height() * f;
            painter->drawLine(QPointF(x, r.top() + a), QPointF(x, r.bottom() - a));
            painter->drawLine(QPointF(r.left() + a, y), QPointF(r.right() - a, y));
        }
        break;
    }
}

} // namespace Hud
