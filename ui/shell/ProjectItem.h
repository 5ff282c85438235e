#pragma once

#include <QStyledItemDelegate>

#include <memory>

namespace App {
class ImageCache;
}

// Paints a known project as a card on the home page: its thumbnail from the image cache, its name
// and the caret of its menu; a click on the caret asks for the card's menu.
class ProjectItem : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ProjectItem(const std::shared_ptr<App::ImageCache> &imageCache, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void menuRequested(const QModelIndex &index, const QPoint &pos);

public slots:
    void itemClicked(const QModelIndex &index, const QPointF &pos, const QRectF &rect);

private:
    // The cached thumbnail fitted to area, or the missing-thumbnail image for the painter's ratio.
    QPixmap thumbnail(const QModelIndex &index, const QRect &area, qreal devicePixelRatio) const;

    std::shared_ptr<App::ImageCache> m_imageCache;
};
