#include "ui/widgets/SidePanelColumn.h"

#include "ui/widgets/VisualTabOrder.h"

#include <QFocusEvent>

SidePanelColumn::SidePanelColumn(QWidget *parent) : QWidget(parent)
{
}

bool SidePanelColumn::focusNextPrevChild(bool next)
{
    return VisualTabOrder::step(this, next) || QWidget::focusNextPrevChild(next);
}

void SidePanelColumn::focusInEvent(QFocusEvent *event)
{
    const bool forwards = event->reason() != Qt::BacktabFocusReason;
    // With no control shown (no layer selected) the column passes the focus on in the same direction.
    if (!VisualTabOrder::enter(this, forwards))
        QWidget::focusNextPrevChild(forwards);
}
