/*
 * Removes one or more masks from their owner and reinserts them on undo. The records hold each
 * mask with its place; apply() needs only the masks, revert() needs both.
 */
#include "project/commands/MaskRemove.h"

namespace Project {
namespace Commands {

// A single mask is handled as a list of one pair.
MaskRemove::MaskRemove(Maskable *owner, MaskPtr mask, int index)
    : MaskRemove(owner, QList<QPair<int, MaskPtr>>{qMakePair(index, mask)})
{
}

MaskRemove::MaskRemove(Maskable *owner, const QList<QPair<int, MaskPtr>> &masks)
    : Command(true)
    , m_owner(owner)
{
    m_records = PlacedObjects<Masks::Mask>::forReinsertion(masks);

    if (m_records.size() == 1)
        setText(QStringLiteral("Remove %1 from %2").arg(m_records.objects().first()->name(), owner->displayName()));
    else
        setText(QStringLiteral("Remove %1 masks from %2").arg(m_records.size()).arg(owner->displayName()));
}

void MaskRemove::revert()
{
    m_owner->addMasks(m_records.placements());
}

void MaskRemove::apply()
{
    m_owner->removeMasks(m_records.objects());
}

} // namespace Commands
} // namespace Project
