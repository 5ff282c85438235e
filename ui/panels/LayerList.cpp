/*
 * Shows the project's layers as rows and turns what the user does to them into undo commands. The
 * project is the source: its signals insert, remove, reorder and refresh rows in a model that the
 * view reads through a searching proxy, so an index from the view must be mapped to the source
 * before its layer is looked up. Selection goes both ways, and m_selectionSyncEnabled keeps a
 * change that came from the project from being written back to it. Menu actions push commands on
 * the project's undo stack, while dropped files and pictures are passed on as signals.
 */
#include "ui/panels/LayerList.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "project/ColorManagement.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/LayerClipboard.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/commands/CanvasSizeChange.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/LayerRemove.h"
#include "project/commands/MaskAdd.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"
#include "render/plugin-host/EffectFactory.h"
#include "ui/panels/DragMoveMacro.h"
#include "ui/panels/EffectList.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerListModel.h"
#include "ui/panels/LayerListProxyModel.h"
#include "ui/panels/LayerListRoles.h"
#include "ui/panels/MaskList.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/PictureCanvas.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDateTime>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardItem>
#include <QUndoStack>

#include <algorithm>

namespace {

const char *const layerListLog = "ui_layer-list";

bool clipboardHasFormat(const QString &format)
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(format);
}

} // namespace

LayerList::LayerList(QWidget *parent)
    : QListView(parent), m_actionController(ActionController::shared())
{
    LOG_INFO(layerListLog) << "LayerList()";
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    m_delegate = new LayerItemDelegate(this);
    setItemDelegate(m_delegate);
    setFlow(QListView::TopToBottom);
    // The view measures one row and takes the rest to be alike, which holds because the delegate's
    // size hint has a fixed height.
    setUniformItemSizes(true);

    m_model = new LayerListModel(this);
    m_proxy = new LayerListProxyModel(this);
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    // Both calls are needed, as reloadFromProject only adds rows: the order that was refused is
    // thrown away and the project's own put back.
    connect(m_model, &LayerListModel::rowOrderRefused, this, [this] {
        removeAllLayers();
        reloadFromProject();
    });

    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // After setModel, which gives the view a new selection model: a connection made earlier would
    // stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &LayerList::updateSelectionInProject);

    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    buildContextMenu();

    // The list filters its own events, so that eventFilter sees Return before the base class
    // handles the key.
    installEventFilter(this);
}

LayerList::~LayerList()
{
    LOG_INFO(layerListLog) << "~LayerList()";
    removeAllLayers();
    // A list made later binds its own actions under the same ids.
    for (QAction *action : m_menu->actions()) {
        // Hide and Show were never bound and carry no actionId; toInt gives 0 for them, so the
        // isValid test keeps them from being taken for the action with id 0.
        const int id = action->property("actionId").toInt();
        if (action->property("actionId").isValid() && m_actionController->boundAction(id, ActionController::Layer) == action)
            m_actionController->unbindAction(id, ActionController::Layer);
    }
}

void LayerList::buildContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setProperty("qaid", QStringLiteral("edit-page__layer-list__menu"));
    auto make = [this](const QString &text, void (LayerList::*slot)()) {
        auto *action = new QAction(text, m_menu);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_cutAction = make(tr("Cut"), &LayerList::cutSelectedItems);
    m_copyAction = make(tr("Copy"), &LayerList::copySelectedItems);
    // Paste leads to pasteRequested rather than to pasteItems, which handles layers only; the menu
    // also enables it for masks and effects.
    m_pasteAction = new QAction(tr("Paste"), m_menu);
    connect(m_pasteAction, &QAction::triggered, this, &LayerList::pasteRequested);
    m_hideAction = make(tr("Hide"), &LayerList::hideSelectedItems);
    m_showAction = make(tr("Show"), &LayerList::showSelectedItems);
    m_lockAction = make(tr("Lock"), &LayerList::lockSelectedItems);
    m_unlockAction = make(tr("Unlock"), &LayerList::unlockSelectedItems);
    m_deleteAction = make(tr("Delete"), &LayerList::deleteSelectedItems);
    m_duplicateAction = make(tr("Duplicate"), &LayerList::duplicateSelectedItems);
    m_renameAction = make(tr("Rename"), &LayerList::renameSelectedItem);
    m_trimAction = make(tr("Trim canvas to layer"), &LayerList::trimCanvasToSelectedItem);

    const QList<QPair<int, QAction *>> bound = {
        {ActionController::Cut, m_cutAction},       {ActionController::Copy, m_copyAction},
        {ActionController::Paste, m_pasteAction},   {ActionController::Lock, m_lockAction},
        {ActionController::Unlock, m_unlockAction}, {ActionController::Rename, m_renameAction},
        {ActionController::Delete, m_deleteAction}, {ActionController::Duplicate, m_duplicateAction},
        {ActionController::TrimCanvas, m_trimAction},
    };
    for (const auto &binding : bound) {
        m_actionController->bindAction(binding.first, binding.second, ActionController::Layer, false);
        binding.second->setProperty("actionId", binding.first);
        binding.second->setShortcutVisibleInContextMenu(binding.first != ActionController::TrimCanvas);
    }

    m_menu->addAction(m_cutAction);
    m_menu->addAction(m_copyAction);
    m_menu->addAction(m_pasteAction);
    m_menu->addSeparator();
    m_menu->addAction(m_showAction);
    m_menu->addAction(m_hideAction);
    m_menu->addSeparator();
    m_menu->addAction(m_lockAction);
    m_menu->addAction(m_unlockAction);
    m_menu->addSeparator();
    m_menu->addAction(m_renameAction);
    m_menu->addAction(m_deleteAction);
    m_menu->addAction(m_duplicateAction);
    m_menu->addAction(m_trimAction);
    connect(this, &QWidget::customContextMenuRequested, this, &LayerList::showContextMenu);
}

void LayerList::setProject(Project::Project *project)
{
    LOG_INFO(layerListLog) << "LayerList::setProject()";
    // Null while the rows go, so that a selection change on the way cannot be written to either
    // project. No rows are filled here: they come with projectLoaded and layerAdded.
    m_project = nullptr;
    removeAllLayers();
    m_project = project;
    m_model->setProject(project);
    m_delegate->setProject(project);
    if (!project)
        return;
    // Unique: the same project handed over again must not fill the rows twice.
    connect(project, &Project::Project::projectLoaded, this, &LayerList::reloadFromProject, Qt::UniqueConnection);
    connect(project, &Project::Project::layerAdded, this, &LayerList::addLayer, Qt::UniqueConnection);
    connect(project, &Project::Project::layerRemoved, this, &LayerList::removeLayer, Qt::UniqueConnection);
    connect(project, &Project::Project::layerSelectionChanged, this, &LayerList::updateSelectionFromProject,
            Qt::UniqueConnection);
    connect(project, &Project::Project::layersReordered, this, &LayerList::updateLayerOrderFromProject,
            Qt::UniqueConnection);
}

Project::Layer *LayerList::layerAt(const QModelIndex &index) const
{
    // Takes an index of m_model. One that comes from the view belongs to the proxy and must pass
    // through mapToSource first, or no item is found for it.
    if (!m_project || !index.isValid())
        return nullptr;
    QStandardItem *item = m_model->itemFromIndex(index);
    if (!item)
        return nullptr;
    return m_project->layerById(item->data(LayerIdRole).toUuid());
}

QModelIndex LayerList::indexForLayer(Project::Layer *layer) const
{
    // A linear search over the source rows, so a layer hidden by the search is found too. The
    // result is a source index, to be mapped with mapFromSource before the view or its selection
    // uses it.
    if (!layer)
        return QModelIndex();
    const QUuid id = layer->id();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->data(LayerIdRole).toUuid() == id)
            return m_model->index(row, 0);
    }
    return QModelIndex();
}

void LayerList::addLayer(Project::Layer *layerToAdd)
{
    if (!layerToAdd || !m_project)
        return;
    LOG_INFO(layerListLog) << QStringLiteral("LayerList::addLayer(%1)").arg(layerToAdd->name());
    auto *item = new QStandardItem(layerToAdd->name());
    // Without the drop flag a dragged row can land between rows but not on one.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    item->setData(layerToAdd->id(), LayerIdRole);
    updateModel(item, layerToAdd);
    connect(layerToAdd, &Project::Layer::stateChanged, this, &LayerList::updateLayerState, Qt::UniqueConnection);
    // The row number is the layer's place in the project; selectLayers and the remove command are
    // given source rows and rely on the two being equal.
    m_model->insertRow(m_project->indexOfLayer(layerToAdd), item);
    if (layerToAdd->selected())
        selectionModel()->select(m_proxy->mapFromSource(item->index()), QItemSelectionModel::ClearAndSelect);
}

void LayerList::updateModel(QStandardItem *item, Project::Layer *layer)
{
    if (!item || !layer)
        return;
    item->setData(layer->name(), Qt::DisplayRole);
    item->setData(Project::Layer::layerTypeName(layer->type()), LayerTypeRole);
    item->setData(layer->visible(), LayerVisibleRole);
    item->setData(layer->locked(), LayerLockedRole);
    if (auto *solid = qobject_cast<Project::SolidLayer *>(layer)) {
        const QPoint screenPoint = parentWidget() ? parentWidget()->mapToGlobal(pos()) : mapToGlobal(QPoint());
        const int intent = m_project ? int(m_project->renderingIntent()) : 0;
        item->setData(ColorManagement::toDisplayColor(solid->color(), screenPoint, intent), SolidColorRole);
    } else if (auto *image = qobject_cast<Project::ImageLayer *>(layer)) {
        // No current item, or one that is no image item, counts as offline, and the delegate then
        // draws the missing-picture icon.
        auto *current = dynamic_cast<Project::ImageLayerItem *>(image->currentItem());
        item->setData(current && current->isAssetOnline(), CurrentItemOnlineRole);
        item->setData(image->currentItemId(), CurrentItemIdRole);
    }
}

void LayerList::updateLayerState()
{
    auto *layer = qobject_cast<Project::Layer *>(sender());
    if (!layer)
        return;
    const QModelIndex index = indexForLayer(layer);
    if (index.isValid())
        updateModel(m_model->itemFromIndex(index), layer);
}

void LayerList::removeLayer(Project::Layer *layerToRemove)
{
    if (!layerToRemove)
        return;
    const QModelIndex index = indexForLayer(layerToRemove);
    if (index.isValid()) {
        // While the row goes, the selection still names it but the project no longer lists the
        // layer: the selection is written back once the row is gone.
        m_selectionSyncEnabled = false;
        m_model->removeRow(index.row());
        m_selectionSyncEnabled = true;
        updateSelectionInProject(QItemSelection(), QItemSelection());
    }
    disconnect(layerToRemove, &Project::Layer::stateChanged, this, &LayerList::updateLayerState);
}

void LayerList::removeAllLayers()
{
    // The project's signals are held while the rows go, so that nothing it would announce in
    // between comes back to this list. The former state is restored, not simply switched on, in
    // case a caller had blocked them already.
    const bool wasBlocked = m_project ? m_project->blockSignals(true) : false;
    m_model->clear();
    if (m_project)
        m_project->blockSignals(wasBlocked);
}

void LayerList::reloadFromProject()
{
    if (!m_project)
        return;
    // The rows take the project's selection as it is. Written back row by row, it would leave one
    // layer selected, and deselecting a layer deselects its masks and effects too.
    m_selectionSyncEnabled = false;
    for (Project::Layer *layer : m_project->layers())
        addLayer(layer);
    m_selectionSyncEnabled = true;
    // All selected rows are set in one step now. With no selected layer the call is left out, as
    // it would also take the focus from the list.
    if (m_project->hasSelectedLayers())
        updateSelectionFromProject();
}

void LayerList::updateLayerOrderFromProject()
{
    LOG_INFO(layerListLog) << "LayerList::updateLayerOrderFromProject()";
    if (!m_project)
        return;
    const bool wasBlocked = blockSignals(true);
    // The rows are cloned in the project's order and compared place by place. Rows A, B, C against
    // a project order of B, A, C differ at 0, so the model is emptied and refilled; with equal
    // orders the clones are deleted and the rows left alone. Clones are needed because clear()
    // deletes the items it holds.
    QList<QStandardItem *> clones;
    bool changed = false;
    const QList<LayerPtr> &layers = m_project->layers();
    for (int i = 0; i < layers.size(); ++i) {
        const QModelIndex index = indexForLayer(layers.at(i));
        if (!index.isValid())
            continue;
        QStandardItem *clone = m_model->itemFromIndex(index)->clone();
        clones.append(clone);
        if (!changed) {
            QStandardItem *atRow = m_model->item(i);
            changed = !atRow || atRow->data(LayerIdRole) != clone->data(LayerIdRole);
        }
    }
    if (changed) {
        m_model->clear();
        for (QStandardItem *clone : clones)
            m_model->appendRow(clone);
    } else {
        qDeleteAll(clones);
    }
    blockSignals(wasBlocked);
}

void LayerList::updateSelectionFromProject()
{
    LOG_INFO(layerListLog) << "LayerList::updateSelectionFromProject()";
    if (!m_project)
        return;
    // This blocks signals of the list itself, not of its selection model, so the write-back to the
    // project has to be stopped by m_selectionSyncEnabled as well.
    const bool wasBlocked = blockSignals(true);
    if (m_project->hasSelectedLayers()) {
        QItemSelection selection;
        for (Project::Layer *layer : m_project->layers()) {
            if (!layer->selected())
                continue;
            const QModelIndex index = m_proxy->mapFromSource(indexForLayer(layer));
            if (index.isValid())
                selection.select(index, index);
        }
        QModelIndexList wanted = selection.indexes();
        QModelIndexList current = selectionModel()->selectedIndexes();
        std::sort(wanted.begin(), wanted.end());
        std::sort(current.begin(), current.end());
        if (wanted != current) {
            // Without this the write-back would hand the project just the rows the search lets
            // through, and selected layers hidden by it would be missing.
            m_selectionSyncEnabled = false;
            selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
            m_selectionSyncEnabled = true;
        }
    } else {
        clearFocus();
        clearSelection();
    }
    blockSignals(wasBlocked);
}

void LayerList::updateSelectionInProject(const QItemSelection &, const QItemSelection &)
{
    // The two arguments are only the difference, so they are ignored and the whole selection is
    // read each time; removeLayer can therefore call this with empty ones.
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    QStringList rows;
    for (const QModelIndex &index : indexes)
        rows << QString::number(index.row());
    LOG_INFO(layerListLog) << QStringLiteral("LayerList::updateSelectionInProject(%1)").arg(rows.join(QStringLiteral(", ")));
    if (!m_selectionSyncEnabled || !m_project)
        return;
    if (selectionModel()->hasSelection()) {
        // The project counts layers as the source does: under a search, view row 1 may be source
        // row 5.
        QList<int> modelRows;
        for (const QModelIndex &index : indexes)
            modelRows << m_proxy->mapToSource(index).row();
        m_project->selectLayers(modelRows);
    } else {
        m_project->clearLayerSelection();
    }
}

void LayerList::selectAll()
{
    if (!m_project)
        return;
    // Goes over the project's layers, not the rows, so layers hidden by the search are selected
    // too. Each layer's signals are held meanwhile, and the rows follow in one step at the end.
    for (Project::Layer *layer : m_project->layers()) {
        const bool wasBlocked = layer->blockSignals(true);
        layer->setSelected(true);
        layer->blockSignals(wasBlocked);
    }
    updateSelectionFromProject();
}

void LayerList::setSearch(const QString &text)
{
    m_proxy->setSearchString(text);
}

bool LayerList::eventFilter(QObject *watched, QEvent *event)
{
    // Return opens the editor on the current row, even when several are selected. While one is
    // open the key is left alone, since there it commits the name. The event is not consumed here:
    // it goes on to the base class.
    if (watched == this && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && selectionModel()->hasSelection()
            && state() != QAbstractItemView::EditingState)
            edit(currentIndex());
    }
    return QListView::eventFilter(watched, event);
}

void LayerList::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
    emit listActivated();
}

void LayerList::startDrag(Qt::DropActions supportedActions)
{
    // A move puts copies of the dragged rows at the drop and then takes the old rows away, with
    // their selection: the moved layers stay selected in the project meanwhile, and their new
    // rows take the selection back.
    m_selectionSyncEnabled = false;
    // Returns only when the drag is over, drop included, so the flag is off for all the row
    // changes of a move.
    QListView::startDrag(supportedActions);
    m_selectionSyncEnabled = true;
    updateSelectionFromProject();
}

// Commands.

QList<Project::Layer *> LayerList::selectedLayers() const
{
    QList<Project::Layer *> layers;
    for (const QModelIndex &index : selectedIndexes()) {
        if (Project::Layer *layer = layerAt(m_proxy->mapToSource(index)))
            layers.append(layer);
    }
    return layers;
}

int LayerList::pasteRow() const
{
    // A source row, 0 with nothing selected. pasteItems asks again for each layer it adds, as an
    // added row can shift the selected ones.
    const QModelIndexList indexes = selectedIndexes();
    return indexes.isEmpty() ? 0 : m_proxy->mapToSource(indexes.first()).row();
}

bool LayerList::canPasteIntoSelection() const
{
    if (!clipboardHasFormat(App::maskMimeType) && !clipboardHasFormat(App::effectMimeType))
        return false;
    const QList<Project::Layer *> layers = selectedLayers();
    return std::any_of(layers.begin(), layers.end(), [](Project::Layer *layer) { return !layer->locked(); });
}

void LayerList::showContextMenu(const QPoint &pos)
{
    // Everything starts disabled, and each selected layer then enables what applies to it, so the
    // menu is the sum over the selection: one locked and one unlocked layer together enable Lock,
    // Unlock, Cut and Delete.
    const QList<QAction *> actions = {m_cutAction,    m_copyAction,   m_pasteAction,     m_hideAction,
                                      m_showAction,   m_lockAction,   m_unlockAction,    m_deleteAction,
                                      m_duplicateAction, m_renameAction, m_trimAction};
    for (QAction *action : actions)
        action->setEnabled(false);
    m_trimAction->setVisible(false);

    const QModelIndexList indexes = selectedIndexes();
    const bool single = indexes.size() == 1;
    m_renameAction->setEnabled(single);
    bool onlyImages = true;
    for (const QModelIndex &index : indexes) {
        Project::Layer *layer = layerAt(m_proxy->mapToSource(index));
        if (!layer)
            continue;
        m_copyAction->setEnabled(true);
        m_duplicateAction->setEnabled(true);
        if (layer->locked()) {
            m_unlockAction->setEnabled(true);
        } else {
            m_lockAction->setEnabled(true);
            m_cutAction->setEnabled(true);
            m_deleteAction->setEnabled(true);
        }
        (layer->visible() ? m_hideAction : m_showAction)->setEnabled(true);
        if (layer->type() != Project::Layer::Image)
            onlyImages = false;
        else if (single)
            m_trimAction->setEnabled(true);
    }
    // Trim shows when no other kind of layer is selected but is enabled only for a single image;
    // with several images or no selection it stands disabled.
    m_trimAction->setVisible(onlyImages);
    m_pasteAction->setEnabled(clipboardHasFormat(App::layerMimeType) || canPasteIntoSelection());
    m_menu->exec(mapToGlobal(pos));
}

void LayerList::copySelectedItems()
{
    const QModelIndexList indexes = selectedIndexes();
    QList<LayerPtr> layers;
    // Written from the last selected to the first, since pasteItems inserts one after another: if
    // each goes in at row 0, B and then A end up as A, B.
    for (int i = indexes.size() - 1; i >= 0; --i) {
        if (Project::Layer *layer = layerAt(m_proxy->mapToSource(indexes.at(i))))
            layers.append(layer);
    }
    auto *data = new QMimeData;
    data->setData(App::layerMimeType, Project::LayerClipboard::write(layers));
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void LayerList::cutSelectedItems()
{
    // The copy must come first, while the layers are still selected. Locked layers are copied as
    // well but stay in the project.
    copySelectedItems();
    deleteSelectedItems();
}

void LayerList::pasteItems()
{
    if (!m_project || !clipboardHasFormat(App::layerMimeType))
        return;
    const QByteArray body = QApplication::clipboard()->mimeData(QClipboard::Clipboard)->data(App::layerMimeType);
    bool complete = false;
    // The layers read belong to this method until pushLayerAdd is given them, so an incomplete
    // read has to delete them.
    const QList<LayerPtr> layers = Project::LayerClipboard::read(body, m_project, &complete);
    if (!complete) {
        // A damaged or foreign body is refused whole: a part of it is not what the user copied.
        qDeleteAll(layers);
        LOG_WARNING(layerListLog) << "LayerList::pasteItems() refused layer data that cannot be read";
        emit error(tr("The layers on the clipboard cannot be read."));
        return;
    }
    // Each pasted layer is a step of its own, taking along the canvas change a first picture's question makes.
    for (LayerPtr layer : layers)
        m_project->pushLayerAdd(layer, pasteRow(), false);
}

void LayerList::duplicateSelectedItems()
{
    if (!selectionModel()->hasSelection())
        return;
    copySelectedItems();
    pasteItems();
}

void LayerList::deleteSelectedItems()
{
    if (!m_project || selectedIndexes().isEmpty())
        return;
    int lockedCount = 0;
    // The remove command orders the rows itself, so undo puts each layer back where it was.
    QList<QPair<int, LayerPtr>> removed;
    // All rows are gathered before the one command is pushed, because removing a layer would shift
    // the source rows of those after it.
    for (const QModelIndex &index : selectedIndexes()) {
        const QModelIndex source = m_proxy->mapToSource(index);
        Project::Layer *layer = layerAt(source);
        if (!layer)
            continue;
        if (layer->locked())
            ++lockedCount;
        else
            removed.append({source.row(), layer});
    }
    if (!removed.isEmpty())
        m_project->undoStack()->push(new Project::Commands::LayerRemove(m_project, removed));
    // Reported after the unlocked layers are gone: with three selected and one locked, two are
    // deleted and the first message appears.
    if (lockedCount == 1)
        emit error(tr("Layer cannot be deleted because it is locked."));
    else if (lockedCount > 1)
        emit error(tr("Some layers cannot be deleted because they are locked."));
}

void LayerList::setPropertyOfSelected(const QString &macroText, const char *property, bool value)
{
    if (!m_project || !selectionModel()->hasSelection())
        return;
    QUndoStack *stack = m_project->undoStack();
    stack->beginMacro(macroText);
    for (Project::Layer *layer : selectedLayers())
        stack->push(new Project::Commands::LayerPropertyChange(layer, QString::fromLatin1(property), value, true));
    stack->endMacro();
}

void LayerList::showSelectedItems()
{
    setPropertyOfSelected(tr("Show layers"), "visible", true);
}

void LayerList::hideSelectedItems()
{
    setPropertyOfSelected(tr("Hide layers"), "visible", false);
}

void LayerList::lockSelectedItems()
{
    setPropertyOfSelected(tr("Lock layers"), "locked", true);
}

void LayerList::unlockSelectedItems()
{
    setPropertyOfSelected(tr("Unlock layers"), "locked", false);
}

void LayerList::renameSelectedItem()
{
    const QModelIndexList indexes = selectedIndexes();
    // A view index, so no mapping. The delegate makes the editor, and its setModelData pushes the
    // rename.
    if (indexes.size() == 1)
        edit(indexes.first());
}

void LayerList::trimCanvasToSelectedItem()
{
    const QModelIndexList indexes = selectedIndexes();
    if (!m_project || indexes.size() != 1)
        return;
    Project::Layer *layer = layerAt(m_proxy->mapToSource(indexes.first()));
    if (!layer || layer->type() != Project::Layer::Image)
        return;
    // Larger than the device draws: the largest canvas of the picture's proportions, the layer filling it.
    const PictureCanvas canvas(QSize(layer->contentWidth(), layer->contentHeight()));
    auto *change =
        new Project::Commands::CanvasSizeChange(m_project, canvas.size().width(), canvas.size().height(), true);
    QUndoStack *stack = m_project->undoStack();
    // The canvas change and the layer's scale are undone together. The macro borrows the command's
    // text, read before push hands the command to the stack.
    stack->beginMacro(change->text());
    stack->push(change);
    canvas.pushLayerScales(m_project, {layer});
    stack->endMacro();
}

// Drops.

void LayerList::dragEnterEvent(QDragEnterEvent *event)
{
    // The list is in InternalMove mode, where the base class takes only drags that started in it;
    // these kinds from elsewhere are accepted here.
    const QMimeData *data = event->mimeData();
    if (data->hasImage() || data->hasUrls() || data->hasFormat(App::maskMimeType)
        || data->hasFormat(App::effectMimeType))
        event->acceptProposedAction();
    QListView::dragEnterEvent(event);
}

void LayerList::dropEvent(QDropEvent *event)
{
    // The base class moves rows dragged within the list. Below, the first kind present wins: a
    // picture file dragged with both its URL and its image data is passed on as a URL, and no new
    // file is saved.
    QListView::dropEvent(event);
    const QMimeData *data = event->mimeData();
    if (!data)
        return;
    if (data->hasUrls())
        emit urlsDropped(data->urls());
    else if (data->hasImage())
        dropImage(data->imageData());
    else if (data->hasFormat(App::maskMimeType))
        dropMask(event);
    else if (data->hasFormat(App::effectMimeType))
        dropEffect(event);
}

void LayerList::dropImage(const QVariant &imageData)
{
    if (!m_project)
        return;
    // The variant gives a null image when it holds none; that and a failed save end in the same
    // error, and imageDropped is sent only once the file is saved.
    const QImage image = qvariant_cast<QImage>(imageData);
    const QString path = Project::ProjectFile::pastedImagePath(m_project->filesFolder(), QDateTime::currentDateTime());
    if (image.isNull() || !image.save(path, "PNG")) {
        emit error(tr("Failed to paste image data."));
        return;
    }
    emit imageDropped(path);
}

Project::Layer *LayerList::dropTargetLayer(QDropEvent *event) const
{
    // Below the last row indexAt gives an invalid index, which ends in null as having no project
    // does; the callers may use m_project once they have a layer.
    return m_project ? layerAt(m_proxy->mapToSource(indexAt(event->pos()))) : nullptr;
}

bool LayerList::acceptCopyOrMove(QDropEvent *event)
{
    // A link is refused. Accepting changes the event, so callers ask this last, after their own
    // tests.
    const Qt::DropAction action = event->proposedAction();
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return false;
    event->acceptProposedAction();
    return true;
}

void LayerList::dropMask(QDropEvent *event)
{
    Project::Layer *layer = dropTargetLayer(event);
    if (!layer)
        return;
    QUuid id;
    // Held by a unique_ptr so that each refusal below frees it; release() gives it to the command
    // on success. The id is the dragged mask's, and a layer that already has a mask with that id
    // refuses the drop.
    std::unique_ptr<Project::Masks::Mask> mask(MaskList::maskFromDragPayload(event->mimeData()->data(App::maskMimeType), &id));
    if (!mask || layer->hasMask(id) || !acceptCopyOrMove(event))
        return;
    // Read beforehand: within the call the order of arguments is not fixed, and release() could
    // empty the pointer before name() was reached.
    const QString name = mask->name();
    DragMoveMacro::pushDropped(event, m_project->undoStack(), new Project::Commands::MaskAdd(layer, mask.release(), 0),
                               name, layer->name());
}

void LayerList::dropEffect(QDropEvent *event)
{
    // The same order as in dropMask: find the layer, read the payload, refuse an effect the layer
    // already has, and accept the event last.
    Project::Layer *layer = dropTargetLayer(event);
    if (!layer)
        return;
    QUuid id;
    std::unique_ptr<Project::Effects::Effect> effect(
        EffectList::effectFromDragPayload(event->mimeData()->data(App::effectMimeType), &id));
    if (!effect || layer->hasEffect(id) || !acceptCopyOrMove(event))
        return;
    const QString name = effect->name();
    DragMoveMacro::pushDropped(event, m_project->undoStack(), new Project::Commands::EffectAdd(layer, effect.release(), 0),
                               name, layer->name());
}
