#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

// Keeps the keys where the program's modal windows let them go, whatever the window manager does with
// them. While a modal window shows, the keys that the windowing system gives a window it blocks (a click
// into that window, a window manager switching to it) go on to the modal window at once: the framework
// asks the window manager to pass them on, which a window manager that has just given them to the window
// clicked may refuse (KWin does), and the blocked window drops every key meanwhile. A modal window that
// shows takes the keys from the window it blocks also where the server refused the framework's request
// for them, made with the time of the program's last event. Once a modal window has gone, the window it
// blocked is the active one again where the keys are, or they come back to it: the framework takes no
// note of keys that reached a window while it was blocked, so when they never left it (a box that shows
// while a project's pictures load is gone within milliseconds) or come back to it with no window manager
// to give them, it held no window active and every key and shortcut went nowhere.
class ModalKeyboardFocus : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Watches the application's windows for as long as it lives; does nothing off X11.
    explicit ModalKeyboardFocus(QObject *parent);
    ~ModalKeyboardFocus() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After a modal window that blocked `blocked` has gone: makes the window of the program that has the
    // keys active, or gives them back to `blocked` when no window has them.
    void returnKeysAfterModalWindow(QWindow *blocked);

    bool m_installed = false;
};
