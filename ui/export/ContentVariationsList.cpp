#include "ui/export/ContentVariationsList.h"

ContentVariationsList::ContentVariationsList(QWidget *parent)
    : QListWidget(parent)
{
}

QSize ContentVariationsList::minimumSizeHint() const
{
    int height = 0;
    for (int row = 0; row < count(); ++row)
        height += sizeHintForRow(row) + 5;
    return QSize(sizeHintForColumn(0), height);
}

QSize ContentVariationsList::sizeHint() const
{
    return minimumSizeHint();
}
