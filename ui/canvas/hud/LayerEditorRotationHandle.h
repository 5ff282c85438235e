#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

class LayerEditor;

// The round handle above a layer box's anchor: dragging it rotates the box about the anchor.
class LayerEditorRotationHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 12 };

    explicit LayerEditorRotationHandle(LayerEditor *editor);
    ~LayerEditorRotationHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

signals:
    void movedTo(QPointF point);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    LayerEditor *m_editor;
    QRectF m_rect{-7.5, -7.5, 15, 15};
};

} // namespace Hud
