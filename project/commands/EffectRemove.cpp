#include "project/commands/EffectRemove.h"

#include <algorithm>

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
    QList<QPair<int, EffectPtr>> records;
    QList<EffectPtr> seen;
    for (const auto &pair : effects) {
        if (!pair.second || seen.contains(pair.second))
            continue;
        seen.append(pair.second);
        records.append(pair);
    }
    // Inserting a higher index before a lower one would place it past the effects still missing
    // below it: the lower indexes go back first, whatever order the caller listed them in.
    std::stable_sort(records.begin(), records.end(),
                     [](const QPair<int, EffectPtr> &a, const QPair<int, EffectPtr> &b) { return a.first < b.first; });
    for (const auto &record : qAsConst(records))
        m_records.append(qMakePair(record.first, QPointer<Effects::Effect>(record.second)));

    if (records.size() == 1)
        setText(QStringLiteral("Remove effect: %1 from %2").arg(records.first().second->displayName(), layer->displayName()));
    else
        setText(QStringLiteral("Remove effects: %1 from %2").arg(records.size()).arg(layer->displayName()));
}

void EffectRemove::undo()
{
    if (!m_layer)
        return;
    QList<QPair<int, EffectPtr>> pairs;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            pairs.append(qMakePair(record.first, record.second.data()));
    }
    m_layer->addEffects(pairs);
}

void EffectRemove::redo()
{
    if (!m_layer)
        return;
    QList<EffectPtr> effects;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            effects.append(record.second.data());
    }
    m_layer->removeEffects(effects);
}

} // namespace Commands
} // namespace Project
