#pragma once

#include <QRect>

class QPainter;

// The ground the previews of content items are drawn over; their thumbnails come from
// BackgroundThumbnails under the key the layer contents panel uses too (ItemThumbnail::cacheKey).
namespace ContentVariationPreview {

// Fills the rectangle with the checkerboard tile repeated from its top-left corner.
void paintCheckerboard(QPainter &painter, const QRect &rect);

} // namespace ContentVariationPreview
