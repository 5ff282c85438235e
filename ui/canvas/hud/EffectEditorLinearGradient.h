#pragma once

#include "ui/canvas/hud/EffectEditorGradient.h"
#include "ui/canvas/hud/EffectEditorLinearGradientStop.h"

#include <QLineF>
#include <QPainterPath>

namespace Hud {

// A "gradient-editor-linear" property on the canvas: the axis from the start to the end point with
// its colour stops, and a dotted horizon line through the middle of the axis across the overlay.
// The editor item stays at the scene origin: its coordinates and those of its stops are scene ones.
class EffectEditorLinearGradient : public EffectEditorGradient<EffectEditorLinearGradientStop>
{
    Q_OBJECT

public:
    enum { Type = UserType + 20 };

    EffectEditorLinearGradient(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene,
                               QGraphicsItem *parent = nullptr);
    ~EffectEditorLinearGradient() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    QLineF axis() const { return m_axis; }
    QLineF horizonLine() const { return m_horizon; }
    EffectEditorLinearGradientStop *startStop() const { return m_startStop; }
    EffectEditorLinearGradientStop *endStop() const { return m_endStop; }

public slots:
    void init();
    void updateStops();
    void updateHorizonLine();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

    bool handlesBuilt() const override { return m_startStop && m_endStop; }
    void readValue(const QVariantMap &stored) override;
    QVariantMap value() const override;
    EffectEditorLinearGradientStop *createIntermediateStop(double fraction, const QColor &color) override;
    void dragReleased() override;

private:
    void readAxis(const QVariantMap &stored);
    void endMoved(EffectEditorLinearGradientStop *stop, const QPointF &point);
    void turnStop(EffectEditorLinearGradientStop *stop) const;
    QColor colorAt(double fraction) const;

    QLineF m_horizon;
    EffectEditorLinearGradientStop *m_startStop = nullptr;
    EffectEditorLinearGradientStop *m_endStop = nullptr;
};

} // namespace Hud
