#include "automation/MouseInput.h"

#include "automation/GuiThread.h"
#include "automation/InputBlocking.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLineF>
#include <QMouseEvent>
#include <QStringList>
#include <QThread>
#include <QWidget>

namespace {

// False when nothing was posted: the widget is gone, or a modal dialog blocks the receiver's window
// (refusal then holds the error reply).
bool mouseInputPost(const QPointer<QWidget> &widget, QEvent::Type type, const QPoint &position,
                    const QPoint &screenPosition, Qt::MouseButton button, QtJson::JsonObject *refusal)
{
    bool delivered = false;
    const bool ran = GuiThread::run([&]() {
        if (!widget)
            return;
        // As the window system does, a widget that grabbed the mouse receives the input wherever it is.
        QWidget *grabber = QWidget::mouseGrabber();
        QWidget *receiver = grabber ? grabber : widget.data();
        *refusal = inputBlockedError(receiver);
        if (!refusal->isEmpty())
            return;
        const QPoint local = grabber ? grabber->mapFromGlobal(screenPosition) : position;
        QCoreApplication::postEvent(receiver, new QMouseEvent(type, local, screenPosition, button, button, Qt::NoModifier));
        delivered = true;
    });
    return ran && delivered;
}

// Clicks and returns the screen position used, or false when the widget is gone or the click was refused.
bool mouseInputClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button,
                     QPoint *screenPosition, QtJson::JsonObject *refusal)
{
    QPoint target;
    QPointF current;
    bool alive = false;
    if (!GuiThread::run([&]() {
            if (!widget)
                return;
            target = widget->mapToGlobal(position);
            current = QCursor::pos();
            alive = true;
        })
        || !alive)
        return false;

    // Glide rather than jump, so widgets that track hovering see the cursor arrive.
    const QPointF end(target);
    for (float distance = float(QLineF(current, end).length()); distance > 5.0f;
         distance = float(QLineF(current, end).length())) {
        current += (end - current) / double(distance) * 10.0;
        const QPoint step(int(current.x()), int(current.y()));
        if (!GuiThread::run([step]() { QCursor::setPos(step); }))
            return false;
        QThread::msleep(1);
    }
    if (!GuiThread::run([target]() { QCursor::setPos(target); }))
        return false;

    if (!mouseInputPost(widget, QEvent::MouseButtonPress, position, target, button, refusal))
        return false;
    QThread::msleep(50);
    // Once the press is given, the click is under way: an event for a window that the press itself
    // put under a modal dialog is dropped, as the window system drops it, and refuses nothing.
    QtJson::JsonObject dropped;
    if (!mouseInputPost(widget, QEvent::MouseButtonRelease, position, target, button, &dropped))
        return false;
    QThread::msleep(50);
    *screenPosition = target;
    return true;
}

} // namespace

QtJson::JsonObject mouseClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button)
{
    QPoint screenPosition;
    QtJson::JsonObject refusal;
    mouseInputClick(widget, position, button, &screenPosition, &refusal);
    return refusal;
}

QtJson::JsonObject mouseDoubleClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button)
{
    QPoint screenPosition;
    QtJson::JsonObject refusal;
    if (mouseInputClick(widget, position, button, &screenPosition, &refusal)) {
        QtJson::JsonObject dropped;
        mouseInputPost(widget, QEvent::MouseButtonDblClick, position, screenPosition, button, &dropped);
    }
    return refusal;
}

QPoint parsePosition(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return QPoint();
    return QPoint(parts.at(0).toInt(), parts.at(1).toInt());
}
