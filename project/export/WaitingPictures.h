#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace Project {
namespace Export {

// The pictures (layer pixel ids) that the jobs of a run still waiting show, each with the place of
// the first waiting job that shows it. Jobs leave in the order of their places, so each leaving job
// touches only its own pictures, however long the run.
class WaitingPictures
{
public:
    // What changed for the pictures: the place of the first waiting job that shows each, and those no
    // waiting job shows any more.
    struct Changes
    {
        QHash<QUuid, int> places;
        QSet<QUuid> gone;

        bool isEmpty() const { return places.isEmpty() && gone.isEmpty(); }
        // The later changes over these: a picture's last word holds.
        void add(const Changes &later);
    };

    // The pictures of every job of a run, the job at place 0 first: every picture with its first place.
    Changes start(const QList<QSet<QUuid>> &jobs);
    // The job at the place leaves the queue (started, failed or dropped): each of its pictures with the
    // place of the next job that shows it, or gone when no job waiting shows it any more.
    Changes leave(int place, const QSet<QUuid> &pictures);
    void clear() { m_places.clear(); }

private:
    // By picture, the places of the waiting jobs that show it, in order.
    QHash<QUuid, QList<int>> m_places;
};

} // namespace Export
} // namespace Project
