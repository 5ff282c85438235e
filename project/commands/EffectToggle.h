#pragma once

#include "project/commands/Command.h"
#include "project/effects/Effect.h"

#include <QPointer>
#include <QVariant>

namespace Project {
namespace Commands {

// Switches an effect on or off. The new state is fixed when the command is built, so a redo after
// an undo sets the same state again.
class EffectToggle : public Command
{
public:
    EffectToggle(EffectPtr effect, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::EffectToggle); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Effects::Effect> m_effect;
    QVariant m_oldState;
    QVariant m_newState;
};

} // namespace Commands
} // namespace Project
