#pragma once

#include <QGraphicsRectItem>

// The saturation x value plane of one hue: saturation grows to the right, value falls downwards.
class ColorPickerBoardBackground : public QGraphicsRectItem
{
public:
    explicit ColorPickerBoardBackground(const QRectF &rect, QGraphicsItem *parent = nullptr);

    void setHue(int hue) { m_hue = hue; }
    int hue() const { return m_hue; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    int m_hue = 0;
};
