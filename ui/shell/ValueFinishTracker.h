#pragma once

#include <QObject>

class QApplication;
class QEvent;

// Tells the undo history where the user finishes a value, whichever control holds it, so that the
// value typed or dragged next begins an entry of its own: Return or Enter once the control has taken
// the key, a press of the mouse outside the control that has the keyboard before anything takes the
// press (the steps of the drag it starts stay together), and the keyboard moving on (Tab) once the
// control it left has reported its final value.
class ValueFinishTracker : public QObject
{
public:
    // Lives as long as the application; the application hands it every event around its delivery.
    explicit ValueFinishTracker(QApplication *application);

    void eventComing(QObject *receiver, const QEvent *event);
    void eventDelivered(const QEvent *event);
};
