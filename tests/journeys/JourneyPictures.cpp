#include "tests/journeys/JourneyPictures.h"

#include <QPainter>

QImage journeyQuarteredPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(200, 40, 40));
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, QColor(40, 180, 60));
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, QColor(30, 60, 210));
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight, QColor(230, 220, 40));
    return image;
}
