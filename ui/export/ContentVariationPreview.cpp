/*
 * Tiles a checkerboard from the export resources over a rectangle and leaves the painter's state
 * as it was.
 */
#include "ui/export/ContentVariationPreview.h"

#include "ui/export/ExportResources.h"

#include <QPainter>
#include <QPixmap>

namespace ContentVariationPreview {

void paintCheckerboard(QPainter &painter, const QRect &rect)
{
    registerExportResources();
    // Loaded once, on the first call, so the resources must be registered before it.
    static const QPixmap tile(QStringLiteral(":/preview-checkerboard-tile.png"));
    painter.save();
    painter.setBrushOrigin(rect.topLeft());
    painter.fillRect(rect, QBrush(tile));
    painter.restore();
}

} // namespace ContentVariationPreview
