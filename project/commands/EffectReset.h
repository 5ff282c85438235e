#pragma once

#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// Sets every property of an effect to its default. Undo restores the values from before, the
// effect's mask display mode included, which the reset itself leaves alone.
class EffectReset : public Command
{
public:
    EffectReset(EffectPtr effect, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::EffectReset); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Effects::Effect> m_effect;
    QVariant m_oldValues;
    QVariant m_newValues;
};

} // namespace Commands
} // namespace Project
