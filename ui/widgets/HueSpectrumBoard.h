#pragma once

#include <QGraphicsRectItem>

// The board behind the hue-based editors (saturation, tone colouring): the hues from red to red
// across its width on a dark ground, what the editor draws over them, and "+" above and "-" below
// the middle at the right edge.
class HueSpectrumBoard : public QGraphicsRectItem
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    HueSpectrumBoard();

    // Drawn over the hues, under the signs: the editor's zero line and anything it shades.
    virtual void paintOverHues(QPainter *painter, double width, double height) const = 0;
};
