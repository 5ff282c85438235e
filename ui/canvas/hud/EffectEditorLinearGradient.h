#pragma once

#include "ui/canvas/hud/EffectEditor.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>

namespace Hud {

class EffectEditorLinearGradientStop;

// A "gradient-editor-linear" property on the canvas: the axis from the start to the end point with
// its colour stops, and a dotted horizon line through the middle of the axis across the overlay.
// The editor item stays at the scene origin: its coordinates and those of its stops are scene ones.
class EffectEditorLinearGradient : public EffectEditor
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
    QList<EffectEditorLinearGradientStop *> intermediateStops() const { return m_stops; }

    // Inserts an intermediate stop; unless silent, the new value is pushed as a closing command.
    void addStop(double fraction, const QColor &color, bool silent);
    // The point of the axis at a fraction clamped to 0..1.
    QPointF axisPoint(double fraction) const;
    // The fraction of a point on the axis: its distance from the start over the axis length (0 on a
    // zero-length axis).
    double fractionAt(const QPointF &point) const;
    // Where an intermediate stop may go: on the axis, at least 0.001 of it away from its neighbours.
    QPointF constrainedStopPosition(const EffectEditorLinearGradientStop *stop, const QPointF &proposed) const;

public slots:
    void setValuesFromEffect() override;
    void showColorPicker(EffectEditorLinearGradientStop *stop, const QPointF &point, const QColor &initialColor);
    void valueChanging();
    void valueChanged();
    void init();
    void updateStops();
    void updateHorizonLine();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void readValue(const QVariantMap &stored);
    void readAxis(const QVariantMap &stored);
    void endMoved(EffectEditorLinearGradientStop *stop, const QPointF &point);
    void connectStop(EffectEditorLinearGradientStop *stop);
    void deleteStop(EffectEditorLinearGradientStop *stop);
    void turnStop(EffectEditorLinearGradientStop *stop) const;
    QColor colorAt(double fraction) const;
    bool complete() const { return m_startStop && m_endStop; }
    QVariantMap value() const;

    EffectPropertyInfo m_property;
    bool m_changing = false;
    bool m_moved = false;
    QLineF m_axis;
    QLineF m_horizon;
    int m_maxStops = 64;
    EffectEditorLinearGradientStop *m_startStop = nullptr;
    EffectEditorLinearGradientStop *m_endStop = nullptr;
    QList<EffectEditorLinearGradientStop *> m_stops;
};

} // namespace Hud
