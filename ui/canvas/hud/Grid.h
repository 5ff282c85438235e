#pragma once

#include <QGraphicsRectItem>

namespace Hud {

// Guide lines over the canvas: a centre crosshair or a rule-of-thirds grid. The scene keeps the
// rectangle equal to the canvas rectangle in scene units.
class Grid : public QGraphicsRectItem
{
public:
    enum GridType : int { Crosshair = 0, RuleOfThirds = 1 };
    enum { Type = UserType + 1 };

    Grid(GridType kind, const QRectF &rect, QGraphicsItem *parent = nullptr);
    ~Grid() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    GridType kind() const { return m_kind; }

private:
    double m_penWidth = 2.0;
    Qt::PenStyle m_penStyle = Qt::SolidLine;
    GridType m_kind;
};

} // namespace Hud

Q_DECLARE_METATYPE(Hud::Grid::GridType)
