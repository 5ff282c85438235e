#pragma once

#include <QObject>
#include <QVector>

class QApplication;
class QEvent;

// Tells the undo history where the user finishes a value, whichever control holds it, so that the
// value typed or dragged next begins an entry of its own: Return or Enter once the control has taken
// the key, a press of the mouse outside the control that has the keyboard before anything takes the
// press (the steps of the drag it starts stay together), and the keyboard moving on (Tab) once the
// control it left has reported its final value. A Return that an editor takes as text (a line break
// typed into a multi-line editor) is typing, not a finish.
class ValueFinishTracker : public QObject
{
public:
    // Lives as long as the application; the application hands it every event around its delivery.
    explicit ValueFinishTracker(QApplication *application);

    void eventComing(QObject *receiver, const QEvent *event);
    void eventDelivered(QObject *receiver, const QEvent *event);

private:
    // A Return or Enter press on its way. One press is delivered several times over, each delivery
    // inside the one before it: to the window, then to the widget with the keyboard, and through a
    // view to the widget embedded in it. It is judged once the outermost delivery is done, typed when
    // any of its receivers takes it as text.
    struct ReturnPress
    {
        const QEvent *event;
        int deliveries;
        bool typed;
    };
    // Presses being delivered, the latest last: a press can open a modal dialog whose own presses
    // are delivered before it returns.
    QVector<ReturnPress> m_returns;
};
