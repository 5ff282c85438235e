#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

class EffectEditorQuad;

// One corner of a quad effect editor.
class EffectEditorQuadHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 51 };

    EffectEditorQuadHandle(EffectEditorQuad *owner, int corner);
    ~EffectEditorQuadHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    int corner() const { return m_corner; }

signals:
    void movedTo(QPointF point);
    void released();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    EffectEditorQuad *m_owner;
    int m_corner;
    QRectF m_rect{-7, -7, 14, 14};
    bool m_dragging = false;
};

} // namespace Hud
