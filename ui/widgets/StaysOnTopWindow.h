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
// once it is the active window, the user's, and stands above it as the newer (a picker that stays on top of
// its own is so already); one shown while the user is in another program stays where it is until the user
// comes to it. Such a window names the kept one to the window manager as the window it stands over, so that
// a click on the kept one, its frame or the window under both, which raises the kept one, raises it too: the
// kept one comes up over the window it stands over only. Each goes back among the others, over the window it
// stands over, when the window kept on top hides; one that hides first is let go of by the window manager
// itself, and names the window it stood over again as it goes.
class StaysOnTopWindow : public QObject
{
    Q_OBJECT

public:
    // Gives the window the stays-on-top hint and keeps the program's windows over the window it stands
    // over above it whenever it shows.
    static void keep(QWidget *window);
    // The window kept on top that the native window, lifted over it, stands above for the window manager;
    // null for a window no kept one lifted.
    static QWindow *keptBeneath(const QWindow *window);
    ~StaysOnTopWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // A lifted window that goes names the window it stood over again.
    void liftedVisibilityChanged(bool visible);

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
