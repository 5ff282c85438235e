#pragma once

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace Project {

class Project;

// The project file: a ZIP archive holding the document as "data.json" and a preview as "thumb.png".
// Saving writes a complete archive beside the target and renames it over the old file only once
// every write has been checked, so a failed save leaves the previous file as it was.
class ProjectFile
{
public:
    // Canvas sides beyond this are refused when reading: no render or export path handles them.
    static constexpr int maximumCanvasSide = 65535;

    static bool save(Project &project, const QString &path, const QVariantMap &viewer);
    static bool open(Project &project, const QString &path, QVariantMap &viewer);
    // The document object; lastSavePath is the path written as "lastSavePath".
    static QJsonObject toJson(const Project &project, const QString &lastSavePath);

    // These two touch no project and may run off the GUI thread.
    static bool isCompatibleFile(const QString &path);
    static QImage readThumbnail(const QString &path);

    // The folder beside the project file that receives pasted images, created on demand. A project
    // never saved gets a folder of its own under the data location instead; the first save moves
    // its files beside the new project file and points their assets there.
    static QDir filesFolder(Project &project);
    // A path in folder for an image pasted at the given time that names no existing file.
    static QString pastedImagePath(const QDir &folder, const QDateTime &time);

private:
    static QString filesFolderBeside(const QString &projectPath);
    static void moveScratchFiles(Project &project);
};

} // namespace Project
