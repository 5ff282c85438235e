/*
 * Ties the button to one QAction at a time: the action's changes are copied to the button, and
 * clicks go back to the action.
 */
#include "ui/widgets/ActionButton.h"

#include <QAction>


ActionButton::ActionButton(QWidget *parent)
    : QPushButton(parent)
{
}

ActionButton::~ActionButton() = default;

void ActionButton::setAction(QAction *action)
{
    // Without this, a click would still trigger the previous action too.
    if (m_action) {
        disconnect(m_action, &QAction::changed, this, &ActionButton::updateButtonStateFromAction);
        disconnect(this, &QPushButton::clicked, m_action, &QAction::trigger);
    }
    m_action = action;
    if (!m_action)
        return;
    updateButtonStateFromAction();
    connect(m_action, &QAction::changed, this, &ActionButton::updateButtonStateFromAction);
    connect(this, &QPushButton::clicked, m_action, &QAction::trigger);
}

void ActionButton::updateButtonStateFromAction()
{
    if (!m_action)
        return;
    setEnabled(m_action->isEnabled());
    // Must come before setChecked, which a button that is not checkable ignores.
    setCheckable(m_action->isCheckable());
    setChecked(m_action->isChecked());
}
