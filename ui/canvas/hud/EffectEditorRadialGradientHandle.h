#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

class EffectEditorRadialGradient;

// A fixed handle of a radial gradient effect editor: a side of the ellipse (its size) or the
// rotation handle above it. Drawn at a constant screen size.
class EffectEditorRadialGradientHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 31 };
    enum Role { Top = 0, Right = 1, Bottom = 2, Left = 3, Center = 4, Intermediate = 5, Rotation = 6 };
    Q_ENUM(Role)

    EffectEditorRadialGradientHandle(Role role, EffectEditorRadialGradient *owner);
    ~EffectEditorRadialGradientHandle() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    Role role() const { return m_role; }

signals:
    void movedTo(QPointF point);
    void released();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

    EffectEditorRadialGradient *owner() const { return m_owner; }
    QRectF rect() const { return m_rect; }
    // Set by the first move after a press, cleared by the release.
    bool m_moved = false;

private:
    EffectEditorRadialGradient *m_owner;
    Role m_role;
    QRectF m_rect;
};

} // namespace Hud
