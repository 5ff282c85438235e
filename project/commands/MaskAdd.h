#pragma once

#include "project/Maskable.h"
#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QPointer>

namespace Project {
namespace Commands {

// Puts a mask into the mask list of a layer or an effect. Undo takes it out; it stays a child of
// its owner, so redo inserts the same object.
class MaskAdd : public Command
{
public:
    MaskAdd(Maskable *owner, MaskPtr mask, int index);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskAdd); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    // Owners outlive the stack: the project clears it before it releases its layers.
    Maskable *m_owner;
    QPointer<Masks::Mask> m_mask;
    int m_index;
};

} // namespace Commands
} // namespace Project
