/*
 * Paints a picture of its own over whatever QLabel draws, instead of handing it to the label.
 * Painting and callers share pictureRect(), so the reported place is the drawn one.
 */
#include "ui/widgets/FittedPixmapLabel.h"

#include "ui/widgets/HighDpiPixmap.h"

#include <QPainter>

FittedPixmapLabel::FittedPixmapLabel(QWidget *parent)
    : QLabel(parent)
{
}

void FittedPixmapLabel::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // The size hint follows the picture, so the layout has to ask again; the repaint is requested
    // separately because the label's size may stay the same.
    updateGeometry();
    update();
}

QRect FittedPixmapLabel::pictureRect() const
{
    if (m_picture.isNull())
        return QRect();
    const QRect room = contentsRect();
    QSize shown = logicalSize(m_picture);
    // A 400 x 200 picture in a 100 x 100 room becomes 100 x 50 and starts 25 below the room's top.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown.scale(room.size(), Qt::KeepAspectRatio);
    // Left-aligned and centred in height, where the label puts a picture of its own.
    return QRect(QPoint(room.left(), room.top() + (room.height() - shown.height()) / 2), shown);
}

QSize FittedPixmapLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return logicalSize(m_picture).grownBy(margins);
}

QSize FittedPixmapLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FittedPixmapLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_picture);
}
