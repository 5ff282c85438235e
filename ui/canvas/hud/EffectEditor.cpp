#include "ui/canvas/hud/EffectEditor.h"

namespace Hud {

EffectEditor::EffectEditor(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_effect(effect)
    , m_layer(layer)
    , m_scene(scene)
{
}

EffectEditor::~EffectEditor() = default;

} // namespace Hud
