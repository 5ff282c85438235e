// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"
#include "project/TextLayer.h"

#include "project/ProjectFile.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "app/ProjectCache.h"
#include "app/Settings.h"
#include "app/Utilities.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/JsonField.h"
#include "project/Project.h"
#include "project/ProjectTemplate.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationPrint.h"
#include "project/export/Format.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QUuid>
#include <QtMath>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace Project {

namespace {

// These names are the archive's format: the readers below find the entries by them, so a changed
// name would leave existing project files without a document or without a preview.
const QString projectFileDataEntry = QStringLiteral("data.json");
const QString projectFileThumbnailEntry = QStringLiteral("thumb.png");

// Writes one deflated entry; false when any byte or the entry's close failed.
bool projectFileWriteEntry(QuaZip &zip, const QString &name, const QByteArray &bytes)
{
    // No password is set, and the 0 is a checksum that matters for raw entries alone. QuaZip works
    // out the real one while the bytes pass through.
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
        return false;
    // A short write counts as a failure, so the number of bytes taken is compared with the full
    // size. The result is kept while the entry is closed, because closing flushes the compressor
    // and can fail by itself.
    const bool written = entry.write(bytes) == bytes.size();
    entry.close();
    return written && entry.getZipError() == ZIP_OK;
}

// The archive's bytes must be on disk before the rename makes them the project file. Returns the
// system's reason when they are not, else nothing.
QString projectFileSync(const QString &path)
{
    // A read-only descriptor is enough here: fsync() flushes the file's data whichever descriptor
    // wrote it, and the writer has closed its own by now.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int synced = ::fsync(fd);
    // Taken before close(), which may overwrite errno with a result of its own.
    const int error = errno;
    ::close(fd);
    return synced == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

// Makes a rename durable: the new name lives in the folder, not in the file, so syncing the file
// alone could leave the old entry after a power loss. It is best effort and reports nothing, as
// the project file is already in place when this runs.
void projectFileSyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Why the file takes no more bytes, in the system's words; empty when it does. A write that a full
// disk cut short is no error to the file, and the archive writes nothing after its index: one byte
// more at the file's end makes the system tell.
QString projectFileRefusal(QFile &file)
{
    // The empty literal still holds its terminating zero, so this writes one real byte. It damages
    // the file as an archive, so it may be used only on one that has already failed and will be
    // thrown away.
    if (!file.seek(file.size()) || file.write("", 1) == 1)
        return QString();
    return file.errorString();
}

// A fresh archive beside the project file, named so that no earlier attempt is in its way.
QString projectFileTemporaryPath(const QString &absolutePath)
{
    // The name extends the full file name, so the archive lands in the same folder and a rename
    // stays within one file system. The ".temp" part must match the prefix that save() uses to
    // find leftovers.
    return absolutePath + QStringLiteral(".temp-") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Writes a new archive at path with the document and, when there is one, the thumbnail, every byte
// on disk. Returns why it could not, in the system's words where the system gave a reason; empty
// once written.
QString projectFileWriteArchive(const QString &path, const QByteArray &document, const QPixmap &thumbnail)
{
    // The file is opened here rather than by QuaZip, so that its own error text can be asked for
    // after a failed write. On failure a partial file may remain at path; removing it is the
    // caller's part.
    QFile file(path);
    // Unbuffered, a failed write reports at once, before the archive's close could forget it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    QuaZip zip(&file);
    // Closing the file clears its error: it stays open past the archive's close until the error of
    // the index's writes is read.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return QStringLiteral("The archive could not be started (zip error %1)").arg(zip.getZipError());
    // The document goes first, and once it has failed no thumbnail is tried. A null thumbnail is
    // no failure: the archive then holds the document alone.
    bool written = projectFileWriteEntry(zip, projectFileDataEntry, document);
    if (written && !thumbnail.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // An image that cannot be encoded as PNG also makes the archive incomplete, so the whole
        // write fails rather than leaving the thumbnail out in silence.
        written = thumbnail.toImage().save(&buffer, "PNG") && projectFileWriteEntry(zip, projectFileThumbnailEntry, png);
    }
    // Read before the archive is closed, since the writes of the index could replace the first
    // error, the one that explains the failure.
    QString reason = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    // Closing writes the archive's index, without which no reader finds the entries. Its result is
    // therefore part of whether the archive is complete.
    zip.close();
    const bool completed = written && zip.getZipError() == ZIP_OK;
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    // Some failures reach the archive but leave no error on the file, as when a write was cut
    // short. Only then is the file probed for a reason.
    if (reason.isEmpty() && !completed)
        reason = projectFileRefusal(file);
    file.close();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    // The last resort: the system gave no reason at any step, yet the archive is incomplete. The
    // zip error number is all there is to report, and without this line an empty reason would pass
    // for success.
    if (reason.isEmpty() && !completed)
        reason = QStringLiteral("The archive could not be completed (zip error %1)").arg(zip.getZipError());
    // Syncing comes after the close and only for a complete archive. A failed sync becomes the
    // reason, so the callers do not rename a file that may not have reached the disk.
    if (reason.isEmpty())
        reason = projectFileSync(path);
    if (!reason.isEmpty())
        LOG_WARNING("project") << QStringLiteral("Writing") << path << QStringLiteral("failed:") << reason;
    return reason;
}

// The text of the document entry, looked up without regard to case; error is set when it is missing
// or cannot be read.
QByteArray projectFileReadData(QuaZip &zip, QString *error)
{
    // The error string is touched only on failure. Callers pass an empty one and test it
    // afterwards, because an empty result alone could also come from an empty entry.
    if (!zip.setCurrentFile(projectFileDataEntry, QuaZip::csInsensitive)) {
        *error = QStringLiteral("Project file is missing data and cannot be opened.");
        return QByteArray();
    }
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Project file cannot be read.");
        return QByteArray();
    }
    // The inflated size the archive announces may lie, so the read itself is bounded too.
    const QByteArray bytes = entry.read(ProjectFile::maximumDocumentBytes + 1);
    // The read asks for one byte more than is allowed. A document of exactly the maximum size
    // comes back whole and passes, while a longer one comes back as maximum plus one and is
    // refused without inflating the rest.
    if (bytes.size() > ProjectFile::maximumDocumentBytes) {
        entry.close();
        *error = QStringLiteral("Project file cannot be read.");
        return QByteArray();
    }
    // The checksum is compared when an entry that was read to its end is closed, so the close has
    // to come before the error is looked at.
    entry.close();
    // A damaged archive shows here as a checksum or inflate error.
    if (entry.getZipError() != UNZ_OK) {
        *error = QStringLiteral("Project file cannot be read.");
        return QByteArray();
    }
    return bytes;
}

// The thumbnail is optional: a missing entry, one that does not open and bytes that are no PNG
// each give a null image. Callers take that as "no thumbnail" and never refuse the project for it.
QImage projectFileReadThumbnail(QuaZip &zip)
{
    if (!zip.setCurrentFile(projectFileThumbnailEntry))
        return QImage();
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = entry.readAll();
    entry.close();
    return QImage::fromData(bytes, "PNG");
}

// The first count of the document beyond its bound, described; empty when all are within.
QString projectFileExcessCount(const QJsonObject &json)
{
    // A missing key or a value that is no array counts as an empty array and is never over.
    // Exactly the bound is still allowed: with a bound of 10, ten entries pass and eleven do not.
    const auto over = [](const QJsonValue &array, int bound) { return array.toArray().size() > bound; };
    const QJsonArray layers = json.value(QStringLiteral("layers")).toArray();
    if (layers.size() > ProjectFile::maximumLayers)
        return QStringLiteral("%1 layers").arg(layers.size());
    // The nested lists are counted on the raw JSON, so a refusal comes before a single layer, mask
    // or effect object has been built. Masks appear in two places, on the layer and on each of its
    // effects, and both share one bound.
    for (const QJsonValue &value : layers) {
        const QJsonObject layer = value.toObject();
        if (over(layer.value(QStringLiteral("masks")), ProjectFile::maximumMasksPerOwner))
            return QStringLiteral("too many masks on a layer");
        if (over(layer.value(QStringLiteral("typeProperties")).toObject().value(QStringLiteral("items")), ProjectFile::maximumItemsPerLayer))
            return QStringLiteral("too many items in a layer");
        const QJsonArray effects = layer.value(QStringLiteral("effects")).toArray();
        if (effects.size() > ProjectFile::maximumEffectsPerLayer)
            return QStringLiteral("too many effects on a layer");
        for (const QJsonValue &effect : effects) {
            if (over(effect.toObject().value(QStringLiteral("masks")), ProjectFile::maximumMasksPerOwner))
                return QStringLiteral("too many masks on an effect");
        }
    }
    // Assets are stored as an object rather than an array, so its keys are counted here instead of
    // going through the helper above.
    if (json.value(QStringLiteral("assets")).toObject().size() > ProjectFile::maximumAssets)
        return QStringLiteral("too many assets");
    const QJsonObject batch = json.value(QStringLiteral("batch")).toObject();
    if (over(batch.value(QStringLiteral("items")), ProjectFile::maximumBatchItems))
        return QStringLiteral("too many export items");
    if (over(batch.value(QStringLiteral("outputs")), ProjectFile::maximumBatchOutputs))
        return QStringLiteral("too many outputs");
    return QString();
}

// Tells whether the canvas is an object with a numeric width, height and dpi inside their ranges.
// A missing key gives an undefined value, which is not a number, so an incomplete canvas is
// refused just like a string or a zero. The limits themselves are accepted.
bool projectFileCanvasValid(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject canvas = value.toObject();
    const QJsonValue width = canvas.value(QStringLiteral("width"));
    const QJsonValue height = canvas.value(QStringLiteral("height"));
    const QJsonValue dpi = canvas.value(QStringLiteral("dpi"));
    if (!width.isDouble() || !height.isDouble() || !dpi.isDouble())
        return false;
    const double w = width.toDouble();
    const double h = height.toDouble();
    return w >= 1.0 && w <= ProjectFile::maximumCanvasSide && h >= 1.0 && h <= ProjectFile::maximumCanvasSide
           && dpi.toDouble() >= 1.0 && dpi.toDouble() <= 1000000.0;
}

} // namespace

// Builds the whole document from the project's current state without changing it. The keys written
// here are the ones open() and its helpers read back, so a renamed key must change on both sides.
// The project's file path must already be the one being saved to, as asset paths depend on it.
QJsonObject ProjectFile::toJson(const Project &project, const QString &lastSavePath)
{
    QJsonObject json;
    json.insert(QStringLiteral("appVersion"), QCoreApplication::applicationVersion());
    json.insert(QStringLiteral("lastSavePath"), lastSavePath);
    json.insert(QStringLiteral("layerTool"), QJsonObject{{QStringLiteral("histogram"), project.m_layerToolHistogram}});

    QJsonObject canvas;
    // The template is stored by its key, not by its id, and readCanvas() turns the key back into
    // an id.
    canvas.insert(QStringLiteral("templateId"), ProjectTemplate::keyForId(project.m_templateId));
    canvas.insert(QStringLiteral("width"), project.m_width);
    canvas.insert(QStringLiteral("height"), project.m_height);
    canvas.insert(QStringLiteral("dpi"), project.m_dpi);
    canvas.insert(QStringLiteral("background"),
                  QJsonObject{{QStringLiteral("r"), project.m_background.red()},
                              {QStringLiteral("g"), project.m_background.green()},
                              {QStringLiteral("b"), project.m_background.blue()},
                              {QStringLiteral("a"), project.m_background.alpha()}});
    // Both enums are stored as plain numbers, so renumbering their values would change what
    // existing files mean. On reading, a number that names no enumerator is refused.
    canvas.insert(QStringLiteral("workspaceProfile"), int(project.m_workspaceProfile));
    canvas.insert(QStringLiteral("renderingIntent"), int(project.m_renderingIntent));
    json.insert(QStringLiteral("canvas"), canvas);

    // The file lists the layers from the bottom of the stack up.
    QJsonArray layers;
    // Collected while the layers are walked, so that the asset manager is told which assets the
    // image layers refer to. Two layers using the same asset may put its id here twice.
    QList<AssetId> assetIds;
    for (auto it = project.m_layers.crbegin(); it != project.m_layers.crend(); ++it) {
        layers.append((*it)->toJson());
        if (const auto *image = qobject_cast<const ImageLayer *>(*it))
            assetIds.append(image->assetIds());
    }
    json.insert(QStringLiteral("layers"), layers);
    json.insert(QStringLiteral("assets"), project.m_assetManager->toJson(assetIds));
    // A project without an export format or print settings gets no such key, instead of an empty
    // object. readExportFormat() relies on this to leave the current format alone.
    if (project.m_exportFormat)
        json.insert(QStringLiteral("exportFormat"), project.m_exportFormat->toJson());
    if (project.m_printSettings)
        json.insert(QStringLiteral("printSettings"), project.m_printSettings->toJson());

    QJsonArray items;
    for (const Export::BatchItem *item : project.m_batchItems)
        items.append(item->toJson());
    QJsonArray outputs;
    for (const Export::BatchOutput *output : project.m_batchOutputs)
        outputs.append(output->toJson());
    // A layer that has left the list is no longer a source of metadata.
    const bool copyMetaListed = project.m_copyMetaFrom && project.m_layers.contains(project.m_copyMetaFrom.data());
    json.insert(QStringLiteral("batch"),
                QJsonObject{{QStringLiteral("items"), items},
                            {QStringLiteral("outputs"), outputs},
                            {QStringLiteral("copyMetaFrom"),
                             copyMetaListed ? project.m_copyMetaFrom->id().toString() : QString()}});
    // These come from the application's settings rather than from the project; open() hands them
    // back through importOverrides().
    json.insert(QStringLiteral("settings"), App::Settings::instance().exportOverrides());
    return json;
}

// Writes the project to a temporary archive beside the target and renames it into place, so a
// failure at any step leaves the previous file as it was. Except for an empty path, which just
// returns false, a failure puts the old paths back and emits projectNotWritable. The viewer map is
// stored as it comes, and left out when empty.
bool ProjectFile::save(Project &project, const QString &path, const QVariantMap &viewer)
{
    LOG_INFO("project") << QStringLiteral("Saving project to ") << path;
    if (path.isEmpty())
        return false;

    const QFileInfo target(path);
    const QString absolutePath = target.absoluteFilePath();
    const QString temp = projectFileTemporaryPath(absolutePath);

    // Asset paths are written relative to the project's folder, so the document is built as if the
    // save had succeeded; the old values come back if it does not.
    const QString oldFilePath = project.m_filePath;
    // The last save path keeps the spelling the caller gave, while the file path is made absolute.
    // With "a/b.x" chosen, the first stays "a/b.x" and the second starts at the root folder.
    const QString oldLastSavePath = project.m_lastSavePath;
    project.m_filePath = absolutePath;
    project.m_lastSavePath = path;
    // The user is told of the file they chose, whichever file the system refused.
    const auto fail = [&](const QString &reason, bool removeTemp) {
        // Both paths go back before the signal is sent, so a slot that looks at the project sees
        // where it really is stored.
        project.m_filePath = oldFilePath;
        project.m_lastSavePath = oldLastSavePath;
        if (removeTemp)
            QFile::remove(temp);
        emit project.projectNotWritable(path, reason);
        return false;
    };

    // This has to follow the change of the file path, which decides the target folder, and come
    // before toJson(), so that the document names the images at their new place.
    moveScratchFiles(project);

    QJsonObject document = toJson(project, path);
    if (!viewer.isEmpty())
        document.insert(QStringLiteral("viewer"), QJsonObject::fromVariantMap(viewer));
    // The temporary file is removed when this fails: an archive that could not be finished or
    // synced is of no use to the user.
    const QString reason =
        projectFileWriteArchive(temp, QJsonDocument(document).toJson(QJsonDocument::Indented), project.m_thumbnail);
    if (!reason.isEmpty())
        return fail(reason, true);

    // rename() replaces the old file in one step: there is never a moment without a project file.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(absolutePath).constData()) != 0) {
        // Kept at once, as the logging below may itself change errno, and the value is needed
        // twice.
        const int error = errno;
        // The complete new content stays in the temporary file, where the user can still find it.
        LOG_WARNING("project") << QStringLiteral("Cannot replace") << absolutePath << QString::fromLocal8Bit(std::strerror(error))
                               << QStringLiteral("the saved project is kept as") << temp;
        return fail(QString::fromLocal8Bit(std::strerror(error)), false);
    }
    // Only after this is the rename itself on disk; the archive's content was synced before it.
    projectFileSyncFolder(target.absolutePath());

    project.m_name = target.completeBaseName();
    // Leftovers of earlier interrupted saves; the rename has just consumed this save's own file.
    const QString stalePrefix = target.fileName() + QStringLiteral(".temp");
    // Hidden files are listed too, because a project whose name begins with a dot has temporary
    // files that begin with one as well.
    const QDir folder = target.absoluteDir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        // For "a.x" this removes "a.x.temp-123" but not "a.x" or "b.x.temp-123". It also takes a
        // complete copy that was kept after a failed rename, which is no longer needed once a
        // later save has succeeded.
        if (entry.startsWith(stalePrefix, Qt::CaseSensitive))
            QFile::remove(folder.absoluteFilePath(entry));
    }

    // The project counts as unmodified only from here, when the new file is in place. The early
    // returns above leave the flag as it was, so unsaved work stays marked.
    project.m_modified = false;
    if (App::ProjectCache *cache = App::ProjectCache::shared())
        cache->upsert(project.m_filePath, project.m_name, project.m_thumbnail);
    return true;
}

// Replaces the thumbnail of a project on disk without loading the project. The document's bytes
// are copied over as they are, neither parsed nor rebuilt, and a new archive takes the old one's
// place by rename. Returns an empty string on success, else the reason. With a null thumbnail the
// new archive has no preview entry.
QString ProjectFile::writeThumbnail(const QString &path, const QPixmap &thumbnail)
{
    LOG_INFO("project") << QStringLiteral("Writing the thumbnail into") << path;
    QByteArray document;
    QString error;
    {
        // The block ends the reader's life before the file is replaced, so the old archive is
        // closed by the time of the rename.
        QuaZip saved(path);
        if (!QFileInfo::exists(path))
            error = QStringLiteral("File does not exist.");
        else if (saved.open(QuaZip::mdUnzip))
            document = projectFileReadData(saved, &error);
        else
            error = QStringLiteral("Project file cannot be read.");
    }
    if (!error.isEmpty()) {
        LOG_WARNING("project") << QStringLiteral("No thumbnail written:") << path << error;
        return error;
    }

    const QString temp = projectFileTemporaryPath(path);
    error = projectFileWriteArchive(temp, document, thumbnail);
    if (!error.isEmpty()) {
        // The existing project file has not been touched yet, so dropping the temporary one undoes
        // the attempt.
        QFile::remove(temp);
        return error;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        LOG_WARNING("project") << QStringLiteral("Cannot replace") << path << error;
        // Unlike in save(), nothing is lost by removing the file: its document is a copy of the
        // one still in the project file.
        QFile::remove(temp);
        return error;
    }
    projectFileSyncFolder(QFileInfo(path).absolutePath());
    if (App::ProjectCache *cache = App::ProjectCache::shared())
        cache->thumbnailWritten(path, QFileInfo(path).completeBaseName(), thumbnail);
    return QString();
}

// Loads in two stages: readDocument() may refuse the file, and after it nothing here makes the
// load fail. Damaged details are replaced, skipped or reported instead. The steps are ordered by
// need: paths before assets, assets before layers, layers before the batch, and the signals last.
bool ProjectFile::open(Project &project, const QString &path, QVariantMap &viewer)
{
    QJsonObject json;
    if (!readDocument(project, path, json))
        return false;

    if (json.contains(QStringLiteral("settings")))
        App::Settings::instance().importOverrides(json.value(QStringLiteral("settings")).toObject());
    const QFileInfo info(path);
    project.m_name = info.completeBaseName();
    // Set before the assets are read, because their paths are stored relative to the folder of
    // this file.
    project.m_filePath = info.absoluteFilePath();
    project.m_lastSavePath = json.value(QStringLiteral("lastSavePath")).toString();
    const QJsonObject layerTool = json.value(QStringLiteral("layerTool")).toObject();
    // A file without the key keeps the project's present setting instead of turning it off.
    if (layerTool.contains(QStringLiteral("histogram")))
        project.m_layerToolHistogram = layerTool.value(QStringLiteral("histogram")).toBool();

    readCanvas(project, json.value(QStringLiteral("canvas")).toObject());
    const QJsonObject viewerJson = json.value(QStringLiteral("viewer")).toObject();
    // The caller gets the viewer values as they stand in the file, while readViewer() applies
    // limited ones to the project.
    viewer = viewerJson.toVariantMap();
    readViewer(project, viewerJson);
    // Layers look up their images through the asset manager they are given, so it must be filled
    // before readLayers() runs.
    project.m_assetManager->fromJson(json.value(QStringLiteral("assets")).toObject());
    const LayerReport report = readLayers(project, json.value(QStringLiteral("layers")).toArray());
    readExportFormat(project, json);
    if (project.m_printSettings)
        project.m_printSettings->fromJson(json.value(QStringLiteral("printSettings")).toObject());
    // The batch may name a layer as its source of metadata, which can be found only once the
    // layers have been added.
    readBatch(project, json.value(QStringLiteral("batch")).toObject());
    announceLoaded(project, report);
    return true;
}

// The archive's document, checked whole before any of it reaches the project: readable, of this
// or an older version, with a canvas and within the bounds. Refusals are announced here.
bool ProjectFile::readDocument(Project &project, const QString &path, QJsonObject &json)
{
    // An empty path is turned down without a signal, unlike the other refusals, since there is no
    // file to name in a message.
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        emit project.projectNotReadable(path, QStringLiteral("File does not exist."));
        return false;
    }
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        emit project.projectNotReadable(path, QStringLiteral("Project file appears to be corrupt."));
        return false;
    }
    LOG_INFO("project") << QStringLiteral("Loading project") << path << QStringLiteral("(files:")
                        << zip.getFileNameList() << QStringLiteral(")");

    QString error;
    const QByteArray data = projectFileReadData(zip, &error);
    if (!error.isEmpty()) {
        emit project.projectNotReadable(path, error);
        return false;
    }
    // Text that is no JSON object gives an empty object here. It has no canvas, so the canvas
    // check below refuses it.
    json = QJsonDocument::fromJson(data).object();

    if (App::ProjectCache *cache = App::ProjectCache::shared())
        cache->setOpened(App::ProjectCache::keyForPath(QFileInfo(path).absoluteFilePath()), QDateTime::currentDateTime());

    const QString version = json.value(QStringLiteral("appVersion")).toString();
    const QString current = QCoreApplication::applicationVersion();
    // A newer program may have stored things this one would misread, so such a file is refused
    // outright, before its other contents are judged.
    if (App::isNewerVersion(version, current, true)) {
        emit project.projectNotReadable(path, QStringLiteral("Project was created in a newer version of the program."));
        return false;
    }
    // A canvas of no size would divide by zero in the view and reach the renderer empty.
    if (!projectFileCanvasValid(json.value(QStringLiteral("canvas")))) {
        LOG_WARNING("project") << QStringLiteral("Refusing") << path << QStringLiteral("without a valid canvas");
        emit project.projectNotReadable(path, QStringLiteral("Project file cannot be read."));
        return false;
    }
    const QString excess = projectFileExcessCount(json);
    if (!excess.isEmpty()) {
        LOG_WARNING("project") << QStringLiteral("Refusing") << path << QStringLiteral("with") << excess;
        emit project.projectNotReadable(path, QStringLiteral("Project file cannot be read."));
        return false;
    }
    // An older or unknown version only warns, and loading goes on. The warning waits until the
    // checks have passed, so a refused file does not cause two messages.
    if (version.isEmpty() || App::isOlderVersion(version, current, true))
        emit project.projectVersionWarning(path, version);

    // Read from the archive that is still open. When there is no usable image, the project's
    // thumbnail stays as it was.
    const QImage thumbnail = projectFileReadThumbnail(zip);
    if (!thumbnail.isNull())
        project.m_thumbnail = QPixmap::fromImage(thumbnail);
    return true;
}

// Takes over the canvas that readDocument() has already checked. The enum settings are checked
// here instead, and a bad one does not stop the load: the project keeps its present value.
void ProjectFile::readCanvas(Project &project, const QJsonObject &canvas)
{
    project.m_templateId = ProjectTemplate::idForKey(canvas.value(QStringLiteral("templateId")).toString());
    project.m_width = canvas.value(QStringLiteral("width")).toInt();
    project.m_height = canvas.value(QStringLiteral("height")).toInt();
    project.m_dpi = canvas.value(QStringLiteral("dpi")).toInt();
    const QJsonObject background = canvas.value(QStringLiteral("background")).toObject();
    project.m_background.setRed(JsonField::integer(background, QStringLiteral("r"), 0, 0, 255));
    project.m_background.setGreen(JsonField::integer(background, QStringLiteral("g"), 0, 0, 255));
    project.m_background.setBlue(JsonField::integer(background, QStringLiteral("b"), 0, 0, 255));
    project.m_background.setAlpha(JsonField::integer(background, QStringLiteral("a"), 0, 0, 255));
    const QJsonValue profile = canvas.value(QStringLiteral("workspaceProfile"));
    // valueToKey() returns null for a number that belongs to no enumerator, so the cast below
    // never produces an unknown profile. A missing key passes in silence; other unusable values
    // are logged.
    if (profile.isDouble() && QMetaEnum::fromType<ColorManagement::ColorProfile>().valueToKey(profile.toInt()))
        project.m_workspaceProfile = ColorManagement::ColorProfile(profile.toInt());
    else if (!profile.isUndefined())
        JsonField::warnRefused(QStringLiteral("workspaceProfile"), profile);
    const QJsonValue intent = canvas.value(QStringLiteral("renderingIntent"));
    if (intent.isDouble() && QMetaEnum::fromType<ColorManagement::RenderingIntent>().valueToKey(intent.toInt()))
        project.m_renderingIntent = ColorManagement::RenderingIntent(intent.toInt());
    else if (!intent.isUndefined())
        JsonField::warnRefused(QStringLiteral("renderingIntent"), intent);

    // The default output was sized for the constructor's canvas.
    const QSignalBlocker blocker(&project);
    // Has to come after width and height are set, as the outputs take their size from them.
    for (Export::BatchOutput *output : qAsConst(project.m_batchOutputs))
        output->canvasSizeChanged(project.m_width, project.m_height);
}

// Restores zoom and pan. A missing value falls back to a zoom of 1, to fitting the canvas and to a
// pan of zero, so an empty viewer object is valid input.
void ProjectFile::readViewer(Project &project, const QJsonObject &viewer)
{
    // Through the setters, so a damaged file cannot set a zoom or pan the view cannot show;
    // nothing is announced before the project is loaded.
    const QSignalBlocker blocker(&project);
    const double fixedZoom = viewer.value(QStringLiteral("zoomLevelFixed")).toDouble(1.0);
    // The stored zoom is held within what the view can use: 100 becomes 32, while 0 and negative
    // numbers become 1 rather than a tiny zoom.
    project.setZoomLevelFixed(fixedZoom > 0.0 ? float(qMin(fixedZoom, 32.0)) : 1.0f, false);
    // Files written before the view kept its zoom fitted the canvas.
    project.m_zoomToFit = viewer.value(QStringLiteral("zoomToFit")).toBool(true);
    const QJsonObject pan = viewer.value(QStringLiteral("panOffset")).toObject();
    // Rounds down to whole units, also below zero: 12.7 becomes 12 and -0.5 becomes -1.
    const double panX = std::floor(pan.value(QStringLiteral("x")).toDouble());
    const double panY = std::floor(pan.value(QStringLiteral("y")).toDouble());
    if (std::isfinite(panX) && std::isfinite(panY))
        project.setPanOffset(QVector2D(float(panX), float(panY)));
}

// Creates the layers in file order, from the bottom of the stack up, and adds them to the project.
// Problems are not announced here but gathered in the report, because the project's signals are
// blocked until the function returns; announceLoaded() sends them later.
ProjectFile::LayerReport ProjectFile::readLayers(Project &project, const QJsonArray &layers)
{
    LayerReport report;
    const QSignalBlocker blocker(&project);
    for (const QJsonValue &value : layers) {
        const QJsonObject object = value.toObject();
        LayerPtr layer = Layer::create(Layer::layerTypeFromName(object.value(QStringLiteral("type")).toString()), &project);
        // Stays empty for layers without text, and disconnecting an empty connection does nothing.
        // For text layers it must be cut before this function ends, as the slot holds a reference
        // to the local report.
        QMetaObject::Connection fontWatch;
        if (auto *text = qobject_cast<TextLayer *>(layer)) {
            const QString layerName = object.value(QStringLiteral("name")).toString();
            fontWatch = QObject::connect(text, &TextLayer::fontNotLoadable, text, [&report, layerName](const QString &font) {
                report.missingFonts.append(qMakePair(layerName, font));
            });
        }
        layer->fromJson(object, project.m_assetManager);
        // Later font warnings belong to the running program, not to this load.
        QObject::disconnect(fontWatch);

        if (const auto *multi = qobject_cast<MultiLayer *>(layer)) {
            // A layer whose items were all refused would have nothing to show. It is deleted
            // before it is added, so the project never refers to it, and the remaining layers
            // still load.
            if (multi->itemCount() == 0) {
                LOG_CRITICAL("project") << QStringLiteral("Loading layer") << layer->name() << QStringLiteral("failed, no valid items.");
                delete layer;
                continue;
            }
        }
        project.addLayer(layer, -1);
        if (const auto *image = qobject_cast<ImageLayer *>(layer)) {
            const QVector2D scale = image->scale();
            // An image that is hidden, fully transparent or scaled to nothing on either axis is
            // not drawn, so its asset is not counted as waiting to load.
            if (image->visible() && !qFuzzyIsNull(image->opacity()) && !qFuzzyIsNull(scale.x()) && !qFuzzyIsNull(scale.y())) {
                if (const AssetItem *asset = image->currentAsset()) {
                    // Two layers that show the same asset count once, since the size of this list
                    // is the number announced.
                    if (!report.assetsToLoad.contains(asset->id()))
                        report.assetsToLoad.append(asset->id());
                }
            }
        }
    }
    return report;
}

void ProjectFile::readExportFormat(Project &project, const QJsonObject &json)
{
    // Without the key the format the project already has stays in use.
    if (!json.contains(QStringLiteral("exportFormat")))
        return;
    Export::Format *format = Export::Format::createFromJson(json.value(QStringLiteral("exportFormat")).toObject());
    project.m_exportFormat = format;
    project.m_adopted.append(format);
}

// Replaces the project's export items and outputs, including the default ones, by those of the
// file. An empty or missing batch therefore leaves both lists empty.
void ProjectFile::readBatch(Project &project, const QJsonObject &batch)
{
    project.m_batchItems.clear();
    for (const QJsonValue &value : batch.value(QStringLiteral("items")).toArray()) {
        // The project is the item's QObject parent, so the item is deleted along with it at the
        // latest.
        auto *item = new Export::BatchItem(&project);
        item->fromJson(value.toObject(), &project);
        project.m_batchItems.append(item);
        // Connected after the item has been read, so that a name set from the file does not mark
        // the project as modified.
        QObject::connect(item, &Export::BatchItem::nameChanged, &project, &Project::markModified, Qt::UniqueConnection);
    }
    // Done while the list still holds the old outputs. Once it is cleared they could no longer be
    // reached, and they would go on following the project's changes.
    for (Export::BatchOutput *output : qAsConst(project.m_batchOutputs))
        project.disconnectBatchOutput(output);
    project.m_batchOutputs.clear();
    for (const QJsonValue &value : batch.value(QStringLiteral("outputs")).toArray()) {
        auto *output = new Export::BatchOutput();
        // Read outputs follow later canvas changes like those added in the program.
        project.connectBatchOutput(output);
        output->fromJson(value.toObject());
        project.m_batchOutputs.append(output);
    }
    const QString copyMetaFrom = batch.value(QStringLiteral("copyMetaFrom")).toString();
    if (!copyMetaFrom.isEmpty()) {
        // The stored id may belong to a layer that was dropped while loading, or to one that is no
        // image. In both cases the project keeps the source it had.
        LayerPtr layer = project.layerById(QUuid(copyMetaFrom));
        if (layer && layer->type() == Layer::Image)
            project.m_copyMetaFrom = layer;
    }
}

// Sends what was held back during the load, once the project is complete: first the missing assets
// and fonts, then the lists that changed, and at the very end projectLoaded, when a listener may
// rely on the rest.
void ProjectFile::announceLoaded(Project &project, const LayerReport &report)
{
    if (App::ProjectCache *cache = App::ProjectCache::shared())
        cache->upsert(project.m_filePath, project.m_name, project.m_thumbnail);

    const QList<AssetItemPtr> offlineBefore = project.m_assetManager->offlineAssets();
    if (!offlineBefore.isEmpty())
        emit project.assetsNotFound(offlineBefore);
    // Asked again on purpose: a slot connected directly to assetsNotFound runs within the emit and
    // may have relinked some assets by the time it returns.
    const QList<AssetItemPtr> offlineAfter = project.m_assetManager->offlineAssets();
    if (!report.missingFonts.isEmpty())
        emit project.fontsNotFound(report.missingFonts);
    QList<QUuid> assetsToLoad = report.assetsToLoad;
    // An asset that is still offline will not load, so it must not be part of the number announced
    // below.
    for (const AssetItemPtr &asset : offlineAfter)
        assetsToLoad.removeAll(asset->id());
    if (!assetsToLoad.isEmpty())
        AssetNotifications::emitBatchLoadQueued(assetsToLoad.size());

    emit project.layersChanged();
    emit project.layerSelectionChanged();
    emit project.batchItemsChanged();
    emit project.batchOutputsChanged();
    // Set after the other signals, so changes their slots made to the flag do not last. If three
    // assets were offline before the signal and one after it, the file no longer matches the
    // project and it counts as modified; equal counts leave it clean.
    project.m_modified = offlineBefore.size() != offlineAfter.size();
    emit project.projectLoaded();
}

// Answers without a project and without signals whether a file looks loadable: a readable archive,
// a JSON object and a version no newer than this program. The canvas and the counts are not looked
// at, so open() can still refuse a file that passes here.
bool ProjectFile::isCompatibleFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    QString error;
    const QByteArray data = projectFileReadData(zip, &error);
    zip.close();
    if (!error.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isNull() || document.isEmpty() || !document.isObject())
        return false;
    const QJsonObject json = document.object();
    // Stricter than open(), which takes a file without a version and merely warns.
    if (!json.contains(QStringLiteral("appVersion")))
        return false;
    return !App::isNewerVersion(json.value(QStringLiteral("appVersion")).toString(),
                                QCoreApplication::applicationVersion(), true);
}

// Reads just the preview, leaving the document alone. It returns a QImage, which unlike a QPixmap
// does not need the GUI thread, and gives a null image when there is no application object or it
// is shutting down.
QImage ProjectFile::readThumbnail(const QString &path)
{
    if (path.isEmpty() || !QCoreApplication::instance() || QCoreApplication::closingDown())
        return QImage();
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return QImage();
    const QImage image = projectFileReadThumbnail(zip);
    zip.close();
    return image;
}

// Names the folder for a project's own files without creating it. The name is cut at the first
// dot: "/p/trip.v2.x" gives "/p/trip.files".
QString ProjectFile::filesFolderBeside(const QString &projectPath)
{
    const QFileInfo info(projectPath);
    return info.absolutePath() + QDir::separator() + info.baseName() + QStringLiteral(".files");
}

// Returns the folder for files that belong to the project, creating it when needed. A saved
// project has it beside its file, an unsaved one in a scratch place until moveScratchFiles()
// brings the content over. The folder is returned even when it cannot be written to; the signal is
// then the caller's only hint.
QDir ProjectFile::filesFolder(Project &project)
{
    QString folderPath;
    if (project.m_filePath.isEmpty() || !QFileInfo::exists(project.m_filePath)) {
        // A project not yet saved has only a proposed file name, in a folder that is not its own.
        if (project.m_scratchFilesFolder.isEmpty())
            project.m_scratchFilesFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                + QStringLiteral("/unsaved/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".files");
        folderPath = project.m_scratchFilesFolder;
    } else {
        // A project counts as saved only while its file exists, so a path that was merely
        // proposed, or whose file has been deleted, takes the branch above.
        folderPath = filesFolderBeside(project.m_filePath);
    }
    QDir folder(folderPath);
    if (!folder.exists())
        QDir().mkpath(folderPath);
    if (!App::isWritableFolder(folder.absolutePath()))
        emit project.projectDirNotWritable(folder.absolutePath());
    return folder;
}

// Brings the images of a project not yet saved into the folder beside its file and points the
// assets to them. A file that cannot be moved does not stop the save: it stays in the scratch
// folder, its asset keeps the old path, and the next save tries again.
void ProjectFile::moveScratchFiles(Project &project)
{
    const QString scratch = project.m_scratchFilesFolder;
    if (scratch.isEmpty() || !QFileInfo::exists(scratch))
        return;
    // filesFolder() cannot be used here: during a first save the project file does not exist yet,
    // so it would return the scratch folder again.
    const QString target = filesFolderBeside(project.m_filePath);
    QDir().mkpath(target);
    const std::shared_ptr<AssetManager> assets = project.m_assetManager;
    const QFileInfoList files = QDir(scratch).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        QString destination = QDir(target).absoluteFilePath(file.fileName());
        // Counts up until the name is free, so a file already in the folder is not overwritten:
        // "a.png" becomes "a (2).png", then "a (3).png".
        for (int n = 2; QFileInfo::exists(destination); ++n)
            destination = QDir(target).absoluteFilePath(file.completeBaseName() + QStringLiteral(" (%1).").arg(n) + file.suffix());
        // Another file system cannot take a rename; a copy that fails leaves the file where it was.
        const bool moved = QFile::rename(file.absoluteFilePath(), destination)
            || (QFile::copy(file.absoluteFilePath(), destination) && QFile::remove(file.absoluteFilePath()));
        if (!moved) {
            LOG_WARNING("project") << QStringLiteral("Could not move the pasted image") << file.absoluteFilePath()
                                   << QStringLiteral("to") << destination;
            continue;
        }
        // Compared as absolute paths, so a different spelling of the same path still matches. The
        // loop does not stop at the first match, as several assets may use one file.
        for (const AssetItemPtr &asset : assets->assets())
            if (QFileInfo(asset->fileName()).absoluteFilePath() == file.absoluteFilePath())
                assets->relinkAsset(asset->id(), destination, false, false);
    }
    // Hidden files and subfolders are counted as well, although the loop above does not move them.
    // While something is left, both the folder and its remembered path stay, and nothing is
    // deleted.
    if (QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
        QDir(scratch).removeRecursively();
        project.m_scratchFilesFolder.clear();
    }
}

// Picks a free file name for an image pasted at the given time. The name has no colons, which some
// file systems refuse. A second paste within the same second gets " (2)" added, which works only
// if the first image has been written by then, as nothing but the files on disk is checked.
QString ProjectFile::pastedImagePath(const QDir &folder, const QDateTime &time)
{
    const QString base = QStringLiteral("Pasted image ") + time.toString(QStringLiteral("yyyy-MM-dd 'at' hh-mm-ss"));
    QString path = folder.absoluteFilePath(base + QStringLiteral(".png"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.absoluteFilePath(base + QStringLiteral(" (%1).png").arg(n));
    return path;
}

} // namespace Project
