#include "ui/shell/PictureImport.h"

#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/StoppableDecode.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QEventLoop>
#include <QHash>
#include <QThreadPool>

#include <new>

namespace {

// What the import's own event loop ends with once the pictures are read; anything else ended it from
// outside, as the program's end does.
constexpr int pictureImportRead = 1;

} // namespace

PictureImport::PictureImport(Project::Project *project)
    : m_project(project)
{
}

QList<Project::AssetItemPtr> PictureImport::read(const QStringList &files, const std::function<bool(int place)> &shown)
{
    m_refusals.clear();
    const std::shared_ptr<Project::AssetManager> manager = m_project ? m_project->assetManager().lock() : nullptr;
    if (!manager)
        return {};
    QList<File> entries;
    for (int place = 0; place < files.size(); ++place) {
        File entry;
        entry.path = files.at(place);
        entry.shown = shown(place);
        entry.asset = manager->unchangedAsset(entry.path);
        const auto image = std::dynamic_pointer_cast<Project::AssetItemImage>(entry.asset);
        // A picture the project keeps that did not decode before is refused as the canvas shows it.
        if (image && image->isBroken())
            entry.reason = Project::AssetItemImage::unreadableMessage(entry.path);
        entries.append(entry);
    }
    const bool read = readWhole(manager, &entries);
    if (!read || !m_project) {
        for (const File &entry : qAsConst(entries)) {
            if (const auto image = std::dynamic_pointer_cast<Project::AssetItemImage>(entry.asset))
                image->releaseKeptPixels();
        }
        return {};
    }

    QList<Project::AssetItemPtr> assets;
    for (const File &entry : qAsConst(entries)) {
        if (!entry.reason.isEmpty()) {
            m_refusals.append({entry.path, entry.reason});
            continue;
        }
        // A new picture becomes the project's once it read whole: one refused leaves nothing behind.
        if (entry.made)
            manager->registerAsset(entry.asset);
        assets.append(entry.asset);
    }
    return assets;
}

bool PictureImport::readWhole(const std::shared_ptr<Project::AssetManager> &manager, QList<File> *entries)
{
    QEventLoop wait;
    QThreadPool reader;
    reader.setMaxThreadCount(1);
    reader.start([&] {
        readFiles(manager, entries);
        QMetaObject::invokeMethod(&wait, [&wait] { wait.exit(pictureImportRead); }, Qt::QueuedConnection);
    });
    const bool read = wait.exec(QEventLoop::ExcludeUserInputEvents) == pictureImportRead;
    // Ended from outside: the program is ending, and the read ends at its next read of a file.
    if (!read)
        Project::StoppableDecode::stopAll();
    reader.waitForDone();
    return read;
}

void PictureImport::readFiles(const std::shared_ptr<Project::AssetManager> &manager, QList<File> *entries)
{
    // The headers first, each file once however often it is among the files.
    QHash<QString, Project::AssetItemPtr> made;
    for (File &entry : *entries) {
        if (entry.asset || !entry.reason.isEmpty())
            continue;
        if (const Project::AssetItemPtr again = made.value(entry.path)) {
            entry.asset = again;
            continue;
        }
        try {
            entry.asset = manager->readAsset(entry.path);
            entry.made = true;
            made.insert(entry.path, entry.asset);
        } catch (const Project::AssetException &exception) {
            entry.reason = QString::fromUtf8(exception.what());
        }
    }
    // Then the pictures not decoded whole yet, each once; its pixels wait for the upload where the canvas
    // shows it.
    QList<std::shared_ptr<Project::AssetItemImage>> undecoded;
    QList<bool> keep;
    for (const File &entry : qAsConst(*entries)) {
        const auto image = std::dynamic_pointer_cast<Project::AssetItemImage>(entry.asset);
        if (!image || !entry.reason.isEmpty() || !image->isOnline() || image->decodedWhole())
            continue;
        const int at = undecoded.indexOf(image);
        if (at < 0) {
            undecoded.append(image);
            keep.append(entry.shown);
        } else {
            keep[at] = keep.at(at) || entry.shown;
        }
    }
    if (undecoded.size() > 1)
        Project::AssetNotifications::emitBatchLoadQueued(undecoded.size());
    for (int i = 0; i < undecoded.size(); ++i) {
        QString reason;
        try {
            undecoded.at(i)->provePixels(keep.at(i));
        } catch (const Project::AssetException &exception) {
            reason = QString::fromUtf8(exception.what());
        } catch (const std::bad_alloc &) {
            reason = QStringLiteral("Image %1 not readable: there is not enough memory for its pixels.")
                         .arg(undecoded.at(i)->fileName());
        }
        if (reason.isEmpty())
            continue;
        for (File &entry : *entries) {
            if (entry.asset == undecoded.at(i))
                entry.reason = reason;
        }
    }
}
