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

// Whether the receiver types the press as a line break: an editor that takes text says it holds several
// lines through its input method hints (as every text edit that is not read-only does), and a line
// break is typed with Return or Enter alone or with Shift.
bool typesLineBreak(const QObject *receiver, const QEvent *event)
{
    const auto *widget = qobject_cast<const QWidget *>(receiver);
    if (!widget || !widget->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    const auto hints = Qt::InputMethodHints(widget->inputMethodQuery(Qt::ImHints).toInt());
    const auto *key = static_cast<const QKeyEvent *>(event);
    return hints.testFlag(Qt::ImhMultiLine)
           && (key->matches(QKeySequence::InsertParagraphSeparator) || key->matches(QKeySequence::InsertLineSeparator));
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
    if (isReturn(event)) {
        if (!m_returns.isEmpty() && m_returns.last().event == event)
            ++m_returns.last().deliveries;
        else
            m_returns.append({event, 1, false});
        return;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return;
    const auto *pressed = qobject_cast<const QWidget *>(receiver);
    const QWidget *keyboard = QApplication::focusWidget();
    if (pressed && keyboard && pressed != keyboard && !keyboard->isAncestorOf(pressed))
        Project::Commands::Command::valueFinished();
}

void ValueFinishTracker::eventDelivered(QObject *receiver, const QEvent *event)
{
    if (!isReturn(event) || m_returns.isEmpty() || m_returns.last().event != event)
        return;
    ReturnPress &press = m_returns.last();
    press.typed = press.typed || typesLineBreak(receiver, event);
    if (--press.deliveries > 0)
        return;
    const bool typed = press.typed;
    m_returns.removeLast();
    if (!typed)
        Project::Commands::Command::valueFinished();
}
