#pragma once

#include <QGraphicsRectItem>

// The hue spectrum with the zero-amount line behind the tone colouring handles.
class ToneColoringBoard : public QGraphicsRectItem
{
public:
    ToneColoringBoard();

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
