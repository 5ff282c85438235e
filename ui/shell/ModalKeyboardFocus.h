#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;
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
// milliseconds), and the window under it would drop every key and shortcut; nor is a window that a modal
// window blocks, which asks to be made active as it is clicked.
//
// And the program takes the keys only while it has them: a window over another that shows while another
// program's window has the keys (the summary of a batch that ended, the box of a project's pictures
// loading, a notice) shows without taking them, whatever the program was last told, lifts none of the
// program's windows over that program's, not even where the window manager lifts the window a new window
// names as its own (xfwm4), and asks for the user's attention instead; it stands modal all the same. The
// user who comes to it has it come up with the window it stands over. Once such a window goes with the
// keys still there, the window it stood over asks for it. A window shown in answer to the user's drop onto
// the program, which moves no keys, takes them from the program dragged from. Shown while the program, or
// no window, has the keys (the window manager's own window holds them for no program), a window takes them
// as ever, given them where the window manager does not. A window that goes while it has the keys hands them
// to the window it stood over before it leaves the screen: a window manager would hand them to the window
// it focused before, the other program's when the user came back to a window shown while away. And a window
// the program shows by itself while the user answers a question over the same window (a picture's box as a
// batch loads it) waits beneath the question, neither taking the keys nor covering it, and stands modal
// once the question has gone.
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

private slots:
    // A window over another shows or goes: told before the window leaves the screen.
    void windowVisibilityChanged(bool visible);

private:
    struct ShownBeneath
    {
        QPointer<QWindow> window;
        QPointer<QWindow> question;
    };
    struct OwedKeys
    {
        QPointer<QWindow> window;
        // Where the keys were as it showed: another program's window, or none.
        std::optional<quint32> keysWereAt;
    };

    // The user dropped something onto a window of the program, at the server's time: the windows shown
    // as the program handles the drop are shown in answer to it.
    void userDropped(quint32 time);
    // A window about to show: while another program has the keys, it is to show without taking them, and
    // while the user answers a question over the same window, beneath it.
    void windowShowing(QWidget *window);
    // The window is on the screen: owed the keys, it takes them, as long as they are where they were as it
    // showed.
    void windowExposed(QWindow *window);
    // The window shows, modal or not, without asking to be made the active window.
    void showWithoutTakingTheKeys(QWidget *window, QWindow *native);
    // The window is on its way to the screen: one shown without the keys stands modal again, as it was
    // made, and asks for the user's attention; one beneath a question keeps that question over it.
    void windowShown(QWidget *window);
    // The native window of a window made modal stands modal again.
    void standModal(QWidget *window, QWindow *native);
    // The user has come to a window shown without the keys: it is shown as any other now.
    void windowActivated(QWidget *window);
    // A window over another is to leave the screen: the windows beneath it stand modal, and the keys in it
    // go to the window it stood over.
    void windowGoing(QWindow *window);
    // After a window that stood over `under` has gone: gives the keys back to `under` when no window has
    // them; and when another program has them and the window had asked for the user's attention, `under`
    // asks for it.
    void returnKeysAfterWindowOver(QWindow *under, bool askedForAttention);
    // Asks the window manager to add the state (_NET_WM_STATE_...) to the window on the screen.
    void addWindowState(QWindow *window, quint32 state) const;

    bool m_installed = false;
    quint32 m_activeWindow = 0;
    quint32 m_windowState = 0;
    quint32 m_modalState = 0;
    quint32 m_attentionState = 0;
    quint32 m_drop = 0;
    // While the program handles the user's drop: the window that had the keys as it came.
    std::optional<quint32> m_keysAtDrop;
    // The windows shown without the keys, until they go or the user comes to them.
    QList<QPointer<QWindow>> m_shownWithoutKeys;
    // The windows of a dialog's kind shown as plain ones without the keys, until the user comes to them or
    // they show again.
    QList<QPointer<QWindow>> m_plainKind;
    // The windows shown beneath a question, until it goes.
    QList<ShownBeneath> m_shownBeneath;
    // The windows shown to take the keys, until they are on the screen.
    QList<OwedKeys> m_keysOwed;
};
