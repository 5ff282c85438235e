#pragma once

#include <QList>
#include <QPointer>
#include <QWindow>

class QWidget;

// A window the program shows by itself over a window while the user answers a question over the same
// window (a picture's box as a batch loads it) waits beneath the question, as one queued after it would:
// it shows without the keys, not modal yet, the question stays over it, and once the question has gone it
// stands modal as it was made.
class WindowsBeneathQuestion
{
public:
    // The window is about to show over another: while a question stands over that one, it shows beneath
    // it; whether it does.
    bool showBeneath(QWidget *window, QWindow *native);
    // The window is on its way to the screen: one waiting beneath a question keeps the question over it;
    // whether it waits beneath one.
    bool keepBeneath(QWidget *window, QWindow *native);
    // A window is to leave the screen: the windows waiting beneath it stand modal, and it waits beneath
    // nothing any more.
    void windowGoing(QWindow *window);

private:
    struct Waiting
    {
        QPointer<QWindow> window;
        QPointer<QWindow> question;
    };

    QList<Waiting> m_waiting;
};
