#pragma once

#include <QGraphicsRectItem>

class ColorSelectorRange;

// Dims the board outside the selected range, or the range itself when the selection is inverted.
class ColorSelectorInvertOverlay : public QGraphicsRectItem
{
public:
    explicit ColorSelectorInvertOverlay(ColorSelectorRange *range, QGraphicsItem *parent = nullptr);

    void setInverted(bool inverted);
    bool isInverted() const { return m_inverted; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    ColorSelectorRange *m_range;
    bool m_inverted = false;
};
