#include "ui/shell/ValueFinishTracker.h"

#include "project/commands/Command.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool isReturn(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ValueFinishTracker::ValueFinishTracker(QApplication *application)
    : QObject(application)
{
    // A press of the mouse moves the keyboard with the button held: that press finished the value already.
    connect(application, &QApplication::focusChanged, this, [] {
        if (QApplication::mouseButtons() == Qt::NoButton)
            Project::Commands::Command::valueFinished();
    });
}

void ValueFinishTracker::eventComing(QObject *receiver, const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return;
    const auto *pressed = qobject_cast<const QWidget *>(receiver);
    const QWidget *keyboard = QApplication::focusWidget();
    if (pressed && keyboard && pressed != keyboard && !keyboard->isAncestorOf(pressed))
        Project::Commands::Command::valueFinished();
}

void ValueFinishTracker::eventDelivered(const QEvent *event)
{
    if (isReturn(event))
        Project::Commands::Command::valueFinished();
}
