#include "ui/widgets/PrimaryButton.h"

#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

PrimaryButton::PrimaryButton(QPushButton *button)
    : QObject(button)
    , m_button(button)
    , m_window(button->window())
{
    m_window->installEventFilter(this);
}

void PrimaryButton::mark(QPushButton *button)
{
    button->setProperty("primary", true);
    button->style()->unpolish(button);
    button->style()->polish(button);
    if (!button->findChild<PrimaryButton *>(QString(), Qt::FindDirectChildrenOnly))
        (new PrimaryButton(button))->takeReturn();
}

bool PrimaryButton::eventFilter(QObject *watched, QEvent *event)
{
    // The window picks its default button as it shows, once its own show event has been handled.
    if (watched == m_window && event->type() == QEvent::Show)
        takeReturn();
    return false;
}

void PrimaryButton::takeReturn()
{
    m_button->setDefault(true);
    const auto buttons = m_window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // A window opened from this one (a field's picker, say) keeps its own buttons.
        if (button != m_button && button->window() == m_window)
            button->setAutoDefault(false);
    }
}
