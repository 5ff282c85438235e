#include "ui/export/ContentVariationPreview.h"

#include "app/ImageCache.h"
#include "ui/export/ExportResources.h"

#include <QImage>
#include <QPainter>
#include <QtMath>

namespace ContentVariationPreview {

namespace {

// The side of the square a thumbnail is first read into, at ratio 1.
constexpr int thumbnailSourceSide = 60;

} // namespace

void paintCheckerboard(QPainter &painter, const QRect &rect)
{
    registerExportResources();
    static const QPixmap tile(QStringLiteral(":/preview-checkerboard-tile.png"));
    painter.save();
    painter.setBrushOrigin(rect.topLeft());
    painter.fillRect(rect, QBrush(tile));
    painter.restore();
}

QPixmap thumbnail(const QString &key, const QSize &size, qreal ratio, const std::function<QImage(int side)> &load)
{
    const QSize deviceSize = (QSizeF(size) * ratio).toSize();
    const std::shared_ptr<App::ImageCache> cache = App::ImageCache::shared();
    QPixmap result = cache ? cache->pixmap(key, deviceSize, App::ImageCache::LargestUpToDouble) : QPixmap();
    // One kept for a screen of a lower ratio would be drawn blurred here.
    if (result.isNull() || (result.width() < deviceSize.width() && result.height() < deviceSize.height())) {
        const QImage image = load(qCeil(thumbnailSourceSide * ratio));
        if (image.isNull())
            return QPixmap();
        // Without the application's cache (a tool or a test) the preview is simply not kept.
        result = cache ? cache->store(image, key, 5, image.size()) : QPixmap::fromImage(image);
    }
    if (result.width() != deviceSize.width() && result.height() != deviceSize.height()) {
        const QImage scaled = result.toImage().scaled(deviceSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        result = cache ? cache->store(scaled, key, 1, scaled.size()) : QPixmap::fromImage(scaled);
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace ContentVariationPreview
