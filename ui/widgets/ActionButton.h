#pragma once

#include <QPointer>
#include <QPushButton>

class QAction;

// A push button that mirrors a QAction: the action's enabled, checkable and checked states show on
// the button, and a click triggers the action.
class ActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ActionButton(QWidget *parent = nullptr);
    ~ActionButton() override;

    void setAction(QAction *action);

public slots:
    void updateButtonStateFromAction();

private:
    // Actions belong to their controller and may go first.
    QPointer<QAction> m_action;
};
