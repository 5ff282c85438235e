#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

class MaskEditorArea;

// One of the eight markers of an area mask editor: four sides, the centre, the curvature, the
// rotation and the softness. Each keeps its screen size and turns with the mask.
class MaskEditorAreaHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum Role { Top = 0, Right = 1, Bottom = 2, Left = 3, Center = 4, Curvature = 5, Rotation = 6, Softness = 7 };
    enum { Type = UserType + 71 };

    MaskEditorAreaHandle(MaskEditorArea *owner, int role);
    ~MaskEditorAreaHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    int role() const { return m_role; }

signals:
    void movedTo(int role, QPointF point, Qt::KeyboardModifiers modifiers);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    MaskEditorArea *m_owner;
    int m_role;
    QRectF m_rect;
};

} // namespace Hud
