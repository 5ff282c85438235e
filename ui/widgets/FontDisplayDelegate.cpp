/*
 * Paints font rows from the pixmap cache and, on a miss, draws plain text and asks the owning box
 * to render the family. The finished render enters the cache under the same key and repaints the
 * row, which then finds it. Painting therefore never waits for a font to load.
 */
#include "ui/widgets/FontDisplayDelegate.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/FontDropdownBox.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

FontDisplayDelegate::FontDisplayDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_styleHelper(StyleHelper::shared())
{
}

void FontDisplayDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString family = index.data(Qt::DisplayRole).toString();
    const QFont font = painter->font();
    painter->fillRect(option.rect, Qt::white);
    const bool selected = option.state & QStyle::State_Selected;

    QPixmap preview;
    // The key comes from the box, so that lookup and insertion cannot drift apart.
    if (QPixmapCache::find(FontDropdownBox::previewKey(family, selected), &preview)) {
        painter->drawPixmap(option.rect, preview);
    } else {
        if (selected) {
            painter->save();
            painter->fillRect(option.rect.adjusted(0, 0, 0, 4), m_styleHelper->color(StyleHelper::ColorKey::MenuSelection));
            painter->setPen(QPen(m_styleHelper->color(StyleHelper::ColorKey::MenuForeground)));
        }
        painter->drawText(option.rect.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          family);
        if (selected)
            painter->restore();
        // The delegate is installed by a FontDropdownBox, which declares no meta-object of its own.
        if (auto *box = dynamic_cast<FontDropdownBox *>(parent())) {
            // Previews are rendered in device pixels: a 200 x 30 row at a ratio of 1.5 asks for
            // 300 x 45.
            const qreal ratio = qApp->devicePixelRatio();
            const QSize size(static_cast<int>(std::lround(option.rect.width() * ratio)),
                             static_cast<int>(std::lround(option.rect.height() * ratio)));
            box->requestPreviews(family, size, index);
        }
    }
    painter->setFont(font);
}

QSize FontDisplayDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QFont font = option.font;
    // Half as large again, in whole points: 9 gives 13. QFontInfo supplies a point size even for a
    // font set in pixels, whose own pointSize() is -1.
    font.setPointSize((QFontInfo(option.font).pointSize() * 3) / 2);
    const QFontMetrics metrics(font);
    const QString family = index.data(Qt::DisplayRole).toString();
    // The 12 covers the indent of 6 that paint() puts before the name and as much after it.
    return QSize(metrics.horizontalAdvance(family) + 12, metrics.lineSpacing() + 8);
}
