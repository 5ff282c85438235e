#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

#include <functional>
#include <memory>

class ActionController;
class QAction;
class QDataStream;
class QMenu;
class QUndoCommand;

namespace Project {
class Project;
}

// Rows that stand for objects of the project (the effects of a layer, the masks of a layer or an
// effect) with multiple selection, a context menu of edit actions, a clipboard format and drag moves
// between lists. Every edit is an undo command on the project's stack, and a row moved from one list
// to another is one undo step of both. Subclasses say how their items are written, removed and
// edited, and lay out the menu.
class EditableItemList : public WidgetList
{
    Q_OBJECT

public:
    ~EditableItemList() override;

    // The row's id, type and body, or empty when the row holds no item.
    QByteArray mimeData(int index) const override;

public slots:
    void setProject(Project::Project *newProject);
    virtual void copySelectedItems();
    void cutSelectedItems();
    virtual void pasteItems() = 0;
    void duplicateSelectedItems();
    virtual void deleteSelectedItems() = 0;
    virtual void resetSelectedItems() = 0;
    virtual void showContextMenu(const QPoint &pos) = 0;
    void clear();
    void addWidget(WidgetListItem *widget, bool setSelected = false);
    virtual void addWidgetAt(WidgetListItem *widget, int index, bool setSelected) = 0;
    void deleteWidget(WidgetListItem *widget) override;

protected:
    EditableItemList(const char *logCategory, QWidget *parent);

    // Whether edits may be pushed now, besides the list having a project.
    virtual bool editable() const;
    virtual QString cutText(int count) const = 0;
    virtual QString duplicateText(int count) const = 0;
    // Writes the row's item as the clipboard holds it (type, body); false, with nothing written,
    // when the row holds no item.
    virtual bool writeItem(QDataStream &stream, WidgetListItem *row) const = 0;
    // Whether the list's owner still holds the row's item, so that a row dragged away is a removal.
    virtual bool ownerHolds(WidgetListItem *row) const = 0;
    virtual QUndoCommand *removal(WidgetListItem *row) = 0;

    Project::Project *project() const;
    ActionController *actionController() const;
    QMenu *menu() const { return m_menu; }
    QAction *cutAction() const { return m_cut; }
    QAction *copyAction() const { return m_copy; }
    QAction *pasteAction() const { return m_paste; }
    QAction *resetAction() const { return m_reset; }
    QAction *deleteAction() const { return m_delete; }
    QAction *duplicateAction() const { return m_duplicate; }

    QAction *newMenuAction(const QString &text, bool shortcutShown);
    // Disables every action of the menu, then enables the ones that act on rows when rows are selected.
    void enableActionsForSelection(bool rowsSelected);
    void bindClipboardActions(int group, bool replace);
    // Pushes the command made for each selected row (none when null), as one step called
    // macroText when several rows are selected.
    void pushForEachSelected(const QString &macroText, const std::function<QUndoCommand *(WidgetListItem *)> &commandFor);
    // Pushes the new order after a drop; a row from another list (fromIndex -1) makes it part of
    // that drag's move step, or of a copy step of its own.
    void pushReorder(QUndoCommand *reorder, int fromIndex, bool isCopy, const QString &itemName, const QString &ownerName);
    // "ClassName::function", as the log names the list's calls.
    QByteArray logName(const char *function) const;

    void mouseMoveEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Copies the selected rows and runs then, as one undo step named by macroText for the row count.
    void copySelectionThen(QString (EditableItemList::*macroText)(int) const, void (EditableItemList::*then)());

    QPointer<Project::Project> m_project;
    std::shared_ptr<ActionController> m_actionController;
    const char *m_log;
    QMenu *m_menu;
    QAction *m_cut;
    QAction *m_copy;
    QAction *m_paste;
    QAction *m_reset;
    QAction *m_delete;
    QAction *m_duplicate;
    // The drag source of the drop being handled, so a reorder knows whether a move step is shared.
    QPointer<QObject> m_dropSource;
};
