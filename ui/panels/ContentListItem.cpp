#include "ui/panels/ContentListItem.h"

#include "app/Log.h"
#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/commands/LayerItemRemove.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QUndoStack>

namespace {

const char *const contentListItemLog = "ui_content-controls";

} // namespace

ContentListItem::ContentListItem(Project::LayerItem *item, Project::MultiLayer *layer, Project::Project *project,
                                 bool &menuOpening, QWidget *parent)
    : WidgetListItem(parent), m_project(project), m_layer(layer), m_layerItem(item), m_menuOpening(menuOpening)
{
}

QUuid ContentListItem::uuid() const
{
    return m_layerItem ? m_layerItem->id() : WidgetListItem::uuid();
}

QPushButton *ContentListItem::makeMenuToggle(const QSize &size)
{
    m_menuToggle = new QPushButton(this);
    m_menuToggle->setObjectName(QStringLiteral("menuToggle"));
    m_menuToggle->setFixedSize(size);
    m_menuToggle->setProperty("type", QStringLiteral("tlinvisiblebutton"));
    m_menuToggle->setFlat(true);
    m_menuToggle->setCheckable(true);
    m_menuToggle->setChecked(true);
    QIcon caret(QStringLiteral(":/images/icon/caret-down-normal.png"));
    caret.addFile(QStringLiteral(":/images/icon/caret-down-disabled.png"), QSize(), QIcon::Disabled);
    m_menuToggle->setIcon(caret);
    m_menuToggle->setIconSize(QSize(8, 8));
    return m_menuToggle;
}

void ContentListItem::addRemoveAction()
{
    m_removeAction = m_menu->addAction(tr("Remove"), this, &ContentListItem::deleteItem);
    m_removeAction->setShortcuts(ActionController::shared()->shortcuts(ActionController::Delete));
    m_removeAction->setShortcutContext(Qt::WidgetShortcut);
    m_removeAction->setShortcutVisibleInContextMenu(true);
}

void ContentListItem::deleteItem()
{
    if (!m_layer || !m_project || m_layer->itemCount() < 2)
        return;
    LOG_INFO(contentListItemLog) << QByteArray(metaObject()->className()).append("::deleteItem()").constData();
    m_project->undoStack()->push(new Project::Commands::LayerItemRemove(m_layer, m_layerItem));
}

void ContentListItem::showContextMenu(const QPoint &pos)
{
    openMenu(pos);
}

void ContentListItem::openMenu(const QPoint &pos)
{
    if (m_menuOpening) {
        m_menuOpening = false;
        return;
    }
    m_menuOpening = true;
    m_removeAction->setEnabled(m_layer && m_layer->itemCount() > 1);
    updateMenu();
    m_menu->exec(mapToGlobal(pos));
}
