/*
 * Gives a list row its menu and its undoable removal. A subclass has to create m_menu and call
 * addRemoveAction() before openMenu() runs, which relies on both. Each opening clears the replay
 * flag, refreshes the menu and waits in exec() until it closes; meanwhile the press filter may set
 * the flag again.
 */
#include "ui/panels/ContentListItem.h"

#include "app/Log.h"
#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/commands/LayerItemRemove.h"
#include "ui/shell/ActionController.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QUndoStack>

namespace {

const char *const contentListItemLog = "ui_content-controls";

// Watches an open menu for the press that closes it on the button that opened it. A press outside a
// menu closes it and is then delivered again to the widget under it: for the button, that would open
// the menu once more.
class MenuButtonPressFilter : public QObject
{
public:
    MenuButtonPressFilter(QMenu *menu, QWidget *button) : QObject(menu), m_menu(menu), m_button(button) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_menu && event->type() == QEvent::MouseButtonPress && m_button) {
            const auto *press = static_cast<QMouseEvent *>(event);
            const QRect button(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
            // The press has to miss the menu and hit the button. With a 26 by 26 button at global
            // (100, 50), a press at (125, 75) outside the menu counts, one at (126, 75) does not.
            if (!m_menu->rect().contains(press->pos()) && button.contains(press->globalPos()))
                m_menu->setAttribute(Qt::WA_NoMouseReplay);
        }
        // The press is not consumed, so the menu still sees it and closes.
        return false;
    }

private:
    QMenu *m_menu;
    QPointer<QWidget> m_button;
};

} // namespace

ContentListItem::ContentListItem(Project::LayerItem *item, Project::MultiLayer *layer, Project::Project *project,
                                 QWidget *parent)
    : WidgetListItem(parent), m_project(project), m_layer(layer), m_layerItem(item)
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
    // The list's remove action is bound to the same command; a wider context here could make the
    // key ambiguous.
    m_removeAction->setShortcutContext(Qt::WidgetShortcut);
    m_removeAction->setShortcutVisibleInContextMenu(true);
}

void ContentListItem::deleteItem()
{
    // The last item stays: of two items one can go, of one none. The disabled menu action does not
    // cover this, since the list's Delete comes here without opening the menu.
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
    // The constructor runs before the subclass has made the menu and button, so the filter waits
    // for the first opening and is then kept.
    if (!m_menuButtonFilter) {
        m_menuButtonFilter = new MenuButtonPressFilter(m_menu, m_menuToggle);
        m_menu->installEventFilter(m_menuButtonFilter);
    }
    // A flag left from the last closing on the button would swallow the next press made elsewhere.
    m_menu->setAttribute(Qt::WA_NoMouseReplay, false);
    m_removeAction->setEnabled(m_layer && m_layer->itemCount() > 1);
    updateMenu();
    m_menu->exec(mapToGlobal(pos));
}
