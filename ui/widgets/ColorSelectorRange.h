#pragma once

#include <QGraphicsRectItem>

class ColorSelector;
class QGraphicsEllipseItem;

// The selected hue x saturation rectangle of the colour range selector; it draws nothing but its
// centre mark, the overlays and handles show it.
class ColorSelectorRange : public QGraphicsRectItem
{
public:
    explicit ColorSelectorRange(ColorSelector *owner, QGraphicsItem *parent = nullptr);

    QGraphicsEllipseItem *centerMark() const { return m_centerMark; }
    // Tells the scene that the rectangle is about to change.
    void announceGeometryChange() { prepareGeometryChange(); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    ColorSelector *m_owner;
    QGraphicsEllipseItem *m_centerMark;
};
