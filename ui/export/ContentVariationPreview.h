#pragma once

#include <QPixmap>

#include <functional>
#include <QRect>
#include <QString>

class QImage;
class QPainter;

// The previews of content items drawn over the checkerboard, with their thumbnails shared through
// the application's image cache under the key the layer contents panel uses too (ItemThumbnail::cacheKey).
namespace ContentVariationPreview {

// Fills the rectangle with the checkerboard tile repeated from its top-left corner.
void paintCheckerboard(QPainter &painter, const QRect &rect);
// A cached thumbnail of the key fitting `size` logical pixels, made in the device pixels of the ratio
// and marked with it: the largest cached one up to twice that size, or one made with `load` (a picture
// fitted into a square of the side it is given) when none is cached or the cached one is smaller on
// both sides, scaled down to fit when neither side matches.
QPixmap thumbnail(const QString &key, const QSize &size, qreal ratio, const std::function<QImage(int side)> &load);

} // namespace ContentVariationPreview
