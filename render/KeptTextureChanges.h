#pragma once

#include <QHash>
#include <QSet>
#include <QUuid>

// What changes, as an export render is asked for, in the layer pixels (texture ids) that the export
// renders not yet asked for will show, such as a running batch's later jobs: each with the place of
// the first of those renders in the order they will be asked for (lower sooner), and those none of them
// shows any more. The render thread keeps the first on the device as far as its budget goes and gives
// back the others.
struct KeptTextureChanges
{
    QHash<QUuid, int> places;
    QSet<QUuid> gone;

    bool isEmpty() const { return places.isEmpty() && gone.isEmpty(); }
};
