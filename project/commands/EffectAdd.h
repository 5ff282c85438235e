#pragma once

#include "project/Layer.h"
#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QPointer>

namespace Project {
namespace Commands {

// Puts an effect into a layer's stack at an index. Undo takes it out; it stays a child of the
// layer, so redo inserts the same object with its values and masks.
class EffectAdd : public Command
{
public:
    EffectAdd(Layer *layer, EffectPtr effect, int index);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::EffectAdd); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Layer> m_layer;
    QPointer<Effects::Effect> m_effect;
    int m_index;
};

} // namespace Commands
} // namespace Project
