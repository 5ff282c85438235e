#include "ui/export/ContentVariationPreview.h"

#include "app/ImageCache.h"
#include "project/Layer.h"
#include "project/LayerItem.h"
#include "ui/export/ExportResources.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QImage>
#include <QPainter>

namespace ContentVariationPreview {

QString cacheKey(const Project::Project *project, const Project::Layer *layer, const Project::LayerItem *item)
{
    return QStringLiteral("%1_%2_item_%3").arg(project->name()).arg(layer->id().toString()).arg(item->id().toString());
}

void paintCheckerboard(QPainter &painter, const QRect &rect)
{
    registerExportResources();
    static const QPixmap tile(QStringLiteral(":/preview-checkerboard-tile.png"));
    painter.save();
    painter.setBrushOrigin(rect.topLeft());
    painter.fillRect(rect, QBrush(tile));
    painter.restore();
}

QPixmap thumbnail(const QString &key, const QSize &size, const std::function<QImage()> &load)
{
    const std::shared_ptr<App::ImageCache> cache = App::ImageCache::shared();
    QPixmap result = cache ? cache->pixmap(key, size, App::ImageCache::LargestUpToDouble) : QPixmap();
    if (result.isNull()) {
        const QImage image = load();
        if (image.isNull())
            return QPixmap();
        // Without the application's cache (a tool or a test) the preview is simply not kept.
        result = cache ? cache->store(image, key, 5, image.size()) : QPixmap::fromImage(image);
    }
    if (result.width() != size.width() && result.height() != size.height()) {
        const QImage scaled = result.toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        result = cache ? cache->store(scaled, key, 1, scaled.size()) : QPixmap::fromImage(scaled);
    }
    return result;
}

} // namespace ContentVariationPreview
