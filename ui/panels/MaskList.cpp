/*
 * Shows the masks of one owner as rows in an editable list and turns user edits into commands on
 * the project's undo stack. Setting an owner rebuilds the rows from its masks, and later calls add
 * or remove single rows. Selection travels the other way, from the rows into the masks' own
 * selected flags. Clipboard and drag data are decoded completely before a row or command is made
 * from them. Throughout, the last row is kept with its mode buttons disabled, so code that changes
 * the row order has to restore that state.
 */
#include "ui/panels/MaskList.h"

#include "app/Log.h"
#include "project/Maskable.h"
#include "project/Project.h"
#include "project/commands/MaskAdd.h"
#include "project/commands/MaskInvert.h"
#include "project/commands/MaskRemove.h"
#include "project/commands/MaskReset.h"
#include "project/commands/MaskSwap.h"
#include "project/masks/Mask.h"
#include "ui/panels/MaskItem.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

namespace {

const char *const maskListLog = "ui_mask-list";

// Far beyond any real selection of masks, so a forged clipboard cannot keep the program busy.
constexpr int maximumPastedMasks = 1000;

// Gives null both for a widget that is not a MaskItem and for a row without a mask, so callers
// need only one check.
Project::Masks::Mask *maskOfRow(WidgetListItem *widget)
{
    auto *row = qobject_cast<MaskItem *>(widget);
    return row ? row->mask() : nullptr;
}

// Formats the pointer in base 16 for the log; 255 would read "0xff" and a null pointer "0x0".
QString maskListAddress(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

} // namespace

MaskList::MaskList(QWidget *parent)
    : EditableItemList(maskListLog, parent)
{
    LOG_INFO(maskListLog) << "MaskList()";
    connect(this, &WidgetList::selectionChanged, this, &MaskList::updateSelectionInModel);
    m_rename = newMenuAction(tr("Rename"), true);
    m_invert = newMenuAction(tr("Invert"), false);
    for (QAction *action : {cutAction(), copyAction(), pasteAction()})
        menu()->addAction(action);
    menu()->addSeparator();
    menu()->addAction(m_invert);
    menu()->addAction(resetAction());
    menu()->addSeparator();
    menu()->addAction(m_rename);
    menu()->addAction(deleteAction());
    menu()->addAction(duplicateAction());
    connect(m_rename, &QAction::triggered, this, &MaskList::renameItem);
    connect(m_invert, &QAction::triggered, this, &MaskList::invertSelectedItems);
}

// The owner counts as present only while m_ownerObject is non-null. Other methods must ask here
// instead of reading m_owner, which can still hold a pointer when this returns null.
Project::Maskable *MaskList::maskObject() const
{
    return m_ownerObject ? m_owner : nullptr;
}

QString MaskList::ownerAddress() const
{
    return maskListAddress(maskObject());
}

// pasteItems() and showContextMenu() look for this exact string and mimeType() returns it too, so
// copying and pasting depend on there being one definition.
QString MaskList::maskMimeType()
{
    return QStringLiteral("application/com.tallux.brelvo.mask");
}

QString MaskList::mimeType() const
{
    return maskMimeType();
}

void MaskList::setMaskObject(Project::Maskable *maskObject)
{
    LOG_INFO(maskListLog) << "MaskList::setMaskObject()" << maskListAddress(maskObject);
    if (!maskObject) {
        m_owner = nullptr;
        m_ownerObject = nullptr;
        clear();
        return;
    }
    // For an unchanged owner, the shown masks are compared with the owner's as ordered lists.
    // Equal lists leave the existing rows alone, while a mere change of order is enough to rebuild
    // them.
    if (maskObject == this->maskObject()) {
        QList<Project::Masks::Mask *> shown;
        for (int i = 0; i < count(); ++i)
            if (auto *row = qobject_cast<MaskItem *>(widgetAt(i)))
                shown << row->mask();
        if (shown == maskObject->masks())
            return;
    }
    // Both members must be set before the loop below, because newRow() passes maskObject() to each
    // row. An owner that is not a QObject makes the cast yield null, and maskObject() then reports
    // no owner.
    m_owner = maskObject;
    m_ownerObject = dynamic_cast<QObject *>(maskObject);
    if (count() > 0)
        clear();
    // Each row is appended at count(), so addWidgetAt() hands the disabled mode buttons on from
    // row to row until they rest on the final one.
    for (Project::Masks::Mask *mask : maskObject->masks())
        addWidgetAt(newRow(mask, this), count(), mask->selected());
    updateGeometry();

    if (maskObject->kind() == Project::Maskable::Kind::Layer && actionController()) {
        bindClipboardActions(ActionController::Mask, true);
        actionController()->bindAction(ActionController::Rename, m_rename, ActionController::Mask, true);
    }
}

MaskItem *MaskList::newRow(Project::Masks::Mask *mask, QWidget *parent)
{
    return new MaskItem(project(), maskObject(), mask, parent);
}

MaskItem *MaskList::rowFor(const Project::Masks::Mask *mask) const
{
    for (int i = 0; i < count(); ++i) {
        auto *row = qobject_cast<MaskItem *>(widgetAt(i));
        if (row && row->mask() == mask)
            return row;
    }
    return nullptr;
}

// The new row starts out selected or not according to the mask's own flag, so that flag must be
// right before this is called.
void MaskList::addMask(Project::Masks::Mask *mask, int index)
{
    if (!mask)
        return;
    addWidgetAt(newRow(mask, this), index, mask->selected());
}

void MaskList::removeMask(Project::Masks::Mask *mask)
{
    MaskItem *row = rowFor(mask);
    if (!row)
        return;
    const int index = indexOf(row);
    const int remaining = count() - 1;
    if (remaining > 0) {
        // Finds, in the numbering before the removal, the row that will be last afterwards. With
        // three rows, removing index 2 gives 1, whose buttons must now be disabled; removing index
        // 0 gives 2, which is last already. This has to run before deleteWidget() shifts the
        // indexes.
        const int newLast = index == count() - 1 ? index - 1 : count() - 1;
        if (auto *last = qobject_cast<MaskItem *>(widgetAt(newLast)))
            last->setModeButtonsEnabled(false);
    }
    deleteWidget(row);
}

// Rows are rebuilt only if they differ from the owner's masks; if the owner is gone, the list is
// emptied.
void MaskList::reloadMasks()
{
    setMaskObject(maskObject());
}

void MaskList::addWidgetAt(WidgetListItem *widget, int index, bool setSelected)
{
    auto *row = qobject_cast<MaskItem *>(widget);
    LOG_INFO(maskListLog) << "MaskList::addWidget()" << ownerAddress()
                          << (row && row->mask() ? row->mask()->name() : QString()) << setSelected;
    // An index equal to count() is valid and means append.
    if (index < 0 || index > count())
        return;
    // Runs before the base class inserts the row, so count() - 1 is still the old last row.
    // Appending to three rows enables the buttons of row 2 and disables those of the new row 3. An
    // insertion further up leaves the last row unchanged and needs nothing here.
    if (row) {
        if (count() == 0) {
            row->setModeButtonsEnabled(false);
        } else if (index == count()) {
            row->setModeButtonsEnabled(false);
            if (auto *last = qobject_cast<MaskItem *>(widgetAt(count() - 1)))
                last->setModeButtonsEnabled(true);
        }
    }
    WidgetList::addWidgetAt(widget, index, setSelected);
    if (setSelected) {
        widget->setFocus(Qt::OtherFocusReason);
        emit masksSelected();
    }
}

void MaskList::updateModeButtons()
{
    for (int i = 0; i < count(); ++i)
        if (auto *row = qobject_cast<MaskItem *>(widgetAt(i)))
            row->setModeButtonsEnabled(i != count() - 1);
}

// The mask is looked up by id, not by pointer.
bool MaskList::ownerHolds(WidgetListItem *widget) const
{
    auto *row = qobject_cast<MaskItem *>(widget);
    Project::Maskable *owner = maskObject();
    return row && row->mask() && owner && owner->hasMask(row->mask()->id());
}

// The cast is unchecked, so the widget must be a MaskItem of this list.
QUndoCommand *MaskList::removal(WidgetListItem *widget)
{
    auto *row = static_cast<MaskItem *>(widget);
    return new Project::Commands::MaskRemove(maskObject(), row->mask(), indexOf(row));
}

void MaskList::updateSelectionInModel(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected)
{
    if (!maskObject())
        return;
    LOG_INFO(maskListLog) << "MaskList::updateSelectionInModel()" << ownerAddress() << selected.size() << deselected.size();
    // Deselected rows are handled first, so a row present in both lists ends up selected.
    for (WidgetListItem *widget : deselected)
        if (auto *row = qobject_cast<MaskItem *>(widget); row && row->mask())
            row->mask()->setSelected(false);
    for (WidgetListItem *widget : selected)
        if (auto *row = qobject_cast<MaskItem *>(widget); row && row->mask())
            row->mask()->setSelected(true);
    if (!selected.isEmpty())
        emit masksSelected();
}

void MaskList::showContextMenu(const QPoint &pos)
{
    const int selected = selectedWidgets().size();
    enableActionsForSelection(selected > 0);
    if (selected > 0) {
        m_invert->setEnabled(true);
        m_rename->setEnabled(selected == 1);
    }
    // With nothing selected, the menu still opens if there is an owner and the clipboard holds
    // masks, since pasting needs no selection.
    const QMimeData *clipboard = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (maskObject() && clipboard && clipboard->hasFormat(maskMimeType())) {
        pasteAction()->setEnabled(true);
        menu()->popup(mapToGlobal(pos));
    } else if (selected > 0) {
        menu()->popup(mapToGlobal(pos));
    }
}

bool MaskList::writeItem(QDataStream &stream, WidgetListItem *widget) const
{
    auto *row = qobject_cast<MaskItem *>(widget);
    if (!row || !row->mask())
        return false;
    // The type name goes first because masksFromClipboardPayload() needs it to create the right
    // kind of mask before reading its data. Both sides must keep this order.
    stream << Project::Masks::Mask::typeName(row->mask()->type()) << *row->mask();
    return true;
}

bool MaskList::editable() const
{
    return maskObject();
}

QString MaskList::cutText(int count) const
{
    return count == 1 ? tr("Cut mask") : tr("Cut %1 masks").arg(count);
}

QString MaskList::duplicateText(int count) const
{
    return count == 1 ? tr("Duplicate mask") : tr("Duplicate masks");
}

void MaskList::deleteSelectedItems()
{
    Project::Maskable *owner = maskObject();
    const QList<QPair<int, WidgetListItem *>> selected = selectedWidgetsWithIndex();
    if (!owner || selected.isEmpty() || !project())
        return;
    // All masks go into a single command with the indexes they had before any removal, so one undo
    // brings the whole selection back.
    QList<QPair<int, Project::Masks::Mask *>> masks;
    for (const auto &entry : selected)
        if (auto *row = qobject_cast<MaskItem *>(entry.second); row && row->mask())
            masks << qMakePair(entry.first, row->mask());
    if (!masks.isEmpty())
        project()->undoStack()->push(new Project::Commands::MaskRemove(owner, masks));
}

// Reads type name and mask pairs until the data ends. The result is all or nothing: one bad record
// deletes the masks read so far and returns an empty list. On success the caller owns the masks.
QList<Project::Masks::Mask *> MaskList::masksFromClipboardPayload(const QByteArray &data)
{
    QList<Project::Masks::Mask *> masks;
    QDataStream stream(data);
    while (!stream.atEnd()) {
        // Checked only while data remains, so exactly 1000 masks are accepted and a 1001st record
        // rejects the whole payload.
        if (masks.size() >= maximumPastedMasks) {
            LOG_WARNING(maskListLog) << "MaskList::pasteItems() The clipboard holds more masks than can be pasted.";
            qDeleteAll(masks);
            return {};
        }
        QString typeName;
        stream >> typeName;
        Project::Masks::Mask *mask = stream.status() == QDataStream::Ok
                                         ? Project::Masks::Mask::createByTypeName(typeName, nullptr)
                                         : nullptr;
        if (mask)
            stream >> *mask;
        // The status is tested again because reading the mask's data can fail after its type name
        // was accepted.
        if (!mask || stream.status() != QDataStream::Ok) {
            LOG_WARNING(maskListLog) << "MaskList::pasteItems() The clipboard's mask data is damaged; nothing was pasted.";
            delete mask;
            qDeleteAll(masks);
            return {};
        }
        masks << mask;
    }
    return masks;
}

void MaskList::pasteItems()
{
    Project::Maskable *owner = maskObject();
    const QMimeData *clipboard = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!owner || !project() || !clipboard || !clipboard->hasFormat(maskMimeType()))
        return;
    // Every record is read and checked before anything is pushed.
    const QList<Project::Masks::Mask *> masks = masksFromClipboardPayload(clipboard->data(maskMimeType()));
    if (masks.isEmpty())
        return;

    clearSelection(true, nullptr);
    QUndoStack *stack = project()->undoStack();
    // The macro groups the additions into one undo step. Nothing may return between beginMacro()
    // and endMacro(), or later commands would land in the open macro.
    stack->beginMacro(tr("Paste mask(s)"));
    const int index = currentIndex(0);
    for (Project::Masks::Mask *mask : masks) {
        // Set before the push, because a row built for this mask takes its selection from the
        // flag.
        mask->setSelected(true);
        stack->push(new Project::Commands::MaskAdd(owner, mask, index));
    }
    stack->endMacro();
    emit masksSelected();
}

void MaskList::renameItem()
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.size() != 1)
        return;
    if (auto *row = qobject_cast<MaskItem *>(selected.first()))
        row->startEditingName();
}

void MaskList::invertSelectedItems()
{
    // A row without a mask yields a null command.
    pushForEachSelected(tr("Invert %1 masks").arg(selectedWidgets().size()), [](WidgetListItem *row) -> QUndoCommand * {
        Project::Masks::Mask *mask = maskOfRow(row);
        return mask ? new Project::Commands::MaskInvert(mask) : nullptr;
    });
}

void MaskList::resetSelectedItems()
{
    pushForEachSelected(tr("Reset %1 masks").arg(selectedWidgets().size()), [](WidgetListItem *row) -> QUndoCommand * {
        Project::Masks::Mask *mask = maskOfRow(row);
        return mask ? new Project::Commands::MaskReset(mask) : nullptr;
    });
}

// Expects exactly one record: id, type name, mask. Leftover bytes count as damage, unlike in the
// clipboard format, where further records may follow. The id is written only on success and may be
// null if unwanted; the caller owns the returned mask.
Project::Masks::Mask *MaskList::maskFromDragPayload(const QByteArray &data, QUuid *id)
{
    QDataStream stream(data);
    QUuid maskId;
    QString typeName;
    stream >> maskId >> typeName;
    Project::Masks::Mask *mask = stream.status() == QDataStream::Ok
                                     ? Project::Masks::Mask::createByTypeName(typeName, nullptr)
                                     : nullptr;
    if (mask)
        stream >> *mask;
    if (!mask || stream.status() != QDataStream::Ok || !stream.atEnd()) {
        LOG_WARNING(maskListLog) << "MaskList: a dropped mask could not be read; nothing was added.";
        delete mask;
        return nullptr;
    }
    if (id)
        *id = maskId;
    return mask;
}

WidgetListItem *MaskList::widgetFromMimeData(const QByteArray &data)
{
    QUuid id;
    Project::Masks::Mask *mask = maskFromDragPayload(data, &id);
    if (!mask)
        return nullptr;
    // A known id means the drag started from a row of this list, so that row is returned and the
    // decoded copy is dropped. Otherwise a new row without a parent is built around the decoded
    // mask.
    for (int i = 0; i < count(); ++i) {
        if (widgetAt(i)->uuid() == id) {
            delete mask;
            return widgetAt(i);
        }
    }
    return newRow(mask, nullptr);
}

void MaskList::moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy)
{
    LOG_INFO(maskListLog) << "MaskList::moveWidget()" << ownerAddress();
    // The base class moves the row first, so the loops below see the final order. It is given
    // false for the copy flag; the real value goes to pushReorder().
    WidgetList::moveWidget(widget, fromIndex, toIndex, false);
    Project::Maskable *owner = maskObject();
    if (!owner || !project())
        return;
    // The move may have changed which row is last. If A, B, C becomes C, A, B, then C needs its
    // buttons enabled and B needs them disabled.
    updateModeButtons();
    // The command receives the complete resulting order of masks, not just the two indexes.
    QList<Project::Masks::Mask *> order;
    for (int i = 0; i < count(); ++i) {
        if (auto *row = qobject_cast<MaskItem *>(widgetAt(i)); row && row->mask())
            order << row->mask();
    }
    const Project::Masks::Mask *mask = maskOfRow(widget);
    const QString name = mask ? mask->name() : QString();
    pushReorder(new Project::Commands::MaskSwap(owner, order), fromIndex, isCopy, name, owner->displayName());
}
