#pragma once

#include <QStyledItemDelegate>

#include <memory>

class StyleHelper;

// Draws each row of a FontDropdownBox list as the family's cached preview, or as the family name in
// the list's font while the preview is being rendered.
class FontDisplayDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FontDisplayDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::shared_ptr<StyleHelper> m_styleHelper;
};
