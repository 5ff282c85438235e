/*
 * Paints a project as a card, with its thumbnail centred above a bar that holds the name and a
 * caret, and turns a click near the caret into a menu request. Painting gets its picture from
 * thumbnail(), which goes from a near-sized cached copy to any cached copy and then to a
 * placeholder. Copies scaled down from another size are stored in the shared cache, so painting
 * also fills it.
 */
#include "ui/shell/ProjectItem.h"

#include "app/Constants.h"
#include "app/ImageCache.h"
#include "ui/shell/ProjectListProxyModel.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/HighDpiPixmap.h"

#include <QPainter>
#include <QPaintDevice>

ProjectItem::ProjectItem(const std::shared_ptr<App::ImageCache> &imageCache, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_imageCache(imageCache)
{
}

QSize ProjectItem::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(250, 250);
}

QPixmap ProjectItem::thumbnail(const QModelIndex &index, const QRect &area, qreal devicePixelRatio) const
{
    const QString key = index.data(ProjectListProxyModel::ThumbnailKeyRole).toString();
    QPixmap pixmap = m_imageCache ? m_imageCache->pixmap(key, area.size(), App::ImageCache::Near) : QPixmap();
    if (pixmap.isNull() && m_imageCache) {
        // The longer side is fitted to the area and the other bound is the picture's own, so this
        // step never enlarges: for an area of 238x209, 400x200 becomes 238x119 and 100x50 stays as
        // it is.
        const QPixmap any = m_imageCache->pixmap(key, area.size(), App::ImageCache::Any);
        if (!any.isNull()) {
            // A card-sized copy goes back into the cache, so later paints find it at once.
            const QPixmap scaled = any.width() > any.height()
                                       ? any.scaled(area.width(), any.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       : any.scaled(any.width(), area.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            pixmap = m_imageCache->storePixmap(scaled, key, 10, scaled.size());
        }
    }
    if (pixmap.isNull())
        return highDpiPixmap(QStringLiteral(":/project-thumbnail-missing.png"), devicePixelRatio);
    // One side equal to the area's counts as fitted. Otherwise the picture is scaled for this
    // paint only, up as well as down: 100x50 in 238x209 becomes 238x119.
    if (pixmap.width() != area.width() && pixmap.height() != area.height())
        pixmap = pixmap.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

void ProjectItem::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const QRect outer = option.rect;
    const QRect card = outer.adjusted(6, 6, -6, -6);
    // For an item of 250x250 at the origin the card is 238x238 and the picture takes rows 6 to
    // 214. The bar starts at 216 and is 28 high, ending with the card, which leaves a dark line
    // one pixel high between them.
    const QRect picture(card.left(), card.top(), card.width(), card.height() - 29);

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillRect(outer.adjusted(5, 5, -5, -5), style->color(StyleHelper::ColorKey::WindowBackgroundDark));
    painter->fillRect(picture, style->color(StyleHelper::ColorKey::ViewerBackground));

    const qreal ratio = painter->device()->devicePixelRatioF();
    const QPixmap pixmap = thumbnail(index, picture, ratio);
    const QSize shown = logicalSize(pixmap);
    painter->drawPixmap(int(picture.left() + (picture.width() - shown.width()) * 0.5),
                        int(picture.top() + (picture.height() - shown.height()) * 0.5), pixmap);

    const QRectF bar(card.left(), picture.bottom() + 2, card.width(), 28);
    painter->fillRect(bar, style->color(StyleHelper::ColorKey::WindowBackgroundLight));

    QString name = index.data(Qt::DisplayRole).toString();
    name.remove(App::documentExtension, Qt::CaseInsensitive);
    QFont font(style->font(StyleHelper::FontKey::Default));
    font.setPixelSize(int(style->size(0.75)));
    font.setWeight(75);
    painter->setFont(font);
    painter->setPen(style->color(StyleHelper::ColorKey::WidgetForeground));
    // Measured with the very font that is drawn, or the cut would not match. The 60 pixels kept
    // free are split by the centring: on a bar 238 wide the text ends 30 before the right edge,
    // clear of the caret, which starts 18 before it.
    const QString elided = QFontMetrics(font).elidedText(name, Qt::ElideRight, int(bar.width() - 60));
    painter->drawText(bar, Qt::AlignCenter, elided);

    const QPixmap caret = highDpiPixmap(QStringLiteral(":/images/icon/caret-down-normal.png"), ratio);
    painter->drawPixmap(QRect(int(bar.right() - 18), int(bar.bottom() - 18), 8, 8), caret);
    painter->restore();
}

// Only a point in the last 25 pixels of the width and below the given rectangle counts. With right
// 240 and bottom 200, a click at (220, 210) asks for the menu at (229, 225).
void ProjectItem::itemClicked(const QModelIndex &index, const QPointF &pos, const QRectF &rect)
{
    if (pos.x() > rect.right() - 25 && pos.y() > rect.bottom())
        emit menuRequested(index, QPoint(int(rect.right() - 11), int(rect.bottom() + 25)));
}
