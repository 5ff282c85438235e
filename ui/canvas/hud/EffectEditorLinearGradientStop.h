/*
 * Declares a draggable swatch that keeps its own fraction and colour and reports user actions
 * through signals, while its owner supplies the axis geometry.
 */
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>

namespace Hud {

// Forward declared because the gradient's header includes this one.
class EffectEditorLinearGradient;

// A colour swatch on the axis of a linear gradient effect editor: one of its two ends, or an
// intermediate stop that slides along the axis between its neighbours.
class EffectEditorLinearGradientStop : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 21 };
    enum Role { Start = 0, End = 1, Intermediate = 2 };

    EffectEditorLinearGradientStop(Role role, double fraction, const QColor &color, EffectEditorLinearGradient *owner);
    ~EffectEditorLinearGradientStop() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    Role role() const { return m_role; }
    double fraction() const { return m_fraction; }
    QColor color() const { return m_color; }

signals:
    // Also emitted for a setPos() from code while ItemSendsGeometryChanges is set.
    void movedTo(QPointF point);
    // Ends a drag; a left click without movement does not send it.
    void released();
    void colorChanged(QColor color);
    void colorPickerRequested(QPointF point, QColor initialColor);
    void deleteRequested();

public slots:
    void setPercentage(double newPercent);
    void setColor(const QColor &newColor);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // Also the parent item, which deletes this stop along with itself.
    EffectEditorLinearGradient *m_owner;
    Role m_role;
    // In local coordinates, centred on the stop's position.
    QRectF m_rect{-4, -4, 8, 8};
    bool m_dragging = false;
    // Held within 0 to 1 by the constructor and setPercentage().
    double m_fraction = 0.0;
    QColor m_color;
};

} // namespace Hud
