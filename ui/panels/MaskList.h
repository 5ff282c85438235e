#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

#include <memory>

class ActionController;
class MaskItem;
class QAction;
class QMenu;

namespace Project {
class Maskable;
class Project;
namespace Masks {
class Mask;
}
}

// The masks of one owner (a layer in the mask panel, an effect inside its row) as MaskItem rows
// in the owner's order, with the masks' selected flags kept in step with the rows, the mask edit
// operations through undo commands, the mask clipboard and drag payloads, and drag-and-drop
// reordering and moving between lists.
class MaskList : public WidgetList
{
    Q_OBJECT

public:
    explicit MaskList(QWidget *parent = nullptr);
    ~MaskList() override;

    // Null once the owner has been destroyed.
    Project::Maskable *maskObject() const;

    QString mimeType() const override;
    QByteArray mimeData(int index) const override;
    WidgetListItem *widgetFromMimeData(const QByteArray &data) override;

    static QString maskMimeType();
    // Reads a drag payload (id, type name, body) into a new mask without a parent, or null (and
    // a logged warning) when the payload is not a whole, well-formed mask.
    static Project::Masks::Mask *maskFromDragPayload(const QByteArray &data, QUuid *id = nullptr);
    // Reads a whole clipboard payload; empty (with a logged warning) when any record is bad.
    static QList<Project::Masks::Mask *> masksFromClipboardPayload(const QByteArray &data);

signals:
    void masksSelected();

public slots:
    void setProject(Project::Project *newProject);
    void setMaskObject(Project::Maskable *maskObject);
    void addMask(Project::Masks::Mask *mask, int index);
    void removeMask(Project::Masks::Mask *mask);
    void reloadMasks();
    void deleteSelectedItems();
    void copySelectedItems();
    void cutSelectedItems();
    void pasteItems();
    void renameItem();
    void duplicateSelectedItems();
    void resetSelectedItems();
    void invertSelectedItems();
    void showContextMenu(const QPoint &pos);
    void clear();
    void addWidget(WidgetListItem *widget, bool setSelected = false);
    void addWidgetAt(WidgetListItem *widget, int index, bool setSelected);
    void moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy) override;
    void deleteWidget(WidgetListItem *widget) override;
    void updateSelectionInModel(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    MaskItem *rowFor(const Project::Masks::Mask *mask) const;
    MaskItem *newRow(Project::Masks::Mask *mask, QWidget *parent);
    void updateModeButtons();
    QString ownerAddress() const;

    QPointer<Project::Project> m_project;
    Project::Maskable *m_owner = nullptr;
    QPointer<QObject> m_ownerObject;
    std::shared_ptr<ActionController> m_actionController;
    QMenu *m_menu = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_invert = nullptr;
    QAction *m_reset = nullptr;
    QAction *m_duplicate = nullptr;
    QAction *m_delete = nullptr;
    // The drag source of the drop being handled, so moveWidget knows whether a move macro is shared.
    QPointer<QObject> m_dropSource;
};
