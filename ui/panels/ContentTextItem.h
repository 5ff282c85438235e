#pragma once

#include "ui/widgets/WidgetListItem.h"

#include <QPointer>

class ElidedLabel;
class ExpandingTextEdit;
class QAction;
class QMenu;
class QPushButton;

namespace Project {
class LayerItem;
class MultiLayer;
class Project;
class TextLayerItem;
}

// A row of the text item list: the current item's row edits its text in place, every keystroke a
// merging undo command; the other rows show the first line of their text.
class ContentTextItem : public WidgetListItem
{
    Q_OBJECT

public:
    ContentTextItem(Project::TextLayerItem *item, Project::MultiLayer *layer, Project::Project *project,
                    QWidget *parent = nullptr);

    QUuid uuid() const override;
    Project::TextLayerItem *item() const { return m_item; }
    bool isEditorShown() const { return m_editorShown; }
    ExpandingTextEdit *editor() const { return m_editor; }
    ElidedLabel *label() const { return m_label; }
    QMenu *menu() const { return m_menu; }
    QPushButton *menuToggle() const { return m_menuToggle; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void focused();

public slots:
    void toggleEditor(bool visible);
    void deleteItem();
    void showContextMenu(const QPoint &pos);
    void textEdited();
    void itemStateChanged(Project::LayerItem *item);

private:
    void buildForm();
    void openMenu(const QPoint &pos);

    QPointer<Project::Project> m_project;
    QPointer<Project::MultiLayer> m_layer;
    Project::TextLayerItem *m_item;
    bool m_editorShown = false;
    QMenu *m_menu = nullptr;
    QAction *m_removeAction = nullptr;

    ExpandingTextEdit *m_editor = nullptr;
    ElidedLabel *m_label = nullptr;
    QPushButton *m_menuToggle = nullptr;
};
