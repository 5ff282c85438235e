#pragma once

#include "ui/canvas/hud/EffectEditor.h"
#include "ui/canvas/hud/EffectEditorRadialGradientHandle.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>

namespace Hud {

class EffectEditorRadialGradientStop;

// A "gradient-editor-radial" property on the canvas: an ellipse around the gradient's centre with a
// stop axis from the centre to its top, side handles for its size and a rotation handle above it.
// The item's origin is the centre and its axes are the gradient's own, in the layer's turned,
// scaled and flipped frame; the gradient's rotation is the item's rotation.
class EffectEditorRadialGradient : public EffectEditor
{
    Q_OBJECT

public:
    enum { Type = UserType + 30 };

    EffectEditorRadialGradient(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene,
                               QGraphicsItem *parent = nullptr);
    ~EffectEditorRadialGradient() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    double radiusX() const { return m_radiusX; }
    double radiusY() const { return m_radiusY; }
    QPointF rotationHandlePos() const { return m_rotationHandlePos; }
    // Outer stop, right, bottom, left, centre stop, rotation handle; empty until a value was read.
    QList<EffectEditorRadialGradientHandle *> handles() const { return m_handles; }
    QList<EffectEditorRadialGradientStop *> intermediateStops() const { return m_stops; }

    void addStop(double position, const QColor &color, bool silent);
    // The point of the stop axis at a fraction clamped to 0..1, in local units.
    QPointF axisPoint(double fraction) const;
    // The fraction of a local point along the stop axis, clamped to 0..1 (0 on a zero-length axis).
    double positionAt(const QPointF &point) const;
    // Where an intermediate stop may go: on the axis, at least 0.001 of it away from its neighbours.
    QPointF constrainedStopPosition(const EffectEditorRadialGradientStop *stop, const QPointF &proposed) const;

public slots:
    void setValuesFromEffect() override;

protected slots:
    void showColorPicker(EffectEditorRadialGradientStop *stop, const QPointF &point, const QColor &initialColor);
    void handleMoved(EffectEditorRadialGradientHandle::Role role, const QPointF &handleScenePos);
    void valueChanging();
    void valueChanged();

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void applyGeometry(const QVariantMap &stored);
    void createHandles();
    void updateHandles();
    void applyStops(const QVariantList &entries);
    void connectStop(EffectEditorRadialGradientStop *stop);
    void deleteStop(EffectEditorRadialGradientStop *stop);
    EffectEditorRadialGradientStop *outerStop() const;
    EffectEditorRadialGradientStop *centreStop() const;
    QVariantMap value() const;

    QColor m_centreColor = Qt::black;
    QColor m_outerColor = Qt::white;
    QColor m_newStopColor = Qt::gray;
    EffectPropertyInfo m_property;
    bool m_changing = false;
    bool m_moved = false;
    double m_radiusX = 0.0;
    double m_radiusY = 0.0;
    QPointF m_rotationHandlePos;
    int m_maxStops = 64;
    QList<EffectEditorRadialGradientHandle *> m_handles;
    QList<EffectEditorRadialGradientStop *> m_stops;
    QLineF m_stopAxis;
    QPainterPath m_doubleClickArea;
};

} // namespace Hud
