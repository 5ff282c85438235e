#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

class QAction;

namespace Project {
class Layer;
class LayerItem;
class MultiLayer;
class Project;
}

// The items of a multi-item layer, one row each, kept in step with the layer; selecting a row makes its
// item the layer's current item through an undo command, and the row of the current item is the one
// marked however the current item changes (an undo, a redo, a removal). Subclasses say which layers they
// show and build the rows for their kind of item.
class ContentItemList : public WidgetList
{
    Q_OBJECT

public:
    QAction *removeAction() const { return m_removeAction; }

signals:
    void activated();

public slots:
    void setLayer(Project::Layer *newLayer);
    void addItem(Project::LayerItem *item);
    void removeItem(Project::LayerItem *item);
    void reloadItems();
    // Deletes the item of the row the keyboard is on, or else of the selected row.
    void deleteSelectedItems();
    void updateSelectionInLayer(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

protected:
    ContentItemList(Project::Project *project, const char *logCategory, QWidget *parent);

    // The layer as the kind this list shows, or null.
    virtual Project::MultiLayer *shownLayer(Project::Layer *layer) const = 0;
    // A row for the item, or null when the item is not of this list's kind.
    virtual WidgetListItem *createRow(Project::LayerItem *item) = 0;
    virtual Project::LayerItem *rowItem(WidgetListItem *row) const = 0;
    virtual void deleteRowItem(WidgetListItem *row) = 0;
    // Called after a row became the selected one, chosen by the user or following the layer, with the
    // row selected before if any; keyboard tells that the list holds the keyboard, which the selected
    // row then takes.
    virtual void rowSelected(WidgetListItem *selected, WidgetListItem *deselected, bool keyboard);

    Project::Project *project() const;
    Project::MultiLayer *layer() const;

private:
    // A row for the item at index of the layer's list.
    void placeRow(Project::LayerItem *item, int index, bool selected);
    WidgetListItem *rowOf(Project::LayerItem *item) const;
    // Selects the current item's row as the layer has it now, with the selection's signals blocked, so
    // that following the layer pushes no command; the keyboard, when the list holds it, goes along.
    void showCurrentItem();

    QPointer<Project::Project> m_project;
    QPointer<Project::MultiLayer> m_layer;
    QAction *m_removeAction;
    const char *m_log;
    // While the user's choice of row is made the layer's, the list keeps the selection the user made.
    bool m_choosing = false;
};
