/*
 * Narrows the item list to image layers by supplying the hooks the base class leaves open;
 * selection, undo and following the layer stay there.
 */
#pragma once

#include "ui/panels/ContentItemList.h"

// The items of an image layer, one row each.
class ContentImageList : public ContentItemList
{
    Q_OBJECT

public:
    explicit ContentImageList(Project::Project *project, QWidget *parent = nullptr);

protected:
    Project::MultiLayer *shownLayer(Project::Layer *layer) const override;
    WidgetListItem *createRow(Project::LayerItem *item) override;
    Project::LayerItem *rowItem(WidgetListItem *row) const override;
    void deleteRowItem(WidgetListItem *row) override;
};
