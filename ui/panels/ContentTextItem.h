#pragma once

#include "ui/panels/ContentListItem.h"

class ElidedLabel;
class ExpandingTextEdit;

namespace Project {
class LayerItem;
class MultiLayer;
class Project;
class TextLayerItem;
}

// A row of the text item list: the current item's row edits its text in place, every keystroke a
// merging undo command, and its undo and redo keys are the window's; the other rows show the first line
// of their text.
class ContentTextItem : public ContentListItem
{
    Q_OBJECT

public:
    ContentTextItem(Project::TextLayerItem *item, Project::MultiLayer *layer, Project::Project *project,
                    QWidget *parent = nullptr);

    Project::TextLayerItem *item() const { return m_item; }
    bool isEditorShown() const { return m_editorShown; }
    ExpandingTextEdit *editor() const { return m_editor; }
    ElidedLabel *label() const { return m_label; }

    // The editor takes the keyboard, its cursor after the text, so that the keys typed next go on there.
    void focusEditor();
    // The editor takes the keyboard with its whole text selected, so that the first key typed replaces it.
    void focusEditorSelectingText();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void focused();

public slots:
    void toggleEditor(bool visible);
    void textEdited();
    void itemStateChanged(Project::LayerItem *item);

private:
    void buildForm();
    // An empty text shows the row's error background.
    void showValidity(const QString &text);
    // The user left the editor: the text typed there is finished.
    void finishTyping();

    Project::TextLayerItem *m_item;
    bool m_editorShown = false;
    // The history's step count after the last key typed went into the history; 0 when nothing typed
    // waits to be finished.
    quint64 m_typedAtStep = 0;

    ExpandingTextEdit *m_editor = nullptr;
    ElidedLabel *m_label = nullptr;
};
