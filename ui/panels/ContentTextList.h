#pragma once

#include "ui/panels/ContentItemList.h"

// The items of a text layer, one row each; the selected row edits its text in place.
class ContentTextList : public ContentItemList
{
    Q_OBJECT

public:
    explicit ContentTextList(Project::Project *project, QWidget *parent = nullptr);

    // The selected row shows its editor, or its label again.
    void activateEditor();
    void deactivateEditor();
    // The selected row's editor takes the keyboard with its text selected: the first key typed
    // replaces a new item's placeholder.
    void focusEditorSelectingText();

protected:
    Project::MultiLayer *shownLayer(Project::Layer *layer) const override;
    WidgetListItem *createRow(Project::LayerItem *item) override;
    Project::LayerItem *rowItem(WidgetListItem *row) const override;
    void deleteRowItem(WidgetListItem *row) override;
    void rowSelected(WidgetListItem *selected, WidgetListItem *deselected, bool keyboard) override;
};
