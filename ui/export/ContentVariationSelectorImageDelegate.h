#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints an image item of the content variation selector: its thumbnail, centred over the
// checkerboard, from the application's image cache or, on a miss, read from the item's file off the
// window's thread and painted once read.
class ContentVariationSelectorImageDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The view it paints for, which is painted again as thumbnails come in.
    explicit ContentVariationSelectorImageDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
