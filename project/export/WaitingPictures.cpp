/*
 * Keeps, for each picture, the ordered places of the waiting jobs that show it. A run begins with
 * start, which rebuilds the table; leave then trims it job by job and reports only the pictures it
 * was given, and Changes::add folds successive reports into one.
 */
#include "project/export/WaitingPictures.h"

namespace Project {
namespace Export {

void WaitingPictures::Changes::add(const Changes &later)
{
    for (auto it = later.places.constBegin(); it != later.places.constEnd(); ++it) {
        // A picture is moved between the two containers, so after merging it never sits in both.
        places.insert(it.key(), it.value());
        gone.remove(it.key());
    }
    for (const QUuid &picture : later.gone) {
        places.remove(picture);
        gone.insert(picture);
    }
}

WaitingPictures::Changes WaitingPictures::start(const QList<QSet<QUuid>> &jobs)
{
    m_places.clear();
    Changes first;
    for (int place = 0; place < jobs.size(); ++place) {
        for (const QUuid &picture : jobs.at(place)) {
            m_places[picture].append(place);
            if (!first.places.contains(picture))
                first.places.insert(picture, place);
        }
    }
    return first;
}

WaitingPictures::Changes WaitingPictures::leave(int place, const QSet<QUuid> &pictures)
{
    Changes next;
    for (const QUuid &picture : pictures) {
        const auto found = m_places.find(picture);
        if (found == m_places.end())
            continue;
        QList<int> &places = found.value();
        // With places 0, 2 and 5, leaving place 2 drops 0 and 2 and reports 5.
        while (!places.isEmpty() && places.first() <= place)
            places.removeFirst();
        if (places.isEmpty()) {
            m_places.erase(found);
            next.gone.insert(picture);
        } else {
            next.places.insert(picture, places.first());
        }
    }
    return next;
}

} // namespace Export
} // namespace Project
