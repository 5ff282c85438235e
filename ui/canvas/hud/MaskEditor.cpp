#include "ui/canvas/hud/MaskEditor.h"

namespace Hud {

MaskEditor::MaskEditor(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_mask(mask)
    , m_layer(layer)
    , m_scene(scene)
{
    // Hidden while its mask is switched off.
    if (mask)
        connect(mask, &Project::Masks::Mask::activeToggled, this, [this](bool isActive) { setVisible(isActive); });
}

MaskEditor::~MaskEditor() = default;

} // namespace Hud
