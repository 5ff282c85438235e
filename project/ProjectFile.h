#pragma once

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QPair>
#include <QString>
#include <QUuid>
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
    // Counts far beyond real use, which only a damaged or forged file reaches: such a file is
    // refused ("Project file cannot be read.") before any of it is built.
    static constexpr int maximumLayers = 10000;
    static constexpr int maximumMasksPerOwner = 10000;
    static constexpr int maximumEffectsPerLayer = 1000;
    static constexpr int maximumItemsPerLayer = 100000;
    static constexpr int maximumAssets = 100000;
    static constexpr int maximumBatchItems = 100000;
    static constexpr int maximumBatchOutputs = 1000;
    // The document entry's size once inflated.
    static constexpr qint64 maximumDocumentBytes = 512 * 1024 * 1024;

    static bool save(Project &project, const QString &path, const QVariantMap &viewer);
    // Puts the thumbnail into the project file at path in place of the preview there; the document
    // the file holds stays as it was saved. Like a save, it replaces the file only with a complete
    // archive. Returns why the file could not be read or written, logged; empty once written.
    static QString writeThumbnail(const QString &path, const QPixmap &thumbnail);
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

    // What reading the layers leaves to announce once the whole project is loaded.
    struct LayerReport
    {
        QList<QPair<QString, QString>> missingFonts;
        QList<QUuid> assetsToLoad;
    };

    // The parts of opening a file, in the order they run.
    static bool readDocument(Project &project, const QString &path, QJsonObject &json);
    static void readCanvas(Project &project, const QJsonObject &canvas);
    static void readViewer(Project &project, const QJsonObject &viewer);
    static LayerReport readLayers(Project &project, const QJsonArray &layers);
    static void readExportFormat(Project &project, const QJsonObject &json);
    static void readBatch(Project &project, const QJsonObject &batch);
    static void announceLoaded(Project &project, const LayerReport &report);
};

} // namespace Project
