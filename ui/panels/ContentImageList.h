#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

class QAction;

namespace Project {
class ImageLayer;
class Layer;
class LayerItem;
class Project;
}

// The items of an image layer, one row each; selecting a row makes its item the layer's current
// item through an undo command.
class ContentImageList : public WidgetList
{
    Q_OBJECT

public:
    explicit ContentImageList(Project::Project *project, QWidget *parent = nullptr);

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

private:
    void appendRow(Project::LayerItem *item, bool selected);

    QPointer<Project::Project> m_project;
    QPointer<Project::ImageLayer> m_layer;
    QAction *m_removeAction;
};
