#include "project/commands/MaskRemove.h"

#include <algorithm>

namespace Project {
namespace Commands {

MaskRemove::MaskRemove(Maskable *owner, MaskPtr mask, int index)
    : MaskRemove(owner, QList<QPair<int, MaskPtr>>{qMakePair(index, mask)})
{
}

MaskRemove::MaskRemove(Maskable *owner, const QList<QPair<int, MaskPtr>> &masks)
    : Command(true)
    , m_owner(owner)
{
    QList<QPair<int, MaskPtr>> records;
    QList<MaskPtr> seen;
    for (const auto &pair : masks) {
        if (!pair.second || seen.contains(pair.second))
            continue;
        seen.append(pair.second);
        records.append(pair);
    }
    // Inserting a higher index before a lower one would place it past the masks still missing
    // below it: the lower indexes go back first, whatever order the caller listed them in.
    std::stable_sort(records.begin(), records.end(),
                     [](const QPair<int, MaskPtr> &a, const QPair<int, MaskPtr> &b) { return a.first < b.first; });
    for (const auto &record : qAsConst(records))
        m_records.append(qMakePair(record.first, QPointer<Masks::Mask>(record.second)));

    if (records.size() == 1)
        setText(QStringLiteral("Remove %1 from %2").arg(records.first().second->name(), owner->displayName()));
    else
        setText(QStringLiteral("Remove %1 masks from %2").arg(records.size()).arg(owner->displayName()));
}

void MaskRemove::undo()
{
    QList<QPair<int, MaskPtr>> pairs;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            pairs.append(qMakePair(record.first, record.second.data()));
    }
    m_owner->addMasks(pairs);
}

void MaskRemove::redo()
{
    QList<MaskPtr> masks;
    for (const auto &record : qAsConst(m_records)) {
        if (record.second)
            masks.append(record.second.data());
    }
    m_owner->removeMasks(masks);
}

} // namespace Commands
} // namespace Project
