#include "ui/shell/PictureImport.h"

#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/StoppableDecode.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QEventLoop>
#include <QThreadPool>

#include <new>

namespace {

// What the import's own event loop ends with once the pictures are decoded; anything else ended it from
// outside, as the program's end does.
constexpr int pictureImportDecoded = 1;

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
    const QList<Project::AssetItemPtr> known = manager->assets();
    QList<Project::AssetItemPtr> assets;
    QStringList reasons;
    // Each picture decoded once, however often it is among the files.
    QList<Project::AssetItemPtr> undecoded;
    QList<bool> keep;
    for (int place = 0; place < files.size(); ++place) {
        Project::AssetItemPtr asset;
        QString reason;
        try {
            asset = manager->assetForFile(files.at(place));
        } catch (const Project::AssetException &exception) {
            reason = QString::fromUtf8(exception.what());
        }
        const auto image = std::dynamic_pointer_cast<Project::AssetItemImage>(asset);
        if (image && image->isBroken()) {
            reason = Project::AssetItemImage::unreadableMessage(asset->fileName());
        } else if (image && image->isOnline() && !image->decodedWhole()) {
            const int at = undecoded.indexOf(asset);
            if (at < 0) {
                undecoded.append(asset);
                keep.append(shown(place));
            } else {
                keep[at] = keep.at(at) || shown(place);
            }
        }
        assets.append(reason.isEmpty() ? asset : nullptr);
        reasons.append(reason);
    }

    QStringList decodeReasons;
    if (!undecoded.isEmpty()) {
        if (undecoded.size() > 1)
            Project::AssetNotifications::emitBatchLoadQueued(undecoded.size());
        const bool decoded = decodeWhole(undecoded, keep, &decodeReasons);
        if (!decoded || !m_project) {
            for (const Project::AssetItemPtr &asset : qAsConst(undecoded))
                std::static_pointer_cast<Project::AssetItemImage>(asset)->releaseKeptPixels();
            return {};
        }
    }
    for (int i = 0; i < undecoded.size(); ++i) {
        if (decodeReasons.at(i).isEmpty())
            continue;
        for (int place = 0; place < assets.size(); ++place) {
            if (assets.at(place) == undecoded.at(i)) {
                reasons[place] = decodeReasons.at(i);
                assets[place] = nullptr;
            }
        }
        // An asset this import made for a picture it refused goes again.
        if (!known.contains(undecoded.at(i)))
            manager->forgetAsset(undecoded.at(i)->id());
    }

    QList<Project::AssetItemPtr> read;
    for (int place = 0; place < files.size(); ++place) {
        if (assets.at(place))
            read.append(assets.at(place));
        else
            m_refusals.append({files.at(place), reasons.at(place)});
    }
    return read;
}

bool PictureImport::decodeWhole(const QList<Project::AssetItemPtr> &assets, const QList<bool> &keep, QStringList *reasons)
{
    QStringList found;
    for (int i = 0; i < assets.size(); ++i)
        found.append(QString());
    QEventLoop wait;
    QThreadPool decoder;
    decoder.setMaxThreadCount(1);
    decoder.start([&] {
        for (int i = 0; i < assets.size(); ++i) {
            const auto image = std::static_pointer_cast<Project::AssetItemImage>(assets.at(i));
            try {
                image->provePixels(keep.at(i));
            } catch (const Project::AssetException &exception) {
                found[i] = QString::fromUtf8(exception.what());
            } catch (const std::bad_alloc &) {
                found[i] = QStringLiteral("Image %1 not readable: there is not enough memory for its pixels.")
                               .arg(image->fileName());
            }
        }
        QMetaObject::invokeMethod(&wait, [&wait] { wait.exit(pictureImportDecoded); }, Qt::QueuedConnection);
    });
    const bool decoded = wait.exec(QEventLoop::ExcludeUserInputEvents) == pictureImportDecoded;
    // Ended from outside: the program is ending, and the decode ends at its next read.
    if (!decoded)
        Project::StoppableDecode::stopAll();
    decoder.waitForDone();
    *reasons = found;
    return decoded;
}
