#pragma once

#include <QGraphicsEllipseItem>

class ToneColoringEditor;

// The round handle of one tonal range on the tone colouring board: x is the hue, y the amount.
class ToneColoringHandle : public QGraphicsEllipseItem
{
public:
    enum Role { Global = 0, Highlights = 1, Midtones = 2, Shadows = 3 };

    ToneColoringHandle(Role role, double x, double y, double width, double height, ToneColoringEditor *editor,
                       QGraphicsItem *parent = nullptr);

    Role role() const { return m_role; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    ToneColoringEditor *m_editor;
    Role m_role;
};
