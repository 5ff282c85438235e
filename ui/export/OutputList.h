#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

#include <memory>

class ActionController;
class OutputItem;
class QAction;
class QMenu;

namespace Project {
class Project;
namespace Export {
class BatchOutput;
}
}

// The list of a project's batch outputs, one editor row each. Rows are rebuilt from the project
// whenever its outputs are added, removed or reordered; cut, copy, paste, duplicate, delete and
// drag-and-drop reordering go through the project's undo stack and the output clipboard record.
class OutputList : public WidgetList
{
    Q_OBJECT

public:
    explicit OutputList(QWidget *parent = nullptr);
    ~OutputList() override;

    static const QString outputMimeType;

    QString mimeType() const override;
    QByteArray mimeData(int index) const override;
    WidgetListItem *widgetFromMimeData(const QByteArray &data) override;
    QMenu *contextMenu() const { return m_contextMenu; }
    // Which batch the rows' file-name previews stand for: over the content variations or the custom
    // export list.
    void setContentVariations(bool contentVariations);

signals:
    void itemsSelected();
    void itemsReordered();

public slots:
    void setProject(Project::Project *newProject);
    void updateItems();
    void deleteSelectedItems();
    void copySelectedItems();
    void cutSelectedItems();
    void pasteItems();
    void duplicateSelectedItems();
    void showContextMenu(const QPoint &pos);
    void clear();
    void addWidget(WidgetListItem *widget, bool setSelected);
    void addWidget(WidgetListItem *widget);
    void moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy = false) override;
    void updateSelection(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

private:
    QList<Project::Export::BatchOutput *> selectedOutputs() const;
    static bool clipboardHasOutputs();

    OutputItem *makeRow(Project::Export::BatchOutput *output, QWidget *parent) const;

    QPointer<Project::Project> m_project;
    bool m_contentVariations = true;
    QMenu *m_contextMenu;
    std::shared_ptr<ActionController> m_actionController;
    QAction *m_cutAction;
    QAction *m_copyAction;
    QAction *m_pasteAction;
    QAction *m_deleteAction;
    QAction *m_duplicateAction;
};
