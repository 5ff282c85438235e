/*
 * Keeps the one open move macro in a function-local static record that ties a drag source to its
 * undo stack. open() fills the record, pushDropped() adds the receiver's half, and close() ends
 * the macro and empties the record, so a second close() for the same source does nothing.
 */
#include "ui/panels/DragMoveMacro.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUndoStack>

namespace {

struct OpenMoveMacro
{
    const QObject *source = nullptr;
    QPointer<QUndoStack> stack;
    QMetaObject::Connection sourceDestroyed;
};

OpenMoveMacro &openMoveMacro()
{
    static OpenMoveMacro macro;
    return macro;
}

} // namespace

bool DragMoveMacro::open(QObject *source, QUndoStack *stack, const QString &text)
{
    if (!source || !stack)
        return false;
    // A macro of an earlier drag that was never closed ends before a new one starts.
    if (OpenMoveMacro &previous = openMoveMacro(); previous.source)
        close(previous.source);
    OpenMoveMacro &macro = openMoveMacro();
    stack->beginMacro(text);
    macro.source = source;
    macro.stack = stack;
    macro.sourceDestroyed = QObject::connect(source, &QObject::destroyed, [source] { close(source); });
    return true;
}

QUndoStack *DragMoveMacro::stackFor(const QObject *source)
{
    const OpenMoveMacro &macro = openMoveMacro();
    return source && macro.source == source ? macro.stack.data() : nullptr;
}

void DragMoveMacro::close(const QObject *source)
{
    OpenMoveMacro &macro = openMoveMacro();
    if (!source || macro.source != source)
        return;
    QObject::disconnect(macro.sourceDestroyed);
    // The pointer is null when the stack was deleted during the drag; there is then no macro to
    // end, and only the record is cleared.
    if (macro.stack)
        macro.stack->endMacro();
    macro = OpenMoveMacro();
}

void DragMoveMacro::pushDropped(const QDropEvent *event, QUndoStack *stack, QUndoCommand *addition, const QString &name,
                                const QString &owner)
{
    // The short circuit keeps a copy from ever opening the shared macro. For a move the macro is
    // still open on return, waiting for the source's removal.
    const bool shared =
        event->proposedAction() == Qt::MoveAction &&
        open(event->source(), stack, QCoreApplication::translate("DragMoveMacro", "Move %1 to %2").arg(name, owner));
    if (!shared)
        stack->beginMacro(QCoreApplication::translate("DragMoveMacro", "Copy %1 to %2").arg(name, owner));
    stack->push(addition);
    if (!shared)
        stack->endMacro();
}
