#pragma once

#include "project/Layer.h"
#include "project/commands/Command.h"
#include "project/commands/PlacedObjects.h"
#include "project/effects/Effect.h"

#include <QList>
#include <QPair>
#include <QPointer>

namespace Project {
namespace Commands {

// Takes effects out of a layer's stack. They stay children of the layer, so undo puts the same
// objects back at their former positions.
class EffectRemove : public Command
{
public:
    EffectRemove(Layer *layer, EffectPtr effect, int index);
    // Pairs of (index in the layer's effect list, effect).
    EffectRemove(Layer *layer, const QList<QPair<int, EffectPtr>> &effects);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::EffectRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Layer> m_layer;
    // Ascending by index, so re-inserting them one after the other restores the order.
    PlacedObjects<Effects::Effect> m_records;
};

} // namespace Commands
} // namespace Project
