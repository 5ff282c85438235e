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
// item the layer's current item through an undo command. Subclasses say which layers they show and build
// the rows for their kind of item.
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
    // Called after a row was selected by the user, with the row that lost the selection if any.
    virtual void rowSelected(WidgetListItem *selected, WidgetListItem *deselected);

    Project::Project *project() const;
    Project::MultiLayer *layer() const;

private:
    void appendRow(Project::LayerItem *item, bool selected);

    QPointer<Project::Project> m_project;
    QPointer<Project::MultiLayer> m_layer;
    QAction *m_removeAction;
    const char *m_log;
};
