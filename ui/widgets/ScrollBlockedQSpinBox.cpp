/*
 * Turns a vertical drag into whole steps, ten times larger with Shift, and sums them in
 * m_scrubValue; snapping with Alt changes only the number shown.
 */
#include "ui/widgets/ScrollBlockedQSpinBox.h"

ScrollBlockedQSpinBox::ScrollBlockedQSpinBox(QWidget *parent)
    : ScrollBlockedSpinBoxBase<QSpinBox, int>(parent)
{
}

void ScrollBlockedQSpinBox::handleScrubMove(QMouseEvent *event, QPoint startingPoint)
{
    const int delta = takeScrubDelta(event, startingPoint);
    if (!scrubPastLimit(delta)) {
        const int step = (event->modifiers() & Qt::ShiftModifier) ? singleStep() * 10 : singleStep();
        m_scrubValue = int(double(m_scrubValue) + double(step) * delta);
    }

    int shown = m_scrubValue;
    // With a smart step of 10, 23 shows as 30 when dragged up and 20 when dragged down; -23 shows
    // as -20 or -30.
    if ((event->modifiers() & Qt::AltModifier) && m_smartStep != 0 && m_scrubValue % m_smartStep != 0)
        shown = (m_scrubValue / m_smartStep + smartSnapOffset(delta)) * m_smartStep;
    setValue(shown);
}
