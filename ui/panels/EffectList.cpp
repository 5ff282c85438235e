/*
 * Keeps a column of effect rows and the selected layer in step. Changes flow from layer to rows
 * through updateEffects, addEffect and removeEffect, and row selection flows back through
 * updateSelectionInLayer. Edits that change the layer go as commands onto the project's undo
 * stack. Serialised effects are written by writeItem and read back by effectListReadEffect, which
 * the clipboard and drag readers share, so the field order on both sides must match. No layer is
 * stored: methods ask selectedLayer when they run, and its answer may be null.
 */
#include "ui/panels/EffectList.h"

#include "app/Log.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/EffectRemove.h"
#include "project/commands/EffectReset.h"
#include "project/commands/EffectSwap.h"
#include "project/commands/EffectToggle.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"
#include "render/plugin-host/EffectFactory.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/MaskList.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

namespace {

const char *const effectListLog = "ui_effect-list";

// Far beyond any real selection of effects, so a forged clipboard cannot keep the program busy.
constexpr int maximumPastedEffects = 256;

// Reads one record's type id and body into a new effect; null (the reason in *failure) when the
// plug-in is missing or the body cannot be read whole.
Project::Effects::Effect *effectListReadEffect(QDataStream &stream, const QString &typeId, QString *failure)
{
    // Callers read the type id without checking the stream, so a record cut off inside the id is
    // caught here, before the factory is asked for a half-read name.
    if (stream.status() != QDataStream::Ok) {
        *failure = QStringLiteral("the data is damaged");
        return nullptr;
    }
    // A record carries no length, so when the plug-in is missing the body cannot be skipped to
    // reach the next record. That is why callers give up the whole payload on null.
    Project::Effects::Effect *effect = EffectFactory::instance().create(typeId);
    if (!effect) {
        *failure = QStringLiteral("the effect %1 is not available").arg(typeId);
        return nullptr;
    }
    stream >> *effect;
    if (stream.status() != QDataStream::Ok) {
        *failure = QStringLiteral("the data is damaged");
        // Nothing else holds the partly read effect yet, so it has to be freed here.
        delete effect;
        return nullptr;
    }
    return effect;
}

} // namespace

EffectList::EffectList(QWidget *parent)
    : EditableItemList(effectListLog, parent)
{
    LOG_INFO(effectListLog) << "EffectList()";
    // Clicks in the list reach the effects only through this connection; the rows themselves do
    // not write their selection.
    connect(this, &WidgetList::selectionChanged, this, &EffectList::updateSelectionInLayer);
    m_hide = newMenuAction(tr("Hide"), false);
    m_show = newMenuAction(tr("Show"), false);
    for (QAction *action : {cutAction(), copyAction(), pasteAction()})
        menu()->addAction(action);
    menu()->addSeparator();
    menu()->addAction(resetAction());
    menu()->addSeparator();
    menu()->addAction(m_show);
    menu()->addAction(m_hide);
    menu()->addSeparator();
    menu()->addAction(deleteAction());
    menu()->addAction(duplicateAction());
    connect(m_show, &QAction::triggered, this, &EffectList::showSelectedItems);
    connect(m_hide, &QAction::triggered, this, &EffectList::hideSelectedItems);
    bindClipboardActions(ActionController::Effect, false);
}

QString EffectList::effectMimeType()
{
    return QStringLiteral("application/com.tallux.brelvo.effect");
}

QString EffectList::mimeType() const
{
    return effectMimeType();
}

// With several layers selected, the list works on the first one only. Null means no project or no
// selected layer, and callers have to test for it.
Project::Layer *EffectList::selectedLayer() const
{
    return project() ? project()->firstSelectedLayer() : nullptr;
}

EffectItem *EffectList::newRow(Project::Effects::Effect *effect, QWidget *parent)
{
    return new EffectItem(project(), effect, parent);
}

void EffectList::updateEffects()
{
    LOG_INFO(effectListLog) << "EffectList::updateEffects()";
    Project::Layer *layer = selectedLayer();
    if (!layer)
        return;
    if (count() > 0)
        clear();
    // Inserting at count() appends, so rows end up in the layer's order. Each effect's stored
    // selection is handed to its new row, which means addWidgetAt emits effectsSelected once for
    // every selected effect during a rebuild.
    for (Project::Effects::Effect *effect : layer->effects())
        addWidgetAt(newRow(effect, this), count(), effect->isSelected());
}

void EffectList::addEffect(Project::Effects::Effect *effect, int index)
{
    if (effect)
        addWidgetAt(newRow(effect, this), index, effect->isSelected());
}

void EffectList::removeEffect(Project::Effects::Effect *effect)
{
    for (int i = 0; i < count(); ++i) {
        auto *row = qobject_cast<EffectItem *>(widgetAt(i));
        if (row && row->effect() == effect) {
            deleteWidget(row);
            // Stops at once because deleting a row shifts the indexes the loop runs on; an effect
            // is expected to have one row at most.
            return;
        }
    }
}

void EffectList::addWidgetAt(WidgetListItem *widget, int index, bool setSelected)
{
    auto *row = qobject_cast<EffectItem *>(widget);
    LOG_INFO(effectListLog) << "EffectList::addWidget()" << (row && row->effect() ? row->effect()->displayName() : QString());
    WidgetList::addWidgetAt(widget, index, setSelected);
    // The same row can pass through here more than once, for instance when it is taken out and put
    // back. The unique connection keeps one selection of a mask from calling
    // updateSelectionFromMask twice.
    if (row)
        connect(row, &EffectItem::masksSelected, this, &EffectList::updateSelectionFromMask, Qt::UniqueConnection);
    if (setSelected) {
        widget->setFocus(Qt::OtherFocusReason);
        emit effectsSelected();
    }
}

void EffectList::updateSelectionInLayer(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected)
{
    LOG_INFO(effectListLog) << "EffectList::updateSelectionInLayer()" << selected.size() << deselected.size();
    for (WidgetListItem *widget : deselected) {
        auto *row = qobject_cast<EffectItem *>(widget);
        // A widget named in both lists stays selected, so it is skipped here instead of being
        // switched off and on again.
        if (row && !selected.contains(widget) && row->effect())
            row->effect()->setSelected(false);
    }
    // Clearing the selection ends here: the effects are already unmarked, and effectsSelected is
    // emitted only when something is selected.
    if (selected.isEmpty())
        return;
    for (WidgetListItem *widget : selected)
        if (auto *row = qobject_cast<EffectItem *>(widget); row && row->effect())
            row->effect()->setSelected(true);
    emit effectsSelected();
}

// Runs as a slot of a row's masksSelected signal and finds the row through sender(); called
// directly there is no sender, so no row is deselected. Picking a mask takes the selection off the
// effect row that contains it.
void EffectList::updateSelectionFromMask()
{
    LOG_INFO(effectListLog) << "EffectList::updateSelectionFromMask()";
    if (auto *row = qobject_cast<EffectItem *>(sender()))
        setWidgetSelected(row, false);
    emit effectsSelected();
}

bool EffectList::canPaste() const
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!selectedLayer() || !data)
        return false;
    if (data->hasFormat(effectMimeType()))
        return true;
    // Masks need an effect to go into, so a mask payload also requires a selected row, whereas an
    // effect payload needs just the layer.
    return data->hasFormat(MaskList::maskMimeType()) && !selectedWidgets().isEmpty();
}

void EffectList::showContextMenu(const QPoint &pos)
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    enableActionsForSelection(!selected.isEmpty());
    const bool paste = canPaste();
    // Set after enableActionsForSelection so that the clipboard, not the selection, decides: paste
    // stays possible with no row selected.
    pasteAction()->setEnabled(paste);
    for (WidgetListItem *widget : selected) {
        auto *row = qobject_cast<EffectItem *>(widget);
        if (!row || !row->effect())
            continue;
        // A mixed selection enables both actions. With one active and one inactive effect
        // selected, the first enables Hide and the second Show.
        if (row->effect()->isActive())
            m_hide->setEnabled(true);
        else
            m_show->setEnabled(true);
    }
    if (!selected.isEmpty() || paste)
        menu()->exec(mapToGlobal(pos));
}

void EffectList::copySelectedItems()
{
    for (WidgetListItem *widget : selectedWidgets()) {
        auto *row = qobject_cast<EffectItem *>(widget);
        // The first selected row with selected masks takes over the whole copy: its masks are
        // copied and the effects of the other selected rows are not.
        if (row && row->hasSelectedMasks()) {
            row->maskList()->copySelectedItems();
            return;
        }
    }
    EditableItemList::copySelectedItems();
}

bool EffectList::writeItem(QDataStream &stream, WidgetListItem *widget) const
{
    auto *row = qobject_cast<EffectItem *>(widget);
    if (!row || !row->effect())
        return false;
    // The type id comes first because the reader needs it to create the right effect before that
    // effect can read its own body.
    stream << row->effect()->type() << *row->effect();
    return true;
}

QString EffectList::cutText(int count) const
{
    return count == 1 ? tr("Cut effect") : tr("Cut %1 effects").arg(count);
}

QString EffectList::duplicateText(int count) const
{
    return count == 1 ? tr("Duplicate effect") : tr("Duplicate effects");
}

QList<Project::Effects::Effect *> EffectList::effectsFromClipboardPayload(const QByteArray &data)
{
    QList<Project::Effects::Effect *> effects;
    QDataStream stream(data);
    QString failure;
    while (!stream.atEnd()) {
        // Tested only while data remains, so exactly 256 records are accepted and a 257th rejects
        // the payload.
        if (effects.size() >= maximumPastedEffects) {
            failure = QStringLiteral("it holds too many effects");
            break;
        }
        QString typeId;
        stream >> typeId;
        Project::Effects::Effect *effect = effectListReadEffect(stream, typeId, &failure);
        if (!effect)
            break;
        effects << effect;
    }
    if (!failure.isEmpty()) {
        LOG_WARNING(effectListLog) << QStringLiteral("EffectList: nothing was pasted, %1.").arg(failure);
        // All or nothing: if the third of four records is damaged, the two already built are
        // deleted too, so a paste never adds part of a payload. An empty payload also gives an
        // empty list, but without a warning.
        qDeleteAll(effects);
        return {};
    }
    return effects;
}

void EffectList::pasteItems()
{
    if (!canPaste() || !project())
        return;
    Project::Layer *layer = selectedLayer();
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QUndoStack *stack = project()->undoStack();
    // Each paste is one step of the history, and only a paste that adds something is one: an
    // empty step would make the user's next undo seem to do nothing.
    if (data->hasFormat(effectMimeType())) {
        // Every record is read and checked before anything is pushed.
        const QList<Project::Effects::Effect *> effects = effectsFromClipboardPayload(data->data(effectMimeType()));
        if (effects.isEmpty())
            return;
        stack->beginMacro(tr("Paste effect(s)"));
        const int index = currentIndex(0);
        for (Project::Effects::Effect *effect : effects)
            stack->push(new Project::Commands::EffectAdd(layer, effect, index));
        stack->endMacro();
    }
    if (!data->hasFormat(MaskList::maskMimeType()))
        return;
    QList<EffectItem *> rows;
    for (WidgetListItem *widget : selectedWidgets())
        if (auto *row = qobject_cast<EffectItem *>(widget))
            rows.append(row);
    // These masks are built only to learn whether the payload can be read, then deleted. Each
    // row's pasteMask does the real work, and checking first avoids opening a macro that would
    // stay empty.
    const QList<Project::Masks::Mask *> masks = MaskList::masksFromClipboardPayload(data->data(MaskList::maskMimeType()));
    const bool readable = !masks.isEmpty();
    qDeleteAll(masks);
    if (rows.isEmpty() || !readable)
        return;
    stack->beginMacro(tr("Paste mask(s)"));
    for (EffectItem *row : qAsConst(rows))
        row->pasteMask();
    stack->endMacro();
}

void EffectList::deleteSelectedItems()
{
    Project::Layer *layer = selectedLayer();
    const QList<QPair<int, WidgetListItem *>> selected = selectedWidgetsWithIndex();
    if (!layer || selected.isEmpty() || !project())
        return;
    QList<QPair<int, Project::Effects::Effect *>> effects;
    for (const auto &entry : selected) {
        auto *row = qobject_cast<EffectItem *>(entry.second);
        if (!row)
            continue;
        // A row with selected masks loses those masks and keeps its effect. With rows 0, 2 and 3
        // selected and masks selected in row 2, one EffectRemove takes the effects of rows 0 and
        // 3.
        if (row->hasSelectedMasks())
            row->maskList()->deleteSelectedItems();
        else if (row->effect())
            effects << qMakePair(entry.first, row->effect().data());
    }
    if (!effects.isEmpty())
        project()->undoStack()->push(new Project::Commands::EffectRemove(layer, effects));
}

void EffectList::resetSelectedItems()
{
    pushForEachSelected(tr("Reset %1 effects").arg(selectedWidgets().size()), [](WidgetListItem *widget) -> QUndoCommand * {
        auto *row = qobject_cast<EffectItem *>(widget);
        return row && row->effect() ? new Project::Commands::EffectReset(row->effect(), true) : nullptr;
    });
}

void EffectList::toggleSelected(bool show)
{
    pushForEachSelected(tr("Toggle effects"), [show](WidgetListItem *widget) -> QUndoCommand * {
        auto *row = qobject_cast<EffectItem *>(widget);
        // EffectToggle is given no target state, so rows already in the wanted state must be left
        // out. Showing one active and one inactive effect creates a command for the second alone.
        if (!row || !row->effect() || row->effect()->isActive() == show)
            return nullptr;
        return new Project::Commands::EffectToggle(row->effect(), true);
    });
}

void EffectList::showSelectedItems()
{
    toggleSelected(true);
}

void EffectList::hideSelectedItems()
{
    toggleSelected(false);
}

Project::Effects::Effect *EffectList::effectFromDragPayload(const QByteArray &data, QUuid *id)
{
    QDataStream stream(data);
    QUuid effectId;
    QString typeId;
    stream >> effectId >> typeId;
    QString failure;
    Project::Effects::Effect *effect = effectListReadEffect(stream, typeId, &failure);
    // A drag carries exactly one effect, so bytes left after its body mean the payload is
    // malformed and the effect is dropped. The caller's id is written only on success.
    if (effect && !stream.atEnd()) {
        failure = QStringLiteral("the data is damaged");
        delete effect;
        effect = nullptr;
    }
    if (!effect) {
        LOG_WARNING(effectListLog) << QStringLiteral("EffectList: a dropped effect was not added, %1.").arg(failure);
        return nullptr;
    }
    if (id)
        *id = effectId;
    return effect;
}

WidgetListItem *EffectList::widgetFromMimeData(const QByteArray &data)
{
    QDataStream stream(data);
    QUuid id;
    stream >> id;
    // Without this check an id that failed to read would be compared with the rows.
    if (stream.status() == QDataStream::Ok) {
        // A matching id means the drag began in this list, so the existing row is returned to be
        // moved. Otherwise a new effect and a row without a parent are built.
        for (int i = 0; i < count(); ++i)
            if (widgetAt(i)->uuid() == id)
                return widgetAt(i);
    }
    // Takes the whole payload again, id included, because it opens its own stream from the first
    // byte.
    Project::Effects::Effect *effect = effectFromDragPayload(data);
    return effect ? newRow(effect, nullptr) : nullptr;
}

void EffectList::moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy)
{
    Project::Layer *layer = selectedLayer();
    LOG_INFO(effectListLog) << "EffectList::moveWidget()" << (layer ? layer->displayName() : QStringLiteral("(none)"));
    // The rows must move first: the loop below reads the new order from them, and EffectSwap
    // receives that complete order. Moving A behind C in A, B, C hands over B, C, A.
    WidgetList::moveWidget(widget, fromIndex, toIndex, false);
    if (!layer || !project())
        return;
    QList<Project::Effects::Effect *> effects;
    for (int i = 0; i < count(); ++i)
        if (auto *row = qobject_cast<EffectItem *>(widgetAt(i)); row && row->effect())
            effects << row->effect();
    auto *row = qobject_cast<EffectItem *>(widget);
    const QString name = row && row->effect() ? row->effect()->displayName() : QString();
    pushReorder(new Project::Commands::EffectSwap(layer, effects), fromIndex, isCopy, name, layer->displayName());
}

bool EffectList::ownerHolds(WidgetListItem *widget) const
{
    auto *row = qobject_cast<EffectItem *>(widget);
    Project::Layer *layer = selectedLayer();
    // Asks the layer by effect id instead of looking at the rows, since a row can exist here while
    // its effect is not in the layer.
    return row && row->effect() && layer && layer->hasEffect(row->effect()->id());
}

// The widget must be an EffectItem with an effect and still be in the list, because the cast is
// unchecked and the command records the row's present index.
QUndoCommand *EffectList::removal(WidgetListItem *widget)
{
    auto *row = static_cast<EffectItem *>(widget);
    return new Project::Commands::EffectRemove(selectedLayer(), row->effect(), indexOf(row));
}
