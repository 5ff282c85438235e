/*
 * Fits the item list to text layers and moves the in-place editor along with the selection.
 * Whether the user picks a row or the layer changes its current item, rowSelected() opens the
 * editor in the new row and closes the old one. The public editor calls work on the first selected
 * row, if there is one.
 */
#include "ui/panels/ContentTextList.h"

#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "ui/panels/ContentTextItem.h"

ContentTextList::ContentTextList(Project::Project *project, QWidget *parent)
    : ContentItemList(project, "ui_content-controls", parent)
{
}

void ContentTextList::activateEditor()
{
    if (hasSelection())
        static_cast<ContentTextItem *>(selectedWidgets().first())->toggleEditor(true);
}

void ContentTextList::deactivateEditor()
{
    if (hasSelection())
        static_cast<ContentTextItem *>(selectedWidgets().first())->toggleEditor(false);
    clearFocus();
    // The keyboard may be on a widget inside a row, which clearing the list's own focus leaves
    // untouched.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
}

void ContentTextList::focusEditorSelectingText()
{
    if (hasSelection())
        static_cast<ContentTextItem *>(selectedWidgets().first())->focusEditorSelectingText();
}

Project::MultiLayer *ContentTextList::shownLayer(Project::Layer *layer) const
{
    return qobject_cast<Project::TextLayer *>(layer);
}

WidgetListItem *ContentTextList::createRow(Project::LayerItem *item)
{
    auto *textItem = dynamic_cast<Project::TextLayerItem *>(item);
    if (!textItem)
        return nullptr;
    auto *row = new ContentTextItem(textItem, layer(), project(), this);
    connect(row, &ContentTextItem::focused, this, &ContentItemList::activated);
    return row;
}

Project::LayerItem *ContentTextList::rowItem(WidgetListItem *row) const
{
    return static_cast<ContentTextItem *>(row)->item();
}

void ContentTextList::deleteRowItem(WidgetListItem *row)
{
    static_cast<ContentTextItem *>(row)->deleteItem();
}

void ContentTextList::rowSelected(WidgetListItem *selected, WidgetListItem *deselected, bool keyboard)
{
    // The editor moves to the selected row and takes the keyboard along, so that the keys typed go to
    // the item shown and to no other.
    auto *row = static_cast<ContentTextItem *>(selected);
    // Opened before the focus call below, as a hidden editor cannot hold the keyboard.
    row->toggleEditor(true);
    if (keyboard)
        row->focusEditor();
    // Closed last: hiding a widget that has the keyboard makes Qt pass it along the tab order, not
    // necessarily to the selected row.
    if (deselected && deselected != selected)
        static_cast<ContentTextItem *>(deselected)->toggleEditor(false);
}
