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
#include "ui/panels/DragMoveMacro.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/MaskList.h"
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

const char *const effectListLog = "ui_effect-list";

// Far beyond any real selection of effects, so a forged clipboard cannot keep the program busy.
constexpr int maximumPastedEffects = 256;

// Reads one record's type id and body into a new effect; null (the reason in *failure) when the
// plug-in is missing or the body cannot be read whole.
Project::Effects::Effect *effectListReadEffect(QDataStream &stream, const QString &typeId, QString *failure)
{
    if (stream.status() != QDataStream::Ok) {
        *failure = QStringLiteral("the data is damaged");
        return nullptr;
    }
    Project::Effects::Effect *effect = EffectFactory::instance().create(typeId);
    if (!effect) {
        *failure = QStringLiteral("the effect %1 is not available").arg(typeId);
        return nullptr;
    }
    stream >> *effect;
    if (stream.status() != QDataStream::Ok) {
        *failure = QStringLiteral("the data is damaged");
        delete effect;
        return nullptr;
    }
    return effect;
}

} // namespace

EffectList::EffectList(QWidget *parent)
    : WidgetList(parent)
{
    LOG_INFO(effectListLog) << "EffectList()";
    setSelectionMode(2);
    connect(this, &WidgetList::selectionChanged, this, &EffectList::updateSelectionInLayer);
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
    m_hide = makeAction(tr("Hide"), false);
    m_show = makeAction(tr("Show"), false);
    m_reset = makeAction(tr("Reset"), false);
    m_delete = makeAction(tr("Delete"), true);
    m_duplicate = makeAction(tr("Duplicate"), true);
    m_menu->addAction(m_cut);
    m_menu->addAction(m_copy);
    m_menu->addAction(m_paste);
    m_menu->addSeparator();
    m_menu->addAction(m_reset);
    m_menu->addSeparator();
    m_menu->addAction(m_show);
    m_menu->addAction(m_hide);
    m_menu->addSeparator();
    m_menu->addAction(m_delete);
    m_menu->addAction(m_duplicate);

    connect(m_cut, &QAction::triggered, this, &EffectList::cutSelectedItems);
    connect(m_copy, &QAction::triggered, this, &EffectList::copySelectedItems);
    connect(m_paste, &QAction::triggered, this, &EffectList::pasteItems);
    connect(m_reset, &QAction::triggered, this, &EffectList::resetSelectedItems);
    connect(m_show, &QAction::triggered, this, &EffectList::showSelectedItems);
    connect(m_hide, &QAction::triggered, this, &EffectList::hideSelectedItems);
    connect(m_duplicate, &QAction::triggered, this, &EffectList::duplicateSelectedItems);
    connect(m_delete, &QAction::triggered, this, &EffectList::deleteSelectedItems);
    if (m_actionController) {
        const int group = ActionController::Effect;
        m_actionController->bindAction(ActionController::Cut, m_cut, group);
        m_actionController->bindAction(ActionController::Copy, m_copy, group);
        m_actionController->bindAction(ActionController::Paste, m_paste, group);
        m_actionController->bindAction(ActionController::Duplicate, m_duplicate, group);
        m_actionController->bindAction(ActionController::Delete, m_delete, group);
    }
    connect(this, &QWidget::customContextMenuRequested, this, &EffectList::showContextMenu);
}

EffectList::~EffectList()
{
    DragMoveMacro::close(this);
}

QString EffectList::effectMimeType()
{
    return QStringLiteral("application/com.tallux.brelvo.effect");
}

QString EffectList::mimeType() const
{
    return effectMimeType();
}

void EffectList::setProject(Project::Project *newProject)
{
    m_project = newProject;
}

Project::Layer *EffectList::selectedLayer() const
{
    return m_project ? m_project->firstSelectedLayer() : nullptr;
}

EffectItem *EffectList::newRow(Project::Effects::Effect *effect, QWidget *parent)
{
    return new EffectItem(m_project, effect, parent);
}

void EffectList::updateEffects()
{
    LOG_INFO(effectListLog) << "EffectList::updateEffects()";
    Project::Layer *layer = selectedLayer();
    if (!layer)
        return;
    if (count() > 0)
        clear();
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
            return;
        }
    }
}

void EffectList::clear()
{
    LOG_INFO(effectListLog) << "EffectList::clear()";
    deleteAllWidgets();
}

void EffectList::addWidget(WidgetListItem *widget, bool setSelected)
{
    addWidgetAt(widget, count(), setSelected);
}

void EffectList::addWidgetAt(WidgetListItem *widget, int index, bool setSelected)
{
    auto *row = qobject_cast<EffectItem *>(widget);
    LOG_INFO(effectListLog) << "EffectList::addWidget()" << (row && row->effect() ? row->effect()->displayName() : QString());
    WidgetList::addWidgetAt(widget, index, setSelected);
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
        if (row && !selected.contains(widget) && row->effect())
            row->effect()->setSelected(false);
    }
    if (selected.isEmpty())
        return;
    for (WidgetListItem *widget : selected)
        if (auto *row = qobject_cast<EffectItem *>(widget); row && row->effect())
            row->effect()->setSelected(true);
    emit effectsSelected();
}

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
    return data->hasFormat(MaskList::maskMimeType()) && !selectedWidgets().isEmpty();
}

void EffectList::showContextMenu(const QPoint &pos)
{
    const QList<QAction *> actions = {m_cut, m_copy, m_paste, m_hide, m_show, m_reset, m_delete, m_duplicate};
    for (QAction *action : actions)
        action->setEnabled(false);
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (!selected.isEmpty())
        for (QAction *action : {m_cut, m_copy, m_duplicate, m_delete, m_reset})
            action->setEnabled(true);
    const bool paste = canPaste();
    m_paste->setEnabled(paste);
    for (WidgetListItem *widget : selected) {
        auto *row = qobject_cast<EffectItem *>(widget);
        if (!row || !row->effect())
            continue;
        if (row->effect()->isActive())
            m_hide->setEnabled(true);
        else
            m_show->setEnabled(true);
    }
    if (!selected.isEmpty() || paste)
        m_menu->exec(mapToGlobal(pos));
}

void EffectList::copySelectedItems()
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty())
        return;
    for (WidgetListItem *widget : selected) {
        auto *row = qobject_cast<EffectItem *>(widget);
        if (row && row->hasSelectedMasks()) {
            row->maskList()->copySelectedItems();
            return;
        }
    }
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (int i = selected.size() - 1; i >= 0; --i) {
        auto *row = qobject_cast<EffectItem *>(selected.at(i));
        if (row && row->effect())
            stream << row->effect()->type() << *row->effect();
    }
    auto *data = new QMimeData;
    data->setData(effectMimeType(), payload);
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void EffectList::cutSelectedItems()
{
    const int selected = selectedWidgets().size();
    if (selected == 0 || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(selected == 1 ? tr("Cut effect") : tr("Cut %1 effects").arg(selected));
    copySelectedItems();
    deleteSelectedItems();
    stack->endMacro();
}

QList<Project::Effects::Effect *> EffectList::effectsFromClipboardPayload(const QByteArray &data)
{
    QList<Project::Effects::Effect *> effects;
    QDataStream stream(data);
    QString failure;
    while (!stream.atEnd()) {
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
        qDeleteAll(effects);
        return {};
    }
    return effects;
}

void EffectList::pasteItems()
{
    if (!canPaste() || !m_project)
        return;
    Project::Layer *layer = selectedLayer();
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QUndoStack *stack = m_project->undoStack();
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

void EffectList::duplicateSelectedItems()
{
    const int selected = selectedWidgets().size();
    if (selected == 0 || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(selected == 1 ? tr("Duplicate effect") : tr("Duplicate effects"));
    copySelectedItems();
    pasteItems();
    stack->endMacro();
}

void EffectList::deleteSelectedItems()
{
    Project::Layer *layer = selectedLayer();
    const QList<QPair<int, WidgetListItem *>> selected = selectedWidgetsWithIndex();
    if (!layer || selected.isEmpty() || !m_project)
        return;
    QList<QPair<int, Project::Effects::Effect *>> effects;
    for (const auto &entry : selected) {
        auto *row = qobject_cast<EffectItem *>(entry.second);
        if (!row)
            continue;
        if (row->hasSelectedMasks())
            row->maskList()->deleteSelectedItems();
        else if (row->effect())
            effects << qMakePair(entry.first, row->effect().data());
    }
    if (!effects.isEmpty())
        m_project->undoStack()->push(new Project::Commands::EffectRemove(layer, effects));
}

void EffectList::resetSelectedItems()
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    if (selected.size() > 1)
        stack->beginMacro(tr("Reset %1 effects").arg(selected.size()));
    for (WidgetListItem *widget : selected)
        if (auto *row = qobject_cast<EffectItem *>(widget); row && row->effect())
            stack->push(new Project::Commands::EffectReset(row->effect(), true));
    if (selected.size() > 1)
        stack->endMacro();
}

void EffectList::toggleSelected(bool show)
{
    const QList<WidgetListItem *> selected = selectedWidgets();
    if (selected.isEmpty() || !m_project)
        return;
    QUndoStack *stack = m_project->undoStack();
    if (selected.size() > 1)
        stack->beginMacro(tr("Toggle effects"));
    for (WidgetListItem *widget : selected) {
        auto *row = qobject_cast<EffectItem *>(widget);
        if (row && row->effect() && row->effect()->isActive() != show)
            stack->push(new Project::Commands::EffectToggle(row->effect(), true));
    }
    if (selected.size() > 1)
        stack->endMacro();
}

void EffectList::showSelectedItems()
{
    toggleSelected(true);
}

void EffectList::hideSelectedItems()
{
    toggleSelected(false);
}

QByteArray EffectList::mimeData(int index) const
{
    auto *row = qobject_cast<EffectItem *>(widgetAt(index));
    if (!row || !row->effect())
        return {};
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << row->effect()->id() << row->effect()->type() << *row->effect();
    return payload;
}

Project::Effects::Effect *EffectList::effectFromDragPayload(const QByteArray &data, QUuid *id)
{
    QDataStream stream(data);
    QUuid effectId;
    QString typeId;
    stream >> effectId >> typeId;
    QString failure;
    Project::Effects::Effect *effect = effectListReadEffect(stream, typeId, &failure);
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
    if (stream.status() == QDataStream::Ok) {
        for (int i = 0; i < count(); ++i)
            if (widgetAt(i)->uuid() == id)
                return widgetAt(i);
    }
    Project::Effects::Effect *effect = effectFromDragPayload(data);
    return effect ? newRow(effect, nullptr) : nullptr;
}

void EffectList::moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy)
{
    Project::Layer *layer = selectedLayer();
    LOG_INFO(effectListLog) << "EffectList::moveWidget()" << (layer ? layer->displayName() : QStringLiteral("(none)"));
    WidgetList::moveWidget(widget, fromIndex, toIndex, false);
    if (!layer || !m_project)
        return;
    QList<Project::Effects::Effect *> effects;
    for (int i = 0; i < count(); ++i)
        if (auto *row = qobject_cast<EffectItem *>(widgetAt(i)); row && row->effect())
            effects << row->effect();
    QUndoStack *stack = m_project->undoStack();
    bool copyMacro = false;
    if (fromIndex == -1) {
        auto *row = qobject_cast<EffectItem *>(widget);
        const QString name = row && row->effect() ? row->effect()->displayName() : QString();
        const bool shared = !isCopy && DragMoveMacro::open(m_dropSource, stack, tr("Move %1 to %2").arg(name, layer->displayName()));
        if (!shared) {
            stack->beginMacro(tr("Copy %1 to %2").arg(name, layer->displayName()));
            copyMacro = true;
        }
    }
    stack->push(new Project::Commands::EffectSwap(layer, effects));
    if (copyMacro)
        stack->endMacro();
}

void EffectList::deleteWidget(WidgetListItem *widget)
{
    auto *row = qobject_cast<EffectItem *>(widget);
    Project::Layer *layer = selectedLayer();
    if (row && row->effect() && layer && layer->hasEffect(row->effect()->id()) && m_project) {
        // Moved out by a drag that another list took: removed here, inside the receiver's macro.
        m_project->undoStack()->push(new Project::Commands::EffectRemove(layer, row->effect(), indexOf(row)));
        DragMoveMacro::close(this);
        return;
    }
    WidgetList::deleteWidget(widget);
}

void EffectList::mouseMoveEvent(QMouseEvent *event)
{
    WidgetList::mouseMoveEvent(event);
    DragMoveMacro::close(this);
}

void EffectList::dropEvent(QDropEvent *event)
{
    m_dropSource = event->source();
    WidgetList::dropEvent(event);
    m_dropSource = nullptr;
}
