#include "ui/panels/ContentTextList.h"

#include "app/Log.h"
#include "project/Project.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerItemSelect.h"
#include "ui/panels/ContentTextItem.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QUndoStack>

namespace {
const char *const contentTextListLog = "ui_content-controls";
}

ContentTextList::ContentTextList(Project::Project *project, QWidget *parent)
    : WidgetList(parent), m_project(project), m_removeAction(new QAction(tr("Remove"), this))
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(1);
    ActionController::shared()->bindAction(ActionController::Delete, m_removeAction, ActionController::Content, true);
    connect(m_removeAction, &QAction::triggered, this, &ContentTextList::deleteSelectedItems);
}

void ContentTextList::activateEditor()
{
    if (hasSelection())
        static_cast<ContentTextItem *>(selectedWidgets().first())->toggleEditor(true);
}

void ContentTextList::deactivateEditor()
{
    if (hasSelection())
        static_cast<ContentTextItem *>(selectedWidgets().first())->toggleEditor(false);
    clearFocus();
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
}

void ContentTextList::setLayer(Project::Layer *newLayer)
{
    LOG_INFO(contentTextListLog) << "ContentTextList::setLayer()" << (newLayer ? newLayer->name() : QString());
    if (m_layer) {
        disconnect(m_layer, nullptr, this, nullptr);
        disconnect(this, &WidgetList::selectionChanged, this, &ContentTextList::updateSelectionInLayer);
    }
    m_layer = qobject_cast<Project::TextLayer *>(newLayer);
    if (!m_layer)
        return;
    reloadItems();
    connect(m_layer, &Project::MultiLayer::itemsChanged, this, &ContentTextList::reloadItems);
    connect(m_layer, &Project::MultiLayer::itemAdded, this, &ContentTextList::addItem);
    connect(m_layer, &Project::MultiLayer::itemRemoved, this, &ContentTextList::removeItem);
    connect(this, &WidgetList::selectionChanged, this, &ContentTextList::updateSelectionInLayer);
}

void ContentTextList::appendRow(Project::LayerItem *item, bool selected)
{
    auto *textItem = dynamic_cast<Project::TextLayerItem *>(item);
    if (!textItem)
        return;
    auto *row = new ContentTextItem(textItem, m_layer, m_project, this);
    connect(row, &ContentTextItem::focused, this, &ContentTextList::activated);
    addWidget(row, selected);
}

void ContentTextList::reloadItems()
{
    LOG_INFO(contentTextListLog) << "ContentTextList::reloadItems()";
    if (count() > 0)
        deleteAllWidgets();
    if (!m_layer)
        return;
    for (int i = 0; i < m_layer->itemCount(); ++i)
        appendRow(m_layer->item(i), i == m_layer->currentIndex());
}

void ContentTextList::addItem(Project::LayerItem *item)
{
    if (!m_layer || !item)
        return;
    LOG_INFO(contentTextListLog) << "ContentTextList::addItem()" << item->id();
    appendRow(item, m_layer->indexOfItem(item) == m_layer->currentIndex());
}

void ContentTextList::removeItem(Project::LayerItem *item)
{
    if (!item)
        return;
    LOG_INFO(contentTextListLog) << "ContentTextList::removeItem()" << item->id();
    for (int i = 0; i < count(); ++i) {
        auto *row = static_cast<ContentTextItem *>(widgetAt(i));
        if (row->item() == item) {
            deleteWidget(row);
            return;
        }
    }
}

void ContentTextList::deleteSelectedItems()
{
    if (!hasSelection())
        return;
    static_cast<ContentTextItem *>(selectedWidgets().first())->deleteItem();
}

void ContentTextList::updateSelectionInLayer(const QList<WidgetListItem *> &selected,
                                             const QList<WidgetListItem *> &deselected)
{
    if (!m_layer)
        return;
    LOG_INFO(contentTextListLog) << "ContentTextList::updateSelectionInLayer()" << selected.size() << deselected.size();
    if (selected.isEmpty())
        return;
    auto *row = static_cast<ContentTextItem *>(selected.first());
    if (m_project && row->item() && row->item()->id() != m_layer->currentItemId()) {
        m_project->undoStack()->push(
            new Project::Commands::LayerItemSelect(m_layer, m_layer->indexOfItem(row->item())));
    }
    row->toggleEditor(true);
    if (!deselected.isEmpty())
        static_cast<ContentTextItem *>(deselected.first())->toggleEditor(false);
    emit activated();
}
