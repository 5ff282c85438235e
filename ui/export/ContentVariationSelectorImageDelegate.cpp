/*
 * Paints an image item in three layers: the standard item background, a checkerboard and the
 * thumbnail. While the thumbnail source has no picture yet, just the first two are drawn, and its
 * ready signal later repaints the viewport. The item's user role gives the thumbnail's key and its
 * tool tip gives the file path.
 */
#include "ui/export/ContentVariationSelectorImageDelegate.h"

#include "ui/export/ContentVariationPreview.h"
#include "ui/panels/BackgroundThumbnails.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>

ContentVariationSelectorImageDelegate::ContentVariationSelectorImageDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
{
    // With the viewport as receiver, the connection ends when the viewport is destroyed.
    connect(BackgroundThumbnails::instance(), &BackgroundThumbnails::ready, view->viewport(),
            QOverload<>::of(&QWidget::update));
}

void ContentVariationSelectorImageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    ContentVariationPreview::paintCheckerboard(*painter, r);
    const QString path = index.data(Qt::ToolTipRole).toString();
    // Made in the device pixels of the screen (or the grab) painted on, so the thumbnail stays sharp.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The loader holds its own copy of the path, because it may run after this paint has returned.
    const QPixmap thumbnail = BackgroundThumbnails::instance()->thumbnail(
        index.data(Qt::UserRole).toString(), r.size(), ratio, BackgroundThumbnails::Fitting::OneSideMatches,
        [path](int side) { return QImage(path).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation); });
    if (thumbnail.isNull())
        return;
    // The pixmap counts device pixels, so it is scaled back before centring: 80 pixels at ratio 2
    // show 40 wide and start 8 into a 56-wide rectangle.
    const QSizeF shown = QSizeF(thumbnail.size()) / ratio;
    painter->drawPixmap(r.left() + int((r.width() - shown.width()) * 0.5),
                        r.top() + int((r.height() - shown.height()) * 0.5), thumbnail);
}

QSize ContentVariationSelectorImageDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(60, 60);
}
