#include "ui/export/ContentVariationSelectorImageDelegate.h"

#include "ui/export/ContentVariationPreview.h"

#include <QImage>
#include <QPainter>

void ContentVariationSelectorImageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    ContentVariationPreview::paintCheckerboard(*painter, r);
    const QString path = index.data(Qt::ToolTipRole).toString();
    const QPixmap thumbnail = ContentVariationPreview::thumbnail(index.data(Qt::UserRole).toString(), r.size(), [path]() {
        return QImage(path).scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
    if (!thumbnail.isNull())
        painter->drawPixmap(r.left() + int((r.width() - thumbnail.width()) * 0.5),
                            r.top() + int((r.height() - thumbnail.height()) * 0.5), thumbnail);
}

QSize ContentVariationSelectorImageDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(60, 60);
}
