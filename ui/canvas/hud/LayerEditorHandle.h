/*
 * Declares a handle that lives as a child item of its layer box and reports each drag to that box;
 * its role, fixed at construction, decides which sides move.
 */
#pragma once

#include <QGraphicsObject>
#include <QRectF>

namespace Hud {

class LayerEditor;

// One of the eight resize handles of a layer box: corners move two sides, edge handles one.
class LayerEditorHandle : public QGraphicsObject
{
public:
    // Numbered by column from left to right, and from top to bottom within each.
    enum Role { TopLeft = 0, Left = 1, BottomLeft = 2, Top = 3, Bottom = 4, TopRight = 5, Right = 6, BottomRight = 7 };
    // Differs from the other box items' types, so that qgraphicsitem_cast can tell them apart.
    enum { Type = UserType + 11 };

    LayerEditorHandle(LayerEditor *editor, int role);
    ~LayerEditorHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    int role() const { return m_role; }
    bool isCorner() const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    bool sceneEvent(QEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void endResize();

    // Also the parent item, which deletes its children; not owned here.
    LayerEditor *m_editor;
    int m_role;
    QRectF m_rect{-4, -4, 8, 8};
    // True from the press until endResize.
    bool m_pressed = false;
};

} // namespace Hud
