/*
 * Adds one effect to a layer at a fixed index and takes the same object out again on undo. Both
 * directions do nothing once the layer or the effect is destroyed.
 */
#include "project/commands/EffectAdd.h"

namespace Project {
namespace Commands {

EffectAdd::EffectAdd(Layer *layer, EffectPtr effect, int index)
    : Command(true)
    , m_layer(layer)
    , m_effect(effect)
    , m_index(index)
{
    setText(QStringLiteral("Add effect: %1 to %2").arg(effect->displayName(), layer->displayName()));
}

void EffectAdd::revert()
{
    if (m_layer && m_effect)
        m_layer->removeEffect(m_effect);
}

void EffectAdd::apply()
{
    if (m_layer && m_effect)
        m_layer->addEffect(m_effect, m_index);
}

} // namespace Commands
} // namespace Project
