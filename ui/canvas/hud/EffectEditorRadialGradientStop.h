#pragma once

#include "ui/canvas/hud/EffectEditorRadialGradientHandle.h"

#include <QColor>

namespace Hud {

// A colour swatch of a radial gradient effect editor: the outer stop at the top of the ellipse
// (which also sets the height), the centre stop, or an intermediate stop that slides along the
// axis from the centre to the top between its neighbours.
class EffectEditorRadialGradientStop : public EffectEditorRadialGradientHandle
{
    Q_OBJECT

public:
    enum { Type = UserType + 32 };

    EffectEditorRadialGradientStop(Role role, double fraction, const QColor &color, EffectEditorRadialGradient *owner);
    ~EffectEditorRadialGradientStop() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }
    double fraction() const { return m_fraction; }
    QColor color() const { return m_color; }

signals:
    void colorChanged(QColor color);
    void colorPickerRequested(QPointF point, QColor initialColor);
    void deleteRequested();

public slots:
    void setPercentage(double newPercent);
    void setColor(const QColor &newColor);

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    double m_fraction = 0.0;
    QColor m_color;
};

} // namespace Hud
