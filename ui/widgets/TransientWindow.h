#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Keeps a top-level window of the program above the window it was opened over, whatever the user
// clicks: each time the window shows, it names that window to the windowing system as its transient
// parent. The framework does so by itself only for dialog, tool and popup window types; the program's
// frameless dialogs are plain windows, which a window manager would otherwise stack like any other, so
// that a click beside a modal dialog raised the blocked window over it.
class TransientWindow : public QObject
{
    Q_OBJECT

public:
    // The program's dialog window: frameless (its header stands in for the frame), modal to the window
    // it was made over (its parent's window) and kept above that window.
    static void makeWindowModal(QWidget *dialog);
    // Keeps window, a top-level window made without a parent, above the window owner is in whenever it
    // shows; that window also becomes its transient parent for the framework.
    static void keepAbove(QWidget *window, QWidget *owner);
    // The showing of the window under way leaves it where the window manager stacks it and names it to
    // the windowing system over no window: shown while the user works in another program, it is not to
    // lift the program's windows over that program's, as raising a window, or a window manager's placing
    // one that names the window it stands over (xfwm4), raises that window with it. It is named and raised
    // once it is the active window.
    static void holdStacking(QWidget *window);
    // Names the native window's transient parent to the windowing system, once both are on it: the window
    // kept on top that lifted it over its own where one did (StaysOnTopWindow).
    static void nameTransientParent(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TransientWindow(QWidget *window, QWidget *owner, bool modal);
    static TransientWindow *of(QWidget *window);

    QWidget *m_window;
    // Null for a window with a parent: the framework names the parent's window then.
    QPointer<QWidget> m_owner;
    const bool m_modal;
    // The showing under way names and raises nothing; the window is owed both until it is active.
    bool m_stackingHeld = false;
    bool m_stackingOwed = false;
};
