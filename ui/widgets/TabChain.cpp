#include "ui/widgets/TabChain.h"

#include <QApplication>

TabChain::TabChain(Usable usable, int ancestorLevels)
    : m_usable(usable)
    , m_ancestorLevels(ancestorLevels)
{
}

void TabChain::append(QWidget *widget)
{
    m_widgets.append(widget);
}

int TabChain::currentIndex() const
{
    QWidget *widget = QApplication::focusWidget();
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
    if (!widget)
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

bool TabChain::step(bool next) const
{
    const int current = currentIndex();
    const int count = m_widgets.size();
    if (current < 0)
        return true;
    for (int offset = 1; offset < count; ++offset) {
        const int index = (current + (next ? offset : count - offset)) % count;
        QWidget *candidate = m_widgets.at(index);
        if (usable(candidate)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return true;
}
