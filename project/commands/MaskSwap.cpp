/*
 * Reorders an owner's masks and sets the one that comes last to Union. Both orders and that mask's
 * former mode are captured at construction. revert() takes the steps of apply() in reverse, order
 * first and then mode.
 */
#include "project/commands/MaskSwap.h"

namespace Project {
namespace Commands {

MaskSwap::MaskSwap(Maskable *owner, const QList<MaskPtr> &newOrder)
    : Command(true)
    , m_owner(owner)
{
    for (MaskPtr mask : owner->masks())
        m_oldOrder.append(mask);
    for (MaskPtr mask : newOrder)
        m_newOrder.append(mask);
    // An empty order or a null last entry leaves m_lastMask null, and no mode is touched.
    if (!newOrder.isEmpty() && newOrder.last()) {
        m_lastMask = newOrder.last();
        m_lastMaskOldMode = newOrder.last()->mode();
    }
    setText(QStringLiteral("Reorder masks on %1").arg(owner->displayName()));
}

void MaskSwap::revert()
{
    apply(m_oldOrder);
    if (m_lastMask)
        m_lastMask->setMode(m_lastMaskOldMode);
}

void MaskSwap::apply()
{
    if (m_lastMask)
        m_lastMask->setMode(Masks::Mask::Union);
    apply(m_newOrder);
}

void MaskSwap::apply(const QList<QPointer<Masks::Mask>> &order)
{
    QList<MaskPtr> masks;
    for (const auto &mask : order) {
        if (mask)
            masks.append(mask.data());
    }
    m_owner->reorderMasks(masks);
}

} // namespace Commands
} // namespace Project
