#pragma once

#include <QObject>

class QPushButton;
class QWidget;

// The button of a window's main action: the style sheet draws it apart, and it is the window's default
// button, which Return presses from a field, a list or anywhere else that is not a button. Return on a
// focused button presses that button, as Space does: a push button left auto-default, as a dialog leaves
// its push buttons, takes Return itself while it has the keyboard; a button of another kind (a tool
// button, say) is pressed here, before the key reaches the dialog. A push button made not auto-default
// passes Return on to the default button.
class PrimaryButton : public QObject
{
    Q_OBJECT

public:
    // The button is already in the window whose main action it is.
    static void mark(QPushButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PrimaryButton(QPushButton *button);

    // The button's window, which outlives this child of the button.
    QWidget *m_window;
};
