#pragma once

#include <QStyledItemDelegate>

// Paints an image item of the content variation selector: its thumbnail, centred over the
// checkerboard, from the application's image cache or read from the item's file on a miss.
class ContentVariationSelectorImageDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
