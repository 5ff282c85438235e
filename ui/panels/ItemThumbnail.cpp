/*
 * Names, reads and paints the pictures of image layer items. cacheKey, readable and reader work
 * from the item and accept a null one, and their results go to the thumbnail cache; the pixmap
 * that comes back goes to drawItem together with the same readable flag. A null pixmap can mean a
 * picture still being read or one that is not readable, and the flag tells the two apart.
 */
#include "ui/panels/ItemThumbnail.h"

#include "project/AssetItemImage.h"
#include "project/ImageLayerItem.h"
#include "project/Layer.h"
#include "ui/panels/PanelResources.h"
#include "ui/widgets/HighDpiPixmap.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

namespace ItemThumbnail {

QString cacheKey(const Project::Project *project, const Project::Layer *layer, const Project::ImageLayerItem *item)
{
    const QFileInfo file(item ? item->fileName() : QString());
    const QString fileIdentity =
        file.exists() ? QStringLiteral("%1_%2_%3")
                            .arg(QString::number(file.size()), QString::number(file.lastModified().toMSecsSinceEpoch()),
                                 file.absoluteFilePath())
                      : QStringLiteral("missing");
    // All parts go into one arg call, which replaces its markers in a single pass: a project name
    // or path that holds %1 is kept as it stands.
    return QStringLiteral("%1_%2_item_%3_%4")
        .arg(project ? project->name() : QString(), layer ? layer->id().toString() : QString(),
             item ? item->id().toString() : QString(), fileIdentity);
}

bool readable(const Project::ImageLayerItem *item)
{
    const auto asset = item ? std::dynamic_pointer_cast<Project::AssetItemImage>(item->asset()) : nullptr;
    return asset && asset->isOnline() && !asset->isBroken() && asset->isSupported();
}

BackgroundThumbnails::Read reader(const Project::ImageLayerItem *item)
{
    const auto asset = item ? std::dynamic_pointer_cast<Project::AssetItemImage>(item->asset()) : nullptr;
    return [asset](int side) { return asset ? asset->toQImage(side, side, Qt::KeepAspectRatio) : QImage(); };
}

void drawItem(QPainter &painter, const QRect &box, const QPixmap &thumbnail, bool readable, qreal ratio)
{
    if (!readable || !thumbnail.isNull())
        drawCentred(painter, box, readable ? thumbnail : QPixmap(), ratio);
}

void drawCentred(QPainter &painter, const QRect &box, const QPixmap &thumbnail, qreal ratio)
{
    registerPanelResources();
    const QPixmap shown =
        thumbnail.isNull() ? highDpiPixmap(QStringLiteral(":/images/icon/missing-layer-normal.png"), ratio) : thumbnail;
    const QSize size = logicalSize(shown);
    // Centred by logical size, not by pixels: a 48-pixel pixmap at ratio 2 counts as 24, so in a
    // box 37 wide it starts int(6.5) = 6 from the left.
    painter.drawPixmap(QPoint(box.left() + int((box.width() - size.width()) * 0.5),
                              box.top() + int((box.height() - size.height()) * 0.5)),
                       shown);
}

} // namespace ItemThumbnail
