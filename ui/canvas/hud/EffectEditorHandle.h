#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

// A handle of an effect editor: a rounded square drawn with the normal handle pen above its editor,
// that reports where the pointer drags it and when a drag ends.
class EffectEditorHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    ~EffectEditorHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void movedTo(QPointF point);
    void released();

protected:
    EffectEditorHandle(QGraphicsItem *owner, const QRectF &rect, double cornerRadius);

    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

    QRectF rect() const { return m_rect; }
    // Set by the first move after a press, cleared by the release.
    bool m_moved = false;

private:
    QRectF m_rect;
    double m_cornerRadius;
};

} // namespace Hud
