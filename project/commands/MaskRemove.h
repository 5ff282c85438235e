#pragma once

#include "project/Maskable.h"
#include "project/commands/Command.h"
#include "project/commands/PlacedObjects.h"
#include "project/masks/Mask.h"

#include <QList>
#include <QPair>
#include <QPointer>

namespace Project {
namespace Commands {

// Takes masks out of the mask list of a layer or an effect. They stay children of their owner, so
// undo puts the same objects back at their former positions.
class MaskRemove : public Command
{
public:
    MaskRemove(Maskable *owner, MaskPtr mask, int index);
    // Pairs of (index in the owner's mask list, mask).
    MaskRemove(Maskable *owner, const QList<QPair<int, MaskPtr>> &masks);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskRemove); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    Maskable *m_owner;
    // Ascending by index, so re-inserting them one after the other restores the order.
    PlacedObjects<Masks::Mask> m_records;
};

} // namespace Commands
} // namespace Project
