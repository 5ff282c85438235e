/*
 * Removes one or more effects from a layer in one step and puts the same objects back on undo. The
 * single-effect constructor wraps its pair in a list, so both constructors end in the same record.
 */
#include "project/commands/EffectRemove.h"

namespace Project {
namespace Commands {

EffectRemove::EffectRemove(Layer *layer, EffectPtr effect, int index)
    : EffectRemove(layer, QList<QPair<int, EffectPtr>>{qMakePair(index, effect)})
{
}

EffectRemove::EffectRemove(Layer *layer, const QList<QPair<int, EffectPtr>> &effects)
    : Command(true)
    , m_layer(layer)
{
    // With A, B, C, D and the effects at 1 and 3 removed, A, C remain: B goes back in at 1 first,
    // which makes 3 a valid place for D again.
    m_records = PlacedObjects<Effects::Effect>::forReinsertion(effects);

    if (m_records.size() == 1)
        setText(QStringLiteral("Remove effect: %1 from %2").arg(m_records.objects().first()->displayName(), layer->displayName()));
    else
        setText(QStringLiteral("Remove effects: %1 from %2").arg(m_records.size()).arg(layer->displayName()));
}

void EffectRemove::revert()
{
    if (!m_layer)
        return;
    m_layer->addEffects(m_records.placements());
}

void EffectRemove::apply()
{
    if (!m_layer)
        return;
    m_layer->removeEffects(m_records.objects());
}

} // namespace Commands
} // namespace Project
