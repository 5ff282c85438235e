#include "ui/panels/ContentImageList.h"

#include "app/Log.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Project.h"
#include "project/commands/LayerItemSelect.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QUndoStack>

namespace {
const char *const contentImageListLog = "ui_content-controls";
}

ContentImageList::ContentImageList(Project::Project *project, QWidget *parent)
    : WidgetList(parent), m_project(project), m_removeAction(new QAction(tr("Remove"), this))
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(1);
    ActionController::shared()->bindAction(ActionController::Delete, m_removeAction, ActionController::Content, true);
    connect(m_removeAction, &QAction::triggered, this, &ContentImageList::deleteSelectedItems);
}

void ContentImageList::setLayer(Project::Layer *newLayer)
{
    LOG_INFO(contentImageListLog) << "ContentImageList::setLayer()" << (newLayer ? newLayer->name() : QString());
    if (m_layer) {
        disconnect(m_layer, nullptr, this, nullptr);
        disconnect(this, &WidgetList::selectionChanged, this, &ContentImageList::updateSelectionInLayer);
    }
    m_layer = qobject_cast<Project::ImageLayer *>(newLayer);
    if (!m_layer)
        return;
    reloadItems();
    connect(m_layer, &Project::MultiLayer::itemsChanged, this, &ContentImageList::reloadItems);
    connect(m_layer, &Project::MultiLayer::itemAdded, this, &ContentImageList::addItem);
    connect(m_layer, &Project::MultiLayer::itemRemoved, this, &ContentImageList::removeItem);
    connect(this, &WidgetList::selectionChanged, this, &ContentImageList::updateSelectionInLayer);
}

void ContentImageList::appendRow(Project::LayerItem *item, bool selected)
{
    auto *imageItem = dynamic_cast<Project::ImageLayerItem *>(item);
    if (!imageItem)
        return;
    auto *row = new ContentImageItem(imageItem, m_layer, m_project, this);
    connect(row, &ContentImageItem::focused, this, &ContentImageList::activated);
    addWidget(row, selected);
}

void ContentImageList::reloadItems()
{
    LOG_INFO(contentImageListLog) << "ContentImageList::reloadItems()";
    if (count() > 0)
        deleteAllWidgets();
    if (!m_layer)
        return;
    for (int i = 0; i < m_layer->itemCount(); ++i)
        appendRow(m_layer->item(i), i == m_layer->currentIndex());
}

void ContentImageList::addItem(Project::LayerItem *item)
{
    if (!m_layer || !item)
        return;
    LOG_INFO(contentImageListLog) << "ContentImageList::addItem()" << item->id();
    appendRow(item, m_layer->indexOfItem(item) == m_layer->currentIndex());
}

void ContentImageList::removeItem(Project::LayerItem *item)
{
    if (!item)
        return;
    LOG_INFO(contentImageListLog) << "ContentImageList::removeItem()" << item->id();
    for (int i = 0; i < count(); ++i) {
        auto *row = static_cast<ContentImageItem *>(widgetAt(i));
        if (row->item() == item) {
            deleteWidget(row);
            return;
        }
    }
}

void ContentImageList::deleteSelectedItems()
{
    if (!hasSelection())
        return;
    static_cast<ContentImageItem *>(selectedWidgets().first())->deleteItem();
}

void ContentImageList::updateSelectionInLayer(const QList<WidgetListItem *> &selected,
                                              const QList<WidgetListItem *> &deselected)
{
    if (!m_layer)
        return;
    LOG_INFO(contentImageListLog) << "ContentImageList::updateSelectionInLayer()" << selected.size() << deselected.size();
    if (selected.isEmpty())
        return;
    auto *row = static_cast<ContentImageItem *>(selected.first());
    if (m_project && row->item() && row->item()->id() != m_layer->currentItemId()) {
        m_project->undoStack()->push(
            new Project::Commands::LayerItemSelect(m_layer, m_layer->indexOfItem(row->item())));
    }
    emit activated();
}
