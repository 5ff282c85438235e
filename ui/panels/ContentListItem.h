#pragma once

#include "ui/widgets/WidgetListItem.h"

#include <QPointer>

class QAction;
class QMenu;
class QPushButton;
class QSize;

namespace Project {
class LayerItem;
class MultiLayer;
class Project;
}

// A row of a content item list: one item of a multi-item layer, with its menu behind a caret button.
// The menu's Remove deletes the item as an undo command while the layer keeps another one.
class ContentListItem : public WidgetListItem
{
    Q_OBJECT

public:
    QUuid uuid() const override;
    QMenu *menu() const { return m_menu; }
    QPushButton *menuToggle() const { return m_menuToggle; }

public slots:
    void deleteItem();
    void showContextMenu(const QPoint &pos);

protected:
    ContentListItem(Project::LayerItem *item, Project::MultiLayer *layer, Project::Project *project, QWidget *parent);

    // The caret button that opens the menu; the row places it.
    QPushButton *makeMenuToggle(const QSize &size);
    // Adds Remove, with the shortcut of the Delete command, to the menu.
    void addRemoveAction();
    // Runs the menu at pos in row coordinates. A press on the caret button closes the open menu and
    // goes no further, so that it does not open the menu again; any other press outside the menu closes
    // it and reaches what it was made on.
    void openMenu(const QPoint &pos);
    // What the menu shows beyond Remove is brought up to date just before it opens.
    virtual void updateMenu() {}

    QPointer<Project::Project> m_project;
    QPointer<Project::MultiLayer> m_layer;
    QMenu *m_menu = nullptr;
    QPushButton *m_menuToggle = nullptr;

private:
    Project::LayerItem *m_layerItem;
    QAction *m_removeAction = nullptr;
    QObject *m_menuButtonFilter = nullptr;
};
