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
#include "ui/panels/DragMoveMacro.h"
#include "ui/panels/MaskItem.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

namespace {

const char *const maskListLog = "ui_mask-list";

// Far beyond any real selection of masks, so a forged clipboard cannot keep the program busy.
constexpr int maximumPastedMasks = 1000;

QString maskListAddress(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

} // namespace

MaskList::MaskList(QWidget *parent)
    : WidgetList(parent)
{
    LOG_INFO(maskListLog) << "MaskList()";
    setSelectionMode(2);
    connect(this, &WidgetList::selectionChanged, this, &MaskList::updateSelectionInModel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_actionController = ActionController::shared();

    m_menu = new QMenu(this);
    auto makeAction = [this](const QString &text, bool shortcutShown) {
        auto *action = new QAction(text, this);
        action->setShortcutVisibleInContextMenu(shortcutShown);
        return action;
    };
    m_cut = makeAction(tr("Cut"), true);
    m_copy = makeAction(tr("Copy"), true);
    m_paste = makeAction(tr("Paste"), true);
    m_rename = makeAction(tr("Rename"), true);
    m_invert = makeAction(tr("Invert"), false);
    m_reset = makeAction(tr("Reset"), false);
    m_duplicate = makeAction(tr("Duplicate"), true);
    m_delete = makeAction(tr("Delete"), true);

    m_menu->addAction(m_cut);
    m_menu->addAction(m_copy);
    m_menu->addAction(m_paste);
    m_menu->addSeparator();
    m_menu->addAction(m_invert);
    m_menu->addAction(m_reset);
    m_menu->addSeparator();
    m_menu->addAction(m_rename);
    m_menu->addAction(m_delete);
    m_menu->addAction(m_duplicate);

    connect(m_cut, &QAction::triggered, this, &MaskList::cutSelectedItems);
    connect(m_copy, &QAction::triggered, this, &MaskList::copySelectedItems);
    connect(m_paste, &QAction::triggered, this, &MaskList::pasteItems);
    connect(m_rename, &QAction::triggered, this, &MaskList::renameItem);
    connect(m_invert, &QAction::triggered, this, &MaskList::invertSelectedItems);
    connect(m_reset, &QAction::triggered, this, &MaskList::resetSelectedItems);
    connect(m_duplicate, &QAction::triggered, this, &MaskList::duplicateSelectedItems);
    connect(m_delete, &QAction::triggered, this, &MaskList::deleteSelectedItems);

    connect(this, &QWidget::customContextMenuRequested, this, &MaskList::showContextMenu);
}

MaskList::~MaskList()
{
    // The drag of a row may still be open when the list goes: its move macro must not outlive it.
    DragMoveMacro::close(this);
}

Project::Maskable *MaskList::maskObject() const
{
    return m_ownerObject ? m_owner : nullptr;
}

QString MaskList::ownerAddress() const
{
    return maskListAddress(maskObject());
}

QString MaskList::maskMimeType()
{
    return QStringLiteral("application/com.tallux.brelvo.mask");
}

QString MaskList::mimeType() const
{
    return maskMimeType();
}

void MaskList::setProject(Project::Project *newProject)
{
    LOG_INFO(maskListLog) << "MaskList::setProject()";
    m_project = newProject;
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
    if (maskObject == this->maskObject()) {
        QList<Project::Masks::Mask *> shown;
        for (int i = 0; i < count(); ++i)
            if (auto *row = qobject_cast<MaskItem *>(widgetAt(i)))
                shown << row->mask();
        if (shown == maskObject->masks())
            return;
    }
    m_owner = maskObject;
    m_ownerObject = dynamic_cast<QObject *>(maskObject);
    if (count() > 0)
        clear();
    for (Project::Masks::Mask *mask : maskObject->masks())
        addWidgetAt(newRow(mask, this), count(), mask->selected());
    updateGeometry();

    if (maskObject->kind() == Project::Maskable::Kind::Layer && m_actionController) {
        const int group = ActionController::Mask;
        m_actionController->bindAction(ActionController::Cut, m_cut, group, true);
        m_actionController->bindAction(ActionController::Copy, m_copy, group, true);
        m_actionController->bindAction(ActionController::Paste, m_paste, group, true);
        m_actionController->bindAction(ActionController::Duplicate, m_duplicate, group, true);
        m_actionController->bindAction(ActionController::Rename, m_rename, group, true);
        m_actionController->bindAction(ActionController::Delete, m_delete, group, true);
    }
}

MaskItem *MaskList::newRow(Project::Masks::Mask *mask, QWidget *parent)
{
    return new MaskItem(m_project, maskObject(), mask, parent);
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
        const int newLast = index == count() - 1 ? index - 1 : count() - 1;
        if (auto *last = qobject_cast<MaskItem *>(widgetAt(newLast)))
            last->setModeButtonsEnabled(false);
    }
    deleteWidget(row);
}

void MaskList::reloadMasks()
{
    setMaskObject(maskObject());
}

void MaskList::clear()
{
    LOG_INFO(maskListLog) << "MaskList::clear()";
    deleteAllWidgets();
}

void MaskList::addWidget(WidgetListItem *widget, bool setSelected)
{
    addWidgetAt(widget, count(), setSelected);
}

void MaskList::addWidgetAt(WidgetListItem *widget, int index, bool setSelected)
{
    auto *row = qobject_cast<MaskItem *>(widget);
    LOG_INFO(maskListLog) << "MaskList::addWidget()" << ownerAddress()
                          << (row && row->mask() ? row->mask()->name() : QString()) << setSelected;
    if (index < 0 || index > count())
        return;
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

void MaskList::deleteWidget(WidgetListItem *widget)
{
    auto *row = qobject_cast<MaskItem *>(widget);
    Project::Maskable *owner = maskObject();
    if (row && row->mask() && owner && owner->hasMask(row->mask()->id())) {
        // The row was moved out by a drag that another list took: remove its mask here, inside the
        // receiver's macro when one was opened for this drag.
        if (m_project)
            m_project->undoStack()->push(new Project::Commands::MaskRemove(owner, row->mask(), indexOf(row)));
        DragMoveMacro::close(this);
        return;
    }
    WidgetList::deleteWidget(widget);
}

void MaskList::updateSelectionInModel(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected)
{
    if (!maskObject())
        return;
    LOG_INFO(maskListLog) << "MaskList::updateSelectionInModel()" << ownerAddress() << selected.size() << deselected.size();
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
    for (QAction *action : {m_cut, m_copy, m_paste, m_rename, m_invert, m_reset, m_duplicate, m_delete})
        action->setEnabled(false);
    const int selected = selectedWidgets().size();
    if (selected > 0) {
        for (QAction *action : {m_cut, m_copy, m_duplicate, m_delete, m_invert, m_reset})
            action->setEnabled(true);
        m_rename->setEnabled(selected == 1);
    }
    const QMimeData *clipboard = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (maskObject() && clipboard && clipboard->hasFormat(maskMimeType())) {
        m_paste->setEnabled(true);
        m_menu->popup(mapToGlobal(pos));
    } else if (selected > 0) {
        m_menu->popup(mapToGlobal(pos));
    }
}

void MaskList::copySelectedItems()
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty())
        return;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (int i = selected.size() - 1; i >= 0; --i) {
        auto *row = qobject_cast<MaskItem *>(selected.at(i));
        if (!row || !row->mask())
            continue;
        stream << Project::Masks::Mask::typeName(row->mask()->type()) << *row->mask();
    }
    auto *data = new QMimeData;
    data->setData(maskMimeType(), payload);
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void MaskList::cutSelectedItems()
{
    const int selected = selectedWidgets().size();
    if (selected == 0 || !maskObject() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(selected == 1 ? tr("Cut mask") : tr("Cut %1 masks").arg(selected));
    copySelectedItems();
    deleteSelectedItems();
    stack->endMacro();
}

void MaskList::deleteSelectedItems()
{
    Project::Maskable *owner = maskObject();
    const QList<QPair<int, WidgetListItem *>> selected = selectedWidgetsWithIndex();
    if (!owner || selected.isEmpty() || !m_project)
        return;
    QList<QPair<int, Project::Masks::Mask *>> masks;
    for (const auto &entry : selected)
        if (auto *row = qobject_cast<MaskItem *>(entry.second); row && row->mask())
            masks << qMakePair(entry.first, row->mask());
    if (!masks.isEmpty())
        m_project->undoStack()->push(new Project::Commands::MaskRemove(owner, masks));
}

QList<Project::Masks::Mask *> MaskList::masksFromClipboardPayload(const QByteArray &data)
{
    QList<Project::Masks::Mask *> masks;
    QDataStream stream(data);
    while (!stream.atEnd()) {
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
    if (!owner || !m_project || !clipboard || !clipboard->hasFormat(maskMimeType()))
        return;
    // Every record is read and checked before anything is pushed.
    const QList<Project::Masks::Mask *> masks = masksFromClipboardPayload(clipboard->data(maskMimeType()));
    if (masks.isEmpty())
        return;

    clearSelection(true, nullptr);
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(tr("Paste mask(s)"));
    const int index = currentIndex(0);
    for (Project::Masks::Mask *mask : masks) {
        mask->setSelected(true);
        stack->push(new Project::Commands::MaskAdd(owner, mask, index));
    }
    stack->endMacro();
    emit masksSelected();
}

void MaskList::duplicateSelectedItems()
{
    const int selected = selectedWidgets().size();
    if (selected == 0 || !maskObject() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(selected == 1 ? tr("Duplicate mask") : tr("Duplicate masks"));
    copySelectedItems();
    pasteItems();
    stack->endMacro();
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
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty() || !maskObject() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    if (selected.size() > 1)
        stack->beginMacro(tr("Invert %1 masks").arg(selected.size()));
    for (WidgetListItem *widget : selected)
        if (auto *row = qobject_cast<MaskItem *>(widget); row && row->mask())
            stack->push(new Project::Commands::MaskInvert(row->mask()));
    if (selected.size() > 1)
        stack->endMacro();
}

void MaskList::resetSelectedItems()
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty() || !maskObject() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    if (selected.size() > 1)
        stack->beginMacro(tr("Reset %1 masks").arg(selected.size()));
    for (WidgetListItem *widget : selected)
        if (auto *row = qobject_cast<MaskItem *>(widget); row && row->mask())
            stack->push(new Project::Commands::MaskReset(row->mask()));
    if (selected.size() > 1)
        stack->endMacro();
}

QByteArray MaskList::mimeData(int index) const
{
    auto *row = qobject_cast<MaskItem *>(widgetAt(index));
    if (!row || !row->mask())
        return {};
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << row->mask()->id() << Project::Masks::Mask::typeName(row->mask()->type()) << *row->mask();
    return payload;
}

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
    WidgetList::moveWidget(widget, fromIndex, toIndex, false);
    Project::Maskable *owner = maskObject();
    if (!owner || !m_project)
        return;
    QList<Project::Masks::Mask *> order;
    for (int i = 0; i < count(); ++i) {
        if (auto *row = qobject_cast<MaskItem *>(widgetAt(i))) {
            row->setModeButtonsEnabled(i != count() - 1);
            if (row->mask())
                order << row->mask();
        }
    }
    QUndoStack *stack = m_project->undoStack();
    bool copyMacro = false;
    if (fromIndex == -1) {
        auto *row = qobject_cast<MaskItem *>(widget);
        const QString name = row && row->mask() ? row->mask()->name() : QString();
        // A move shares its macro with the list the drag came from; a drag from another process
        // cannot close it, so it arrives as a copy.
        const bool shared = !isCopy && DragMoveMacro::open(m_dropSource, stack, tr("Move %1 to %2").arg(name, owner->displayName()));
        if (!shared) {
            stack->beginMacro(tr("Copy %1 to %2").arg(name, owner->displayName()));
            copyMacro = true;
        }
    }
    stack->push(new Project::Commands::MaskSwap(owner, order));
    if (copyMacro)
        stack->endMacro();
}

void MaskList::mouseMoveEvent(QMouseEvent *event)
{
    WidgetList::mouseMoveEvent(event);
    // The drag has returned: a move macro that the target opened for it and that no removal closed
    // (the drop ended as something else) ends here.
    DragMoveMacro::close(this);
}

void MaskList::dropEvent(QDropEvent *event)
{
    m_dropSource = event->source();
    WidgetList::dropEvent(event);
    m_dropSource = nullptr;
}
