#pragma once

#include "ui/shell/PlainKindWhileAway.h"
#include "ui/shell/WindowsBeneathQuestion.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class KeysAtDrop;
class QWidget;
class QWindow;
class UserWithProgram;

// Keeps the keys where the program's windows let them go, whatever the window manager does with them, and
// takes them only while the user is with the program. Each row of the table is a rule: the event it meets,
// the condition, what it does and the desktops where the keys go astray without it ("bare": an X server
// without a window manager; "all": every desktop, the bare one too). A "window over another" is a
// top-level window that stands over one (a dialog, a box, a picker). Rules that stand alone are units of
// their own, named in their rows.
//
// Event                 | Condition                         | What it does                      | Desktops
// ----------------------+-----------------------------------+-----------------------------------+-----------------
//  1 FocusIn            | into a window a modal window      | passes them on to the modal       | all
//                       | blocks (a click beside a dialog), | window, at the server's time      |
//                       | while a window of the program     |                                   |
//                       | still has the keys                |                                   |
//  2 FocusOut, FocusIn  | out of a window of the program    | notes that another client holds   | all (a window
//                       | for another client's grab; into   | the keyboard; that it no more     | switcher, Alt+Tab)
//                       | one, not during a grab            | does (UserWithProgram)            |
//  3 the framework's    | for a window hidden by then (the  | drops it, which the framework     | every window manager
//    own                | box of pictures loading, gone     | takes for the window manager's    |
//    _NET_ACTIVE_WINDOW | within milliseconds)              | word: the window under it keeps   |
//    request            |                                   | the keys                          |
//  4 the same           | for a window a modal window       | drops it: the keys go on (row 1)  | xfwm4
//                       | blocks (clicked as the user comes |                                   |
//                       | back)                             |                                   |
//  5 XdndDrop           | onto a window of the program      | notes where the keys were; the    | all
//                       |                                   | drop is the user's latest act     |
//                       |                                   | (KeysAtDrop)                      |
//  6 Show of a window   | a question the user answers       | shows beneath it without the keys | all
//    over another (the  | stands over the same window       | (WindowsBeneathQuestion)          |
//    program's own)     |                                   |                                   |
//  7 Show               | the keys in the program           | nothing: it takes them as ever    |
//  8 Show               | the keys in no window, or in the  | owed the keys until it is on the  | KWin, xfwm4 (give a
//                       | window manager's own              | screen (row 12)                   | new window none their
//                       |                                   |                                   | own holds), bare
//  9 Show               | while the program handles the     | owed the keys as long as they     | all
//                       | user's drop, the keys in the      | stay there (row 12)               |
//                       | program dragged from              |                                   |
// 10 Show               | the keys in another program       | shows without taking them, not    | all; the plain kind:
//                       |                                   | modal as it maps, its stacking    | xfwm4 (lifts the
//                       |                                   | held, as a plain window           | window a dialog
//                       |                                   | (PlainKindWhileAway)              | names)
// 11 Show               | shown as a plain window before    | of its own kind again             | as row 10
//                       |                                   | (PlainKindWhileAway)              |
// 12 Expose             | owed the keys, still where they   | gives them, at the server's time  | as rows 8 and 9
//                       | were                              |                                   |
// 13 on its way to the  | shown without the keys            | stands modal again and asks for   | all; modal later:
//    screen             |                                   | the user's attention; the window  | openbox (lifts the
//    (ShowToParent)     |                                   | manager hears it is modal on row  | window under a modal
//                       |                                   | 15                                | one)
// 14 on its way         | waits beneath a question          | the question stays over it        | all
//                       |                                   | (WindowsBeneathQuestion)          |
// 15 WindowActivate     | shown without the keys: the user  | of its own kind, modal for the    | all
//                       | came to it                        | window manager, and up with the   |
//                       |                                   | window it stands over             |
// 16 leaving the screen | windows wait beneath it, a        | the windows beneath it stand      | all
//    (told before it    | question                          | modal (WindowsBeneathQuestion)    |
//    goes)              |                                   |                                   |
// 17 leaving the screen | the keys in it; gone in answer to | hands them to the window it stood | openbox, xfwm4 (hand
//                       | the user's key or click in it, or | over, or to the modal window over | them to the window
//                       | else no other client holds the    | that one, at the program's last   | focused before)
//                       | keyboard (UserWithProgram)        | event's time                      |
// 18 Hide, looked at    | the window it stood over not      | gives them back to that window,   | bare
//    once the window    | blocked, the keys in no window;   | at the program's last event's     |
//    has gone           | gone in answer to the user, or no | time                              |
//                       | other client holds the keyboard   |                                   |
// 19 the same           | another program has the keys, and | the window it stood over asks for | all
//                       | it had asked for the user's       | the user's attention              |
//                       | attention                         |                                   |
//
// The keys go with the server's time where the program may hear of a change late (rows 1, 12): keys another
// program has by then stay there. After a window has gone (rows 17, 18) they go with the time of the
// program's last event, the key or click that closed it, so that the server does not refuse the framework's
// next request for them, stamped so, as older.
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
    void windowVisibilityChanged(bool visible);

private:
    struct OwedKeys
    {
        QPointer<QWindow> window;
        // Where the keys were as it showed: another program's window, or none.
        std::optional<quint32> keysWereAt;
    };

    // Rows 6 to 11.
    void windowShowing(QWidget *window);
    // Row 12.
    void windowExposed(QWindow *window);
    // Rows 13 and 14.
    void windowShown(QWidget *window);
    // Row 15.
    void windowActivated(QWidget *window);
    // Rows 16 and 17.
    void windowGoing(QWindow *window);
    // Rows 18 and 19, for a window gone that stood over `under`.
    void returnKeysAfterWindowOver(QWindow *under, bool askedForAttention, bool wentByItself);

    bool m_installed = false;
    quint32 m_activeWindow = 0;
    quint32 m_modalState = 0;
    quint32 m_attentionState = 0;
    KeysAtDrop *m_drop = nullptr;
    UserWithProgram *m_user = nullptr;
    WindowsBeneathQuestion m_beneathQuestion;
    PlainKindWhileAway m_plainKind;
    // The windows shown without the keys, until they go or the user comes to them.
    QList<QPointer<QWindow>> m_shownWithoutKeys;
    // The windows shown to take the keys, until they are on the screen.
    QList<OwedKeys> m_keysOwed;
};
