/*
 * Turns edits of the selected rows into undo commands and clipboard data, while subclasses supply
 * the writing, removing and pasting of items. Cut and duplicate are a copy plus a second step
 * inside one macro. In a drag between lists the receiver's dropEvent() notes the source, its
 * pushReorder() opens the shared macro, and the source's deleteWidget() pushes the removal and
 * closes it. mouseMoveEvent() and the destructor close a macro that no removal closed.
 */
#include "ui/panels/EditableItemList.h"

#include "app/Log.h"
#include "project/Project.h"
#include "ui/panels/DragMoveMacro.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

EditableItemList::EditableItemList(const char *logCategory, QWidget *parent)
    : WidgetList(parent), m_actionController(ActionController::shared()), m_log(logCategory), m_menu(new QMenu(this))
{
    setSelectionMode(2);
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_cut = newMenuAction(tr("Cut"), true);
    m_copy = newMenuAction(tr("Copy"), true);
    m_paste = newMenuAction(tr("Paste"), true);
    m_reset = newMenuAction(tr("Reset"), false);
    m_delete = newMenuAction(tr("Delete"), true);
    m_duplicate = newMenuAction(tr("Duplicate"), true);
    connect(m_cut, &QAction::triggered, this, &EditableItemList::cutSelectedItems);
    connect(m_copy, &QAction::triggered, this, &EditableItemList::copySelectedItems);
    connect(m_paste, &QAction::triggered, this, &EditableItemList::pasteItems);
    connect(m_reset, &QAction::triggered, this, &EditableItemList::resetSelectedItems);
    connect(m_duplicate, &QAction::triggered, this, &EditableItemList::duplicateSelectedItems);
    connect(m_delete, &QAction::triggered, this, &EditableItemList::deleteSelectedItems);
    connect(this, &QWidget::customContextMenuRequested, this, &EditableItemList::showContextMenu);
}

EditableItemList::~EditableItemList()
{
    // The drag of a row may still be open when the list goes: its move macro must not outlive it.
    DragMoveMacro::close(this);
}

Project::Project *EditableItemList::project() const
{
    return m_project;
}

ActionController *EditableItemList::actionController() const
{
    return m_actionController.get();
}

// metaObject() is virtual, so the log shows the class of the actual list. Callers use constData()
// within the same statement, for as long as the returned array lives.
QByteArray EditableItemList::logName(const char *function) const
{
    return QByteArray(metaObject()->className()) + "::" + function;
}

void EditableItemList::setProject(Project::Project *newProject)
{
    LOG_INFO(m_log) << logName("setProject()").constData();
    m_project = newProject;
}

bool EditableItemList::editable() const
{
    return true;
}

QAction *EditableItemList::newMenuAction(const QString &text, bool shortcutShown)
{
    auto *action = new QAction(text, this);
    action->setShortcutVisibleInContextMenu(shortcutShown);
    return action;
}

// Paste is not among the actions enabled again, so it stays disabled after this call, as does an
// action that a subclass added to the menu; a caller that wants them enables them afterwards.
void EditableItemList::enableActionsForSelection(bool rowsSelected)
{
    for (QAction *action : m_menu->actions())
        if (!action->isSeparator())
            action->setEnabled(false);
    if (rowsSelected)
        for (QAction *action : {m_cut, m_copy, m_duplicate, m_delete, m_reset})
            action->setEnabled(true);
}

// Reset has no binding here, in line with its shortcut being hidden in the menu.
void EditableItemList::bindClipboardActions(int group, bool replace)
{
    if (!m_actionController)
        return;
    m_actionController->bindAction(ActionController::Cut, m_cut, group, replace);
    m_actionController->bindAction(ActionController::Copy, m_copy, group, replace);
    m_actionController->bindAction(ActionController::Paste, m_paste, group, replace);
    m_actionController->bindAction(ActionController::Duplicate, m_duplicate, group, replace);
    m_actionController->bindAction(ActionController::Delete, m_delete, group, replace);
}

void EditableItemList::clear()
{
    LOG_INFO(m_log) << logName("clear()").constData();
    deleteAllWidgets();
}

void EditableItemList::addWidget(WidgetListItem *widget, bool setSelected)
{
    addWidgetAt(widget, count(), setSelected);
}

void EditableItemList::copySelectedItems()
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty())
        return;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // Rows are written from the end of the selection list to its start: for rows 0, 1, 2 the
    // stream holds 2, 1, 0. A reader that inserts each one at the same index gets 0, 1, 2 back.
    for (int i = selected.size() - 1; i >= 0; --i)
        writeItem(stream, selected.at(i));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData(mimeType(), payload);
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void EditableItemList::cutSelectedItems()
{
    copySelectionThen(&EditableItemList::cutText, &EditableItemList::deleteSelectedItems);
}

// The copy goes through the system clipboard, so duplicating replaces what the clipboard held
// before.
void EditableItemList::duplicateSelectedItems()
{
    copySelectionThen(&EditableItemList::duplicateText, &EditableItemList::pasteItems);
}

// The checks come before beginMacro(), so each macro begun here is also ended. Both member
// pointers name virtual functions, and calling through them reaches the subclass's override.
void EditableItemList::copySelectionThen(QString (EditableItemList::*macroText)(int) const, void (EditableItemList::*then)())
{
    const int selected = selectedWidgets().size();
    if (selected == 0 || !editable() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro((this->*macroText)(selected));
    copySelectedItems();
    (this->*then)();
    stack->endMacro();
}

void EditableItemList::pushForEachSelected(const QString &macroText,
                                           const std::function<QUndoCommand *(WidgetListItem *)> &commandFor)
{
    // The selection is taken as a list before the first push, because pushing runs the command's
    // redo() at once and that may change the rows. One selected row gives a plain command under
    // its own text; three rows give one macro called macroText.
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty() || !editable() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    if (selected.size() > 1)
        stack->beginMacro(macroText);
    for (WidgetListItem *row : selected)
        if (QUndoCommand *command = commandFor(row))
            stack->push(command);
    if (selected.size() > 1)
        stack->endMacro();
}

// The row's id comes before the item, which the clipboard format lacks. By the time writeItem()
// reports that there is no item the id is already in the payload, so an empty array is returned in
// its place.
QByteArray EditableItemList::mimeData(int index) const
{
    WidgetListItem *row = widgetAt(index);
    if (!row)
        return {};
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << row->uuid();
    return writeItem(stream, row) ? payload : QByteArray();
}

// Needs a project, and for a row from another list it must run while dropEvent() is active, since
// m_dropSource is null at other times and the move would then become a copy. A shared macro is
// left open on return for the source list to close; only the copy macro is ended here.
void EditableItemList::pushReorder(QUndoCommand *reorder, int fromIndex, bool isCopy, const QString &itemName,
                                   const QString &ownerName)
{
    QUndoStack *stack = m_project->undoStack();
    bool copyMacro = false;
    if (fromIndex == -1) {
        // A move shares its macro with the list the drag came from; a drag from another process
        // cannot close it, so it arrives as a copy.
        const bool shared = !isCopy && DragMoveMacro::open(m_dropSource, stack, tr("Move %1 to %2").arg(itemName, ownerName));
        if (!shared) {
            stack->beginMacro(tr("Copy %1 to %2").arg(itemName, ownerName));
            copyMacro = true;
        }
    }
    stack->push(reorder);
    if (copyMacro)
        stack->endMacro();
}

// A row whose item the owner has already given up is only a widget and goes to the base class.
// Otherwise the removal has to be pushed before close(), or it would become an undo step apart
// from the receiver's addition.
void EditableItemList::deleteWidget(WidgetListItem *widget)
{
    if (!ownerHolds(widget)) {
        WidgetList::deleteWidget(widget);
        return;
    }
    // The row was moved out by a drag that another list took: remove its item here, inside the
    // receiver's macro when one was opened for this drag.
    if (m_project)
        m_project->undoStack()->push(removal(widget));
    DragMoveMacro::close(this);
}

void EditableItemList::mouseMoveEvent(QMouseEvent *event)
{
    WidgetList::mouseMoveEvent(event);
    // The drag has returned: a move macro that the target opened for it and that no removal closed
    // (the drop ended as something else) ends here.
    DragMoveMacro::close(this);
}

// The source is null for a drag from another application. It is reset after the base class has
// handled the drop, so a later reorder cannot be joined to a drag that is over.
void EditableItemList::dropEvent(QDropEvent *event)
{
    m_dropSource = event->source();
    WidgetList::dropEvent(event);
    m_dropSource = nullptr;
}
