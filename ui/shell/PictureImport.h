#pragma once

#include "project/AssetItem.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Project {
class AssetManager;
class Project;
}

// Reads the pictures of an import before anything of them goes into the document: each file's header and
// then its whole picture, both off the window's thread, so that a file that fails at either is refused
// alike (the caller names the file and the reason), nothing of it is kept in the project, and the memory of
// its decode is given back. The caller waits for the reads in an event loop of the import's own: the window
// goes on drawing and answering, while the user's input waits until the reads are done. The decoded pixels
// of the pictures the canvas is to show wait for its first render, so nothing is decoded twice.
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
    // picture once it is imported. The assets of the files read whole, in order, registered with the
    // project's asset manager; each refused file is in refusals(). None when the project went, or the
    // program began to end, while the files were read: the caller then adds nothing.
    QList<Project::AssetItemPtr> read(const QStringList &files, const std::function<bool(int place)> &shown);
    QList<Refusal> refusals() const { return m_refusals; }

private:
    struct File
    {
        QString path;
        bool shown = false;
        // The project's asset of the file, or one read for this import (made).
        Project::AssetItemPtr asset;
        bool made = false;
        QString reason;
    };

    // Reads the files on a thread of their own while the window's thread waits in an event loop. False
    // when the wait was ended from outside: the program is ending.
    bool readWhole(const std::shared_ptr<Project::AssetManager> &manager, QList<File> *files);
    // On the reading thread: each header not read yet, then each picture not decoded whole yet; a file
    // that fails gets its reason.
    static void readFiles(const std::shared_ptr<Project::AssetManager> &manager, QList<File> *files);

    QPointer<Project::Project> m_project;
    QList<Refusal> m_refusals;
};
