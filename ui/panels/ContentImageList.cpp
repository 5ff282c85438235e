/*
 * Answers the base list's questions for image layers: which layers it shows, what row an item
 * gets, and which item a row stands for. As createRow() makes no other kind of row, the remaining
 * hooks cast a row to ContentImageItem without testing it.
 */
#include "ui/panels/ContentImageList.h"

#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "ui/panels/ContentImageItem.h"

ContentImageList::ContentImageList(Project::Project *project, QWidget *parent)
    : ContentItemList(project, "ui_content-controls", parent)
{
}

Project::MultiLayer *ContentImageList::shownLayer(Project::Layer *layer) const
{
    return qobject_cast<Project::ImageLayer *>(layer);
}

WidgetListItem *ContentImageList::createRow(Project::LayerItem *item)
{
    auto *imageItem = dynamic_cast<Project::ImageLayerItem *>(item);
    if (!imageItem)
        return nullptr;
    // Rows are requested only while a layer is set, and shownLayer() lets through image layers
    // alone, so this cast holds.
    auto *row = new ContentImageItem(imageItem, static_cast<Project::ImageLayer *>(layer()), project(), this);
    connect(row, &ContentImageItem::focused, this, &ContentItemList::activated);
    return row;
}

Project::LayerItem *ContentImageList::rowItem(WidgetListItem *row) const
{
    return static_cast<ContentImageItem *>(row)->item();
}

void ContentImageList::deleteRowItem(WidgetListItem *row)
{
    static_cast<ContentImageItem *>(row)->deleteItem();
}
