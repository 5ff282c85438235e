#include "ui/widgets/HighDpiPixmap.h"

#include "app/Log.h"
#include "ui/shell/StyleHelper.h"

#include <QString>

#include <cmath>

QPixmap highDpiPixmap(const QString &path, qreal devicePixelRatio, qreal maximumScale)
{
    double scale = 1.0;
    const QString rendition = StyleHelper::highDpiImagePath(path, std::ceil(devicePixelRatio), maximumScale, &scale);
    QPixmap pixmap(rendition);
    if (!pixmap.isNull()) {
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    // A damaged rendition still leaves the image itself, drawn upscaled.
    if (rendition != path && pixmap.load(path))
        return pixmap;
    LOG_WARNING("ui_pixmaps") << "Image not loaded:" << rendition;
    return pixmap;
}

QSize logicalSize(const QPixmap &pixmap)
{
    // A null pixmap has no size, and a ratio of 0.
    if (pixmap.isNull())
        return QSize(0, 0);
    const qreal ratio = pixmap.devicePixelRatioF();
    return QSize(int(pixmap.width() / ratio), int(pixmap.height() / ratio));
}
