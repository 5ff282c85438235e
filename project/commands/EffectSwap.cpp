/*
 * Reorders a layer's effects by storing the full list before and after; undo and redo hand one of
 * them to the same helper.
 */
#include "project/commands/EffectSwap.h"

namespace Project {
namespace Commands {

EffectSwap::EffectSwap(Layer *layer, const QList<EffectPtr> &newOrder)
    : Command(true)
    , m_layer(layer)
{
    // Has to be read here, before the first apply changes the layer's order.
    for (EffectPtr effect : layer->effects())
        m_oldOrder.append(effect);
    for (EffectPtr effect : newOrder)
        m_newOrder.append(effect);
    setText(QStringLiteral("Reorder effects on %1").arg(layer->displayName()));
}

void EffectSwap::revert()
{
    apply(m_oldOrder);
}

void EffectSwap::apply()
{
    apply(m_newOrder);
}

void EffectSwap::apply(const QList<QPointer<Effects::Effect>> &order)
{
    if (!m_layer)
        return;
    QList<EffectPtr> effects;
    // An effect destroyed since then is a null pointer and is skipped: a stored A, B, C without B
    // is handed on as A, C.
    for (const auto &effect : order) {
        if (effect)
            effects.append(effect.data());
    }
    m_layer->reorderEffects(effects);
}

} // namespace Commands
} // namespace Project
