#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

class MaskEditorGradient;

// The start (black) or end (white) point of a gradient mask on the canvas. It does not move itself:
// the editor writes the mask and places it from the model.
class MaskEditorGradientHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 61 };

    MaskEditorGradientHandle(int role, MaskEditorGradient *editor);
    ~MaskEditorGradientHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    int role() const { return m_role; }

signals:
    void movedTo(int role, QPointF scenePos);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    MaskEditorGradient *m_editor;
    int m_role;
    QRectF m_rect{-4, -4, 8, 8};
};

} // namespace Hud
