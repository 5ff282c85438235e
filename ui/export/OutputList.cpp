/*
 * Keeps a column of editor rows in step with a project's batch outputs and turns list gestures
 * into undo commands. A change reported by the project drops the rows and builds them anew, with
 * the selection read back from the outputs, where updateSelection() stores it. Cut, paste,
 * duplicate, delete and drop push commands on the project's undo stack and do nothing to the
 * project without one. Clipboard and drag share a MIME type and a record format, but a drag puts
 * an id before its single record.
 */
#include "ui/export/OutputList.h"

#include "project/commands/OutputAdd.h"
#include "project/commands/OutputRemove.h"
#include "project/commands/OutputSwap.h"
#include "project/export/BatchOutput.h"
#include "ui/export/OutputItem.h"
#include "ui/shell/ActionController.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

using Project::Export::BatchOutput;

const QString OutputList::outputMimeType = QStringLiteral("application/com.tallux.brelvo.batch.output");

namespace {

// Reads the records of a clipboard body or the record after a drag's id: whole, valid records
// only, up to the first one the reader refuses. Each output read is new and owned by the caller.
QList<BatchOutput *> readRecords(QDataStream &stream)
{
    QList<BatchOutput *> outputs;
    while (!stream.atEnd()) {
        auto *output = new BatchOutput;
        stream >> *output;
        // The refused output is in no list yet, so it is freed here. If the third of three records
        // is refused, the caller gets the first two.
        if (stream.status() != QDataStream::Ok) {
            delete output;
            break;
        }
        outputs.append(output);
    }
    return outputs;
}

} // namespace

OutputList::OutputList(QWidget *parent)
    : WidgetList(parent)
{
    setSelectionMode(2);
    connect(this, &WidgetList::selectionChanged, this, &OutputList::updateSelection);
    // With this policy Qt emits customContextMenuRequested, without which showContextMenu() would
    // not run.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &OutputList::showContextMenu);
    m_actionController = ActionController::shared();
    m_contextMenu = new QMenu(this);

    // Actions are children of the menu, and the menu is a child of the list, so Qt deletes them
    // together.
    const auto makeAction = [this](const char *text, int id, void (OutputList::*slot)()) {
        auto *action = new QAction(QString::fromLatin1(text), m_contextMenu);
        action->setShortcutVisibleInContextMenu(true);
        m_actionController->bindAction(id, action, ActionController::Output, false);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_cutAction = makeAction("Cut", ActionController::Cut, &OutputList::cutSelectedItems);
    m_copyAction = makeAction("Copy", ActionController::Copy, &OutputList::copySelectedItems);
    m_pasteAction = makeAction("Paste", ActionController::Paste, &OutputList::pasteItems);
    m_duplicateAction = makeAction("Duplicate", ActionController::Duplicate, &OutputList::duplicateSelectedItems);
    m_deleteAction = makeAction("Delete", ActionController::Delete, &OutputList::deleteSelectedItems);
    m_contextMenu->addActions({m_cutAction, m_copyAction, m_pasteAction, m_deleteAction, m_duplicateAction});
}

OutputList::~OutputList() = default;

QString OutputList::mimeType() const
{
    return outputMimeType;
}

// Looks at the format name alone. The body may still hold no readable record, which pasteItems()
// checks for itself.
bool OutputList::clipboardHasOutputs()
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(outputMimeType);
}

void OutputList::setProject(Project::Project *newProject)
{
    // Without the disconnect, changes in the previous project would keep rebuilding this list, and
    // setting the same project twice would connect it twice.
    if (m_project)
        disconnect(m_project, &Project::Project::batchOutputsChanged, this, &OutputList::updateItems);
    m_project = newProject;
    if (!m_project)
        return;
    connect(m_project, &Project::Project::batchOutputsChanged, this, &OutputList::updateItems);
    updateItems();
}

void OutputList::updateItems()
{
    if (count() > 0)
        deleteAllWidgets();
    if (!m_project)
        return;
    // Rows follow the project's order. Row pointers taken before a rebuild must not be used after
    // it.
    for (BatchOutput *output : m_project->batchOutputs())
        addWidget(makeRow(output, window()), output->selected());
    updateGeometry();
}

// Rows for the list and rows for a drop both come from here, so they start with the current
// preview mode.
OutputItem *OutputList::makeRow(BatchOutput *output, QWidget *parent) const
{
    auto *row = new OutputItem(m_project, output, parent);
    row->setContentVariations(m_contentVariations);
    return row;
}

void OutputList::setContentVariations(bool contentVariations)
{
    // Stored as well as passed on, because rows built later take it from here.
    m_contentVariations = contentVariations;
    for (int index = 0; index < count(); ++index) {
        if (auto *row = qobject_cast<OutputItem *>(widgetAt(index)))
            row->setContentVariations(contentVariations);
    }
}

void OutputList::clear()
{
    deleteAllWidgets();
}

void OutputList::addWidget(WidgetListItem *widget, bool setSelected)
{
    // The qualified name reaches the base class; an unqualified call would recurse.
    WidgetList::addWidget(widget, setSelected);
    // Runs per selected row, so a rebuild with three selected outputs emits the signal three
    // times, and the last of them asks for focus last.
    if (setSelected) {
        widget->setFocus(Qt::OtherFocusReason);
        emit itemsSelected();
    }
}

void OutputList::addWidget(WidgetListItem *widget)
{
    addWidget(widget, false);
}

QList<BatchOutput *> OutputList::selectedOutputs() const
{
    QList<BatchOutput *> outputs;
    for (WidgetListItem *widget : selectedWidgets()) {
        auto *item = qobject_cast<OutputItem *>(widget);
        if (item && item->output())
            outputs.append(item->output());
    }
    return outputs;
}

void OutputList::copySelectedItems()
{
    const QList<BatchOutput *> outputs = selectedOutputs();
    // An empty selection leaves the clipboard as it was.
    if (outputs.isEmpty())
        return;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Records go out last to first and pasteItems() adds them in stored order, so a selection of
    // A, B, C is added as C, B, A.
    for (int i = outputs.size() - 1; i >= 0; --i)
        stream << *outputs.at(i);
    auto *data = new QMimeData;
    data->setData(outputMimeType, bytes);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void OutputList::deleteSelectedItems()
{
    const QList<BatchOutput *> outputs = selectedOutputs();
    if (!m_project || outputs.isEmpty())
        return;
    // One command carries the whole selection, so a single undo step covers it.
    m_project->undoStack()->push(new Project::Commands::OutputRemove(m_project, outputs));
    updateGeometry();
}

void OutputList::cutSelectedItems()
{
    // Counted before the macro opens, so an empty selection leaves no empty entry on the undo
    // stack.
    const int n = selectedOutputs().size();
    if (!m_project || n == 0)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(n == 1 ? tr("Cut output") : tr("Cut %1 outputs").arg(n));
    // Copying must come first, while the outputs are still selected. It is not a command, so
    // undoing the cut does not restore the earlier clipboard contents.
    copySelectedItems();
    deleteSelectedItems();
    stack->endMacro();
}

void OutputList::duplicateSelectedItems()
{
    const int n = selectedOutputs().size();
    if (!m_project || n == 0)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(n == 1 ? tr("Duplicate output") : tr("Duplicate outputs"));
    // The copies travel through the clipboard and replace what was there. The macro that
    // pasteItems() opens nests inside this one, so the user sees one undo step.
    copySelectedItems();
    pasteItems();
    stack->endMacro();
}

void OutputList::pasteItems()
{
    if (!m_project || !clipboardHasOutputs())
        return;
    const QByteArray bytes = QApplication::clipboard()->mimeData(QClipboard::Clipboard)->data(outputMimeType);
    QDataStream stream(bytes);
    // A body that another program put there is checked whole before anything reaches the document.
    const QList<BatchOutput *> outputs = readRecords(stream);
    if (outputs.isEmpty())
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(tr("Paste output(s)"));
    // Every output read is handed to its own command, and the macro makes them one step: two
    // records give two OutputAdd commands undone together.
    for (BatchOutput *output : outputs)
        stack->push(new Project::Commands::OutputAdd(m_project, output));
    stack->endMacro();
}

void OutputList::showContextMenu(const QPoint &pos)
{
    for (QAction *action : {m_cutAction, m_copyAction, m_pasteAction, m_deleteAction, m_duplicateAction})
        action->setEnabled(false);
    if (!selectedWidgets().isEmpty()) {
        for (QAction *action : {m_cutAction, m_copyAction, m_duplicateAction, m_deleteAction})
            action->setEnabled(true);
    }
    if (clipboardHasOutputs())
        m_pasteAction->setEnabled(true);
    // The requested position is in the list's own coordinates, while exec() expects screen
    // coordinates.
    m_contextMenu->exec(mapToGlobal(pos));
}

void OutputList::updateSelection(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected)
{
    // Deselected rows go first, so a row present in both lists ends up selected. Rows without an
    // output are skipped.
    for (WidgetListItem *widget : deselected) {
        auto *item = qobject_cast<OutputItem *>(widget);
        if (item && item->output())
            item->output()->setSelected(false);
    }
    for (WidgetListItem *widget : selected) {
        auto *item = qobject_cast<OutputItem *>(widget);
        if (item && item->output())
            item->output()->setSelected(true);
    }
    // Clearing the selection emits nothing; the signal tells of rows gained.
    if (!selected.isEmpty())
        emit itemsSelected();
}

QByteArray OutputList::mimeData(int index) const
{
    auto *item = qobject_cast<OutputItem *>(widgetAt(index));
    if (!item || !item->output())
        return QByteArray();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The id lets this list find its own row again, and the record lets another list rebuild the
    // output. widgetFromMimeData() reads them in this order.
    stream << item->output()->id() << *item->output();
    return bytes;
}

WidgetListItem *OutputList::widgetFromMimeData(const QByteArray &data)
{
    QDataStream stream(data);
    QUuid id;
    stream >> id;
    if (stream.status() != QDataStream::Ok)
        return nullptr;
    for (int i = 0; i < count(); ++i) {
        WidgetListItem *row = widgetAt(i);
        // A known id means a move within this list, so the existing row is returned and the record
        // stays unread.
        if (row->uuid() == id)
            return row;
    }
    if (!m_project)
        return nullptr;
    auto *output = new BatchOutput;
    stream >> *output;
    // Exactly one record may follow the id. Leftover bytes refuse the drop, unlike in
    // readRecords(), which keeps what it has read so far.
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        delete output;
        return nullptr;
    }
    OutputItem *row = makeRow(output, nullptr);
    // The output goes with its row: a drop that finds no place deletes both.
    output->setParent(row);
    return row;
}

void OutputList::moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool)
{
    if (!m_project) {
        // A negative index marks a row that is not in this list yet. With no project it has
        // nowhere to go, so it is deleted, while a row already here stays.
        if (fromIndex < 0)
            delete widget;
        return;
    }
    // The base class moves the row first, so the loop below reads the new order: moving C to the
    // front of A, B, C gives C, A, B.
    WidgetList::moveWidget(widget, fromIndex, toIndex, false);
    QList<BatchOutput *> order;
    for (int i = 0; i < count(); ++i) {
        auto *item = qobject_cast<OutputItem *>(widgetAt(i));
        if (item && item->output())
            order.append(item->output());
    }
    QUndoStack *stack = m_project->undoStack();
    auto *row = qobject_cast<OutputItem *>(widget);
    // Taken before any command is pushed, since a rebuild of the rows could delete the widget.
    BatchOutput *dropped = row ? row->output() : nullptr;
    // Such an output still belongs to its row. It is detached first, or deleting the row in a
    // rebuild would delete the output too.
    if (fromIndex < 0 && dropped && !m_project->batchOutputs().contains(dropped)) {
        // An output dropped from another list joins this project as an added one (connected to
        // the canvas size and the modified flag), then takes its place in the order.
        dropped->setParent(nullptr);
        stack->beginMacro(tr("Reorder batch outputs"));
        stack->push(new Project::Commands::OutputAdd(m_project, dropped));
        // The order already names the dropped output, so the project must have gained it through
        // OutputAdd first.
        stack->push(new Project::Commands::OutputSwap(m_project, order));
        stack->endMacro();
        return;
    }
    stack->push(new Project::Commands::OutputSwap(m_project, order));
}
