#pragma once

#include "project/Maskable.h"
#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QList>
#include <QPointer>

namespace Project {
namespace Commands {

// Puts the masks of a layer or an effect into a new order. The last mask of the new order is the
// one the others combine with, so it is switched to Union; undo gives it its mode back.
class MaskSwap : public Command
{
public:
    MaskSwap(Maskable *owner, const QList<MaskPtr> &newOrder);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskSwap); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    void apply(const QList<QPointer<Masks::Mask>> &order);

    Maskable *m_owner;
    QList<QPointer<Masks::Mask>> m_oldOrder;
    QList<QPointer<Masks::Mask>> m_newOrder;
    QPointer<Masks::Mask> m_lastMask;
    Masks::Mask::Mode m_lastMaskOldMode = Masks::Mask::Union;
};

} // namespace Commands
} // namespace Project
