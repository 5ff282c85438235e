#pragma once

#include <QStyledItemDelegate>

// Paints the effect picker's rows: categories as bold capitals, effects indented, the selected or
// hovered effect highlighted, in the theme's menu colours.
class EffectAddMenuItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit EffectAddMenuItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
