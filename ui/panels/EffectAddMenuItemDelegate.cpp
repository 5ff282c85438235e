/*
 * Fills a row's whole rectangle with a flat menu colour and draws its display text on top, without
 * calling the base class's paint. Whether the index has a parent decides between the look of a
 * heading and that of an entry. Colours are fetched from the shared StyleHelper at each paint.
 */
#include "ui/panels/EffectAddMenuItemDelegate.h"

#include "ui/shell/StyleHelper.h"

#include <QPainter>

namespace {

// Headings and entries alike start their text this far in from the menu's edge.
constexpr int textInset = 10;

} // namespace

EffectAddMenuItemDelegate::EffectAddMenuItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void EffectAddMenuItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    // The view hands the same painter to row after row, so pen, brush and font must not leak into
    // the next.
    painter->save();
    painter->setPen(Qt::NoPen);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!index.parent().isValid()) {
        painter->setBrush(style->color(StyleHelper::ColorKey::MenuBackground));
        painter->drawRect(option.rect);
        QFont font = option.font;
        font.setWeight(75);
        font.setCapitalization(QFont::AllUppercase);
        painter->setFont(font);
        painter->setPen(style->color(StyleHelper::ColorKey::MenuForegroundDisabled));
        painter->drawText(option.rect.adjusted(textInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        // Selection and hover look alike; headings ignore both states.
        const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->setBrush(style->color(highlighted ? StyleHelper::ColorKey::MenuSelection : StyleHelper::ColorKey::MenuBackground));
        painter->drawRect(option.rect);
        painter->setFont(option.font);
        painter->setPen(style->color(StyleHelper::ColorKey::MenuForeground));
        painter->drawText(option.rect.adjusted(textInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
}
