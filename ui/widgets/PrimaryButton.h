#pragma once

#include <QObject>

class QPushButton;
class QWidget;

// The button of a window's main action: the style sheet draws it apart, and Return in its window
// presses it. A dialog gives Return to its default button, and a push button left auto-default, as
// the framework leaves every button of a dialog, takes that place by taking the keyboard, or, while
// no button is the default, by coming first in the tab chain. So the primary button is made the
// default, and each time the window shows, its other push buttons, those added since included, stop
// being auto-default.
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
    void takeReturn();

    QPushButton *m_button;
    // The button's window, which outlives this child of the button.
    QWidget *m_window;
};
