#pragma once

#include <QList>
#include <QPair>
#include <QPointer>

#include <algorithm>

namespace Project {
namespace Commands {

// Objects a command puts into or takes out of a list, each with its index in that list. They are
// held by guarded pointers: one deleted since is passed over.
template <typename T>
class PlacedObjects
{
public:
    using Placement = QPair<int, T *>;

    static PlacedObjects asGiven(const QList<Placement> &placements)
    {
        PlacedObjects placed;
        for (const Placement &placement : placements)
            placed.m_records.append(qMakePair(placement.first, QPointer<T>(placement.second)));
        return placed;
    }

    // Each object once, at its first placement, with the lower indexes first: inserting a higher
    // index before a lower one would place it past the objects still missing below it, so only
    // this order puts every object back where it was, whatever order the caller listed them in.
    static PlacedObjects forReinsertion(const QList<Placement> &placements)
    {
        QList<Placement> distinct;
        QList<T *> seen;
        for (const Placement &placement : placements) {
            if (!placement.second || seen.contains(placement.second))
                continue;
            seen.append(placement.second);
            distinct.append(placement);
        }
        std::stable_sort(distinct.begin(), distinct.end(),
                         [](const Placement &a, const Placement &b) { return a.first < b.first; });
        return asGiven(distinct);
    }

    int size() const { return m_records.size(); }

    // The placements whose objects still exist.
    QList<Placement> placements() const
    {
        QList<Placement> placements;
        for (const auto &record : m_records) {
            if (record.second)
                placements.append(qMakePair(record.first, record.second.data()));
        }
        return placements;
    }

    QList<T *> objects() const
    {
        QList<T *> objects;
        for (const auto &record : m_records) {
            if (record.second)
                objects.append(record.second.data());
        }
        return objects;
    }

private:
    QList<QPair<int, QPointer<T>>> m_records;
};

} // namespace Commands
} // namespace Project
