#include "ui/export/ContentVariationsList.h"

#include <QResizeEvent>

ContentVariationsList::ContentVariationsList(QWidget *parent)
    : QListWidget(parent)
{
    // The rows' own controls take the keys; the list has nothing to choose.
    setFocusPolicy(Qt::NoFocus);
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

void ContentVariationsList::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    // A list of rows keeps the width it laid them out at: a scroll bar of the panel around it, which
    // narrows it, would cut their right ends off.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}
