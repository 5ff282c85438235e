#pragma once

#include "project/Layer.h"
#include "project/effects/Effect.h"
#include "project/effects/EffectPropertyInfo.h"

#include <QVariantMap>

#include <QGraphicsObject>
#include <QPointer>

namespace Hud {

class Scene;

// The common base of the on-canvas effect editors: one property of one effect, flagged by its
// plug-in for the canvas, edited through undo commands and re-read whenever the effect changes.
class EffectEditor : public QGraphicsObject
{
public:
    EffectEditor(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~EffectEditor() override;

    virtual void setValuesFromEffect() = 0;

    Project::Effects::Effect *effect() const { return m_effect.data(); }
    Project::Layer *layer() const { return m_layer.data(); }
    Scene *scene() const { return m_scene; }

protected:
    // The first property of the effect, in definition order, with this control type.
    bool findProperty(int uiType, EffectPropertyInfo *property) const;
    void pushValue(const QString &propertyName, const QVariant &value, bool closing);
    // Stored points are {"left", "right"} in percent of the layer's box (or of the canvas).
    QPointF sceneOfPercent(const QVariant &point) const;
    QVariantMap percentOfScene(const QPointF &scenePos) const;

private:
    QPointer<Project::Effects::Effect> m_effect;
    QPointer<Project::Layer> m_layer;
    Scene *m_scene = nullptr;
};

} // namespace Hud
