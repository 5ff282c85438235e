/*
 * Finds the focus widget's place in an ordered list and moves the focus to the nearest usable
 * entry in the asked direction. The ends mode decides both what happens past the list and what
 * step() returns when nothing took the focus.
 */
#include "ui/widgets/TabChain.h"

#include "ui/widgets/VisualTabOrder.h"

#include <QApplication>

TabChain::TabChain(Usable usable, int ancestorLevels, Ends ends)
    : m_usable(usable)
    , m_ancestorLevels(ancestorLevels)
    , m_ends(ends)
{
}

void TabChain::append(QWidget *widget)
{
    m_widgets.append(widget);
}

TabChain &TabChain::operator<<(QWidget *widget)
{
    append(widget);
    return *this;
}

int TabChain::indexOf(QWidget *widget) const
{
    // Level 0 is the widget itself, so two ancestor levels reach its grandparent. The nearest
    // level in the list wins.
    for (int level = 0; widget && level <= m_ancestorLevels; ++level, widget = widget->parentWidget()) {
        for (int i = 0; i < m_widgets.size(); ++i) {
            if (m_widgets.at(i) == widget)
                return i;
        }
    }
    return -1;
}

bool TabChain::usable(QWidget *widget) const
{
    // An exclusive group listed button by button is still one stop.
    if (!widget || VisualTabOrder::passedOver(widget))
        return false;
    switch (m_usable) {
    case Visible:
        return widget->isVisible();
    case Enabled:
        return widget->isEnabled();
    case VisibleAndEnabled:
        break;
    }
    return widget->isVisible() && widget->isEnabled();
}

bool TabChain::step(bool next, QWidget *from) const
{
    const int current = indexOf(from ? from : QApplication::focusWidget());
    const int count = m_widgets.size();
    const bool wraps = m_ends == Wrap;
    if (current < 0)
        return wraps;
    // Offsets stop at count - 1, so the current entry is never tried again.
    for (int offset = 1; offset < count; ++offset) {
        const int index = next ? current + offset : current - offset;
        if (!wraps && (index < 0 || index >= count))
            return false;
        // Adding count keeps the index from going negative: stepping back from 0 among 4 entries
        // gives (-1 + 4) % 4 = 3.
        QWidget *candidate = m_widgets.at((index + count) % count);
        if (usable(candidate)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return wraps;
}
