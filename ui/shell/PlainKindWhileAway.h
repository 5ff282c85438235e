#pragma once

#include <QList>
#include <QPointer>
#include <QWindow>

class QWidget;

// A window of a dialog's kind that shows while another program has the keys shows as a plain window: the
// framework names the window a dialog stands over as it maps it, and a window manager that places a window
// naming the window it stands over lifts that window with it (xfwm4), over the program the user is in. It is
// of its own kind again once the user comes to it or it shows again.
class PlainKindWhileAway
{
public:
    // The window about to show, while the user is away, shows as a plain one.
    void showPlain(QWindow *native);
    // The window is of its own kind again, as it was made; whether it was shown as a plain one.
    bool ownKindAgain(QWidget *window, QWindow *native);

private:
    QList<QPointer<QWindow>> m_plain;
};
