#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

// Keeps the keys where the program's windows let them go, whatever the window manager does with them.
// While a modal window shows, the keys that the windowing system gives a window it blocks (a click into
// that window, a window manager switching to it) go on to the modal window at once: the framework asks
// the window manager to pass them on, which a window manager that has just given them to the window
// clicked may refuse (KWin does), and the blocked window drops every key meanwhile. They go on only while
// a window of the program still has them, with the server's time: the program may hear of them after the
// user has gone on to another program, whose keys they are then. Once a window that stood over another
// has gone, a dialog or a colour picker, the keys that went with it to no window at all, as they do
// without a window manager, come back to the window under it. And a window the program has hidden is
// never the active one: the framework takes its own request for a window to be made active, which a
// window that shows sends once it is on the screen, for the window manager's word that it is, also when
// the window has gone by then (the box that shows while a project's pictures load is gone within
// milliseconds), and the window under it would drop every key and shortcut.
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
    // After a window that stood over `under` has gone: gives the keys back to `under` when no window has
    // them.
    void returnKeysAfterWindowOver(QWindow *under);

    bool m_installed = false;
    quint32 m_activeWindow = 0;
};
