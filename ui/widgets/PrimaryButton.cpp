#include "ui/widgets/PrimaryButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVariant>

namespace {

// Return, or Enter alone or on the keypad: the keys a dialog gives its default button.
bool isReturn(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() == Qt::NoModifier
               || (key->key() == Qt::Key_Enter && key->modifiers() == Qt::KeypadModifier));
}

// A focused button that Return should press but that lets the key go by: neither a push button, which
// takes Return itself unless it is made not to, nor a check box or radio button, from which Return
// goes to the default button.
QAbstractButton *buttonLettingReturnGo(QWidget *focus)
{
    auto *button = qobject_cast<QAbstractButton *>(focus);
    if (!button || qobject_cast<QPushButton *>(button) || qobject_cast<QCheckBox *>(button)
        || qobject_cast<QRadioButton *>(button))
        return nullptr;
    return button;
}

} // namespace

PrimaryButton::PrimaryButton(QPushButton *button)
    : QObject(button)
    , m_window(button->window())
{
    m_window->installEventFilter(this);
}

void PrimaryButton::mark(QPushButton *button)
{
    button->setProperty("primary", true);
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->setDefault(true);
    if (!button->findChild<PrimaryButton *>(QString(), Qt::FindDirectChildrenOnly))
        new PrimaryButton(button);
}

bool PrimaryButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress || !isReturn(static_cast<QKeyEvent *>(event)))
        return false;
    QAbstractButton *button = buttonLettingReturnGo(m_window->focusWidget());
    if (!button || !button->isEnabled() || button->window() != m_window)
        return false;
    button->click();
    return true;
}
