/*
 * Inserts a mask into its owner's list at a fixed index and takes it out on undo; a mask destroyed
 * meanwhile makes both steps do nothing.
 */
#include "project/commands/MaskAdd.h"

namespace Project {
namespace Commands {

MaskAdd::MaskAdd(Maskable *owner, MaskPtr mask, int index)
    : Command(true)
    , m_owner(owner)
    , m_mask(mask)
    , m_index(index)
{
    setText(QStringLiteral("Add %1 to %2").arg(mask->name(), owner->displayName()));
}

void MaskAdd::revert()
{
    if (m_mask)
        m_owner->removeMask(m_mask);
}

void MaskAdd::apply()
{
    if (m_mask)
        m_owner->addMask(m_mask, m_index);
}

} // namespace Commands
} // namespace Project
