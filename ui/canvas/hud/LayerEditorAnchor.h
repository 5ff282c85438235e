#pragma once

#include <QGraphicsObject>
#include <QRectF>

namespace Hud {

class LayerEditor;

// The point a layer box rotates about (and, with Alt, resizes about). Dragging it moves the anchor
// without moving the picture.
class LayerEditorAnchor : public QGraphicsObject
{
public:
    enum { Type = UserType + 13 };

    explicit LayerEditorAnchor(LayerEditor *editor);
    ~LayerEditorAnchor() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    LayerEditor *m_editor;
    QRectF m_rect{-4, -4, 8, 8};
    bool m_dragging = false;
    bool m_moved = false;
};

} // namespace Hud
