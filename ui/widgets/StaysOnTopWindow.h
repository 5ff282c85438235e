#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Keeps a window on top of every other window while it shows, beneath the program's own windows over the
// window it stands over. A window manager stacks a window that stays on top above every window that does
// not, the dialogs that the program opens afterwards over the same window among them: a dialog or a
// question would open beneath it, hidden, with the keys. So while the window shows, each window of the
// program over the window it stands over (a dialog, a question, a box, a picker) stays on top as well
// once it is the active window, the user's, and stands above it as the newer; one shown while the user is
// in another program stays where it is until the user comes to it. Each goes back among the others when
// the window kept on top hides; one that hides first is let go of by the window manager itself.
class StaysOnTopWindow : public QObject
{
    Q_OBJECT

public:
    // Gives the window the stays-on-top hint and keeps the program's windows over the window it stands
    // over above it whenever it shows.
    static void keep(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit StaysOnTopWindow(QWidget *window);

    // The window, active now, stays on top too when it stands over the window the kept one stands over.
    void liftOver(QWidget *window);
    // The windows lifted that still show stack as they would without the kept window.
    void letGoOfLifted();

    QWidget *m_window;
    bool m_watching = false;
    QList<QPointer<QWindow>> m_lifted;
};
