#include "render/export/WaitingPictures.h"

namespace Project {
namespace Export {

QHash<QUuid, int> WaitingPictures::start(const QList<QSet<QUuid>> &jobs)
{
    m_places.clear();
    QHash<QUuid, int> first;
    for (int place = 0; place < jobs.size(); ++place) {
        for (const QUuid &picture : jobs.at(place)) {
            m_places[picture].append(place);
            if (!first.contains(picture))
                first.insert(picture, place);
        }
    }
    return first;
}

QHash<QUuid, int> WaitingPictures::leave(int place, const QSet<QUuid> &pictures)
{
    QHash<QUuid, int> next;
    for (const QUuid &picture : pictures) {
        const auto found = m_places.find(picture);
        if (found == m_places.end())
            continue;
        QList<int> &places = found.value();
        while (!places.isEmpty() && places.first() <= place)
            places.removeFirst();
        if (places.isEmpty()) {
            m_places.erase(found);
            next.insert(picture, -1);
        } else {
            next.insert(picture, places.first());
        }
    }
    return next;
}

} // namespace Export
} // namespace Project
