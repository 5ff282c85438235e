#pragma once

#include "project/AssetItem.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace Project {
class Project;
}

// Reads the pictures of an import before anything of them goes into the document: each file's header,
// as the asset manager reads it, and then its whole picture, decoded off the window's thread, so that a
// file that fails at either is refused alike (the caller names the file and the reason), nothing of it is
// kept in the project and the memory of its decode is given back. The caller waits for the reads in an
// event loop of the import's own: the window goes on drawing and answering, while the user's input waits
// until the reads are done. The decoded pixels of the pictures the canvas is to show wait for its first
// render, so nothing is decoded twice.
class PictureImport
{
public:
    struct Refusal
    {
        QString file;
        QString reason;
    };

    explicit PictureImport(Project::Project *project);

    // Reads the files in order; `shown` tells, by a file's place among them, whether the canvas shows its
    // picture once it is imported. The assets of the files read whole, in order; each refused file is in
    // refusals(). None when the project went, or the program began to end, while the files were read: the
    // caller then adds nothing.
    QList<Project::AssetItemPtr> read(const QStringList &files, const std::function<bool(int place)> &shown);
    QList<Refusal> refusals() const { return m_refusals; }

private:
    // Decodes the pictures whole on a thread of their own while the window's thread waits in an event loop;
    // the reason each could not be decoded, empty for those that were. False when the wait was ended from
    // outside: the program is ending.
    bool decodeWhole(const QList<Project::AssetItemPtr> &assets, const QList<bool> &keep, QStringList *reasons);

    QPointer<Project::Project> m_project;
    QList<Refusal> m_refusals;
};
