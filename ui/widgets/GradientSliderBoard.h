#pragma once

#include <QGraphicsRectItem>
#include <QPen>

class GradientSlider;

// The gradient stop bar's board: the gradient over a checkerboard, and the clicks that add stops.
class GradientSliderBoard : public QGraphicsRectItem
{
public:
    explicit GradientSliderBoard(GradientSlider *slider);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QPen m_framePen{QColor(60, 60, 60), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    GradientSlider *m_slider;
};
