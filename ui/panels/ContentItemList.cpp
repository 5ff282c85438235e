#include "ui/panels/ContentItemList.h"

#include "app/Log.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/commands/LayerItemSelect.h"
#include "ui/shell/ActionController.h"
#include "ui/widgets/WidgetListItem.h"

#include <QAction>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QUndoStack>

namespace {

// Whether the keys typed in the widget's window go to the widget or into it: the window's focus, which
// an open menu leaves where it was.
bool holdsKeyboard(const QWidget *widget)
{
    const QWidget *focus = widget->window()->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

ContentItemList::ContentItemList(Project::Project *project, const char *logCategory, QWidget *parent)
    : WidgetList(parent), m_project(project), m_removeAction(new QAction(tr("Remove"), this)), m_log(logCategory)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(1);
    ActionController::shared()->bindAction(ActionController::Delete, m_removeAction, ActionController::Content, true);
    connect(m_removeAction, &QAction::triggered, this, &ContentItemList::deleteSelectedItems);
}

Project::Project *ContentItemList::project() const
{
    return m_project;
}

Project::MultiLayer *ContentItemList::layer() const
{
    return m_layer;
}

void ContentItemList::setLayer(Project::Layer *newLayer)
{
    LOG_INFO(m_log) << metaObject()->className() << "setLayer()" << (newLayer ? newLayer->name() : QString());
    if (m_layer) {
        disconnect(m_layer, nullptr, this, nullptr);
        disconnect(this, &WidgetList::selectionChanged, this, &ContentItemList::updateSelectionInLayer);
    }
    m_layer = newLayer ? shownLayer(newLayer) : nullptr;
    if (!m_layer)
        return;
    reloadItems();
    connect(m_layer, &Project::MultiLayer::itemsChanged, this, &ContentItemList::reloadItems);
    connect(m_layer, &Project::MultiLayer::itemAdded, this, &ContentItemList::addItem);
    connect(m_layer, &Project::MultiLayer::itemRemoved, this, &ContentItemList::removeItem);
    connect(m_layer, &Project::MultiLayer::itemSelectedChanged, this, &ContentItemList::showCurrentItem);
    connect(this, &WidgetList::selectionChanged, this, &ContentItemList::updateSelectionInLayer);
}

void ContentItemList::placeRow(Project::LayerItem *item, int index, bool selected)
{
    WidgetListItem *row = createRow(item);
    if (!row)
        return;
    if (index < count())
        addWidgetAt(row, index);
    else
        addWidget(row);
    // Selected once it is shown in the list, so that it can take the keyboard.
    if (selected)
        setWidgetSelected(row);
}

WidgetListItem *ContentItemList::rowOf(Project::LayerItem *item) const
{
    for (int i = 0; i < count(); ++i) {
        if (rowItem(widgetAt(i)) == item)
            return widgetAt(i);
    }
    return nullptr;
}

void ContentItemList::showCurrentItem()
{
    if (!m_layer || m_choosing)
        return;
    WidgetListItem *current = rowOf(m_layer->currentItem());
    if (!current)
        return;
    const QList<WidgetListItem *> previous = selectedWidgets();
    const bool marked = previous == QList<WidgetListItem *>{current};
    // Keys typed into another row, or into a row about to go, would reach an item the canvas does not show.
    const bool keyboard = holdsKeyboard(this) && !holdsKeyboard(current);
    if (marked && !keyboard)
        return;
    if (!marked) {
        const QSignalBlocker blocker(this);
        setWidgetSelected(current);
    }
    rowSelected(current, previous.value(0), keyboard);
}

void ContentItemList::reloadItems()
{
    LOG_INFO(m_log) << metaObject()->className() << "reloadItems()";
    if (count() > 0)
        deleteAllWidgets();
    if (!m_layer)
        return;
    for (int i = 0; i < m_layer->itemCount(); ++i)
        placeRow(m_layer->item(i), i, i == m_layer->currentIndex());
}

void ContentItemList::addItem(Project::LayerItem *item)
{
    if (!m_layer || !item)
        return;
    LOG_INFO(m_log) << metaObject()->className() << "addItem()" << item->id();
    const int index = m_layer->indexOfItem(item);
    placeRow(item, index, index == m_layer->currentIndex());
}

void ContentItemList::removeItem(Project::LayerItem *item)
{
    if (!item)
        return;
    LOG_INFO(m_log) << metaObject()->className() << "removeItem()" << item->id();
    WidgetListItem *row = rowOf(item);
    if (!row)
        return;
    // The layer shows another item now: its row takes the mark, and the keyboard, before this one goes.
    showCurrentItem();
    deleteWidget(row);
}

void ContentItemList::deleteSelectedItems()
{
    // A row the keyboard is on shows it with its frame: Delete means that row, which need not be the
    // selected one (a click on a row's menu button leaves the keyboard there).
    WidgetListItem *row = nullptr;
    for (int i = 0; i < count() && !row; ++i) {
        if (holdsKeyboard(widgetAt(i)))
            row = widgetAt(i);
    }
    if (!row && hasSelection())
        row = selectedWidgets().first();
    if (row)
        deleteRowItem(row);
}

void ContentItemList::updateSelectionInLayer(const QList<WidgetListItem *> &selected,
                                             const QList<WidgetListItem *> &deselected)
{
    if (!m_layer)
        return;
    LOG_INFO(m_log) << metaObject()->className() << "updateSelectionInLayer()" << selected.size() << deselected.size();
    if (selected.isEmpty())
        return;
    WidgetListItem *row = selected.first();
    const bool keyboard = holdsKeyboard(this);
    Project::LayerItem *item = rowItem(row);
    if (m_project && item && item->id() != m_layer->currentItemId()) {
        const QScopedValueRollback<bool> choosing(m_choosing, true);
        m_project->undoStack()->push(new Project::Commands::LayerItemSelect(m_layer, m_layer->indexOfItem(item)));
    }
    rowSelected(row, deselected.isEmpty() ? nullptr : deselected.first(), keyboard);
    emit activated();
}

void ContentItemList::rowSelected(WidgetListItem *selected, WidgetListItem *, bool keyboard)
{
    if (keyboard)
        selected->setFocus(Qt::OtherFocusReason);
}
