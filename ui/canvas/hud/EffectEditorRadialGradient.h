#pragma once

#include "ui/canvas/hud/EffectEditorGradient.h"
#include "ui/canvas/hud/EffectEditorRadialGradientHandle.h"
#include "ui/canvas/hud/EffectEditorRadialGradientStop.h"

#include <QList>
#include <QPainterPath>

namespace Hud {

// A "gradient-editor-radial" property on the canvas: an ellipse around the gradient's centre with a
// stop axis from the centre to its top, side handles for its size and a rotation handle above it.
// The item's origin is the centre and its axes are the gradient's own, in the layer's turned,
// scaled and flipped frame; the gradient's rotation is the item's rotation.
class EffectEditorRadialGradient : public EffectEditorGradient<EffectEditorRadialGradientStop>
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

protected slots:
    void handleMoved(EffectEditorRadialGradientHandle::Role role, const QPointF &handleScenePos);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    bool handlesBuilt() const override { return !m_handles.isEmpty(); }
    void readValue(const QVariantMap &stored) override;
    QVariantMap value() const override;
    EffectEditorRadialGradientStop *createIntermediateStop(double fraction, const QColor &color) override;
    void dragReleased() override;

private:
    void applyGeometry(const QVariantMap &stored);
    void createHandles();
    void updateHandles();
    void applyStops(const QVariantList &entries);
    EffectEditorRadialGradientStop *outerStop() const;
    EffectEditorRadialGradientStop *centreStop() const;

    QColor m_centreColor = Qt::black;
    QColor m_outerColor = Qt::white;
    QColor m_newStopColor = Qt::gray;
    double m_radiusX = 0.0;
    double m_radiusY = 0.0;
    QPointF m_rotationHandlePos;
    QList<EffectEditorRadialGradientHandle *> m_handles;
    QPainterPath m_doubleClickArea;
};

} // namespace Hud
