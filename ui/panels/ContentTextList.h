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

// The items of a text layer, one row each; the selected row edits its text in place.
class ContentTextList : public WidgetList
{
    Q_OBJECT

public:
    explicit ContentTextList(Project::Project *project, QWidget *parent = nullptr);

    // The selected row shows its editor, or its label again.
    void activateEditor();
    void deactivateEditor();

signals:
    void activated();

public slots:
    void setLayer(Project::Layer *newLayer);
    void addItem(Project::LayerItem *item);
    void removeItem(Project::LayerItem *item);
    void reloadItems();
    void deleteSelectedItems();
    void updateSelectionInLayer(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

private:
    void appendRow(Project::LayerItem *item, bool selected);

    QPointer<Project::Project> m_project;
    QPointer<Project::MultiLayer> m_layer;
    QAction *m_removeAction;
};
