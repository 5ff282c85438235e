#pragma once

#include "ui/panels/EditableItemList.h"

class MaskItem;

namespace Project {
class Maskable;
namespace Masks {
class Mask;
}
}

// The masks of one owner (a layer in the mask panel, an effect inside its row) as MaskItem rows
// in the owner's order, with the masks' selected flags kept in step with the rows, the mask edit
// operations through undo commands, the mask clipboard and drag payloads, and drag-and-drop
// reordering and moving between lists.
class MaskList : public EditableItemList
{
    Q_OBJECT

public:
    explicit MaskList(QWidget *parent = nullptr);

    // Null once the owner has been destroyed.
    Project::Maskable *maskObject() const;

    QString mimeType() const override;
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
    void setMaskObject(Project::Maskable *maskObject);
    void addMask(Project::Masks::Mask *mask, int index);
    void removeMask(Project::Masks::Mask *mask);
    void reloadMasks();
    void deleteSelectedItems() override;
    void pasteItems() override;
    void renameItem();
    void resetSelectedItems() override;
    void invertSelectedItems();
    void showContextMenu(const QPoint &pos) override;
    void addWidgetAt(WidgetListItem *widget, int index, bool setSelected) override;
    void moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy) override;
    void updateSelectionInModel(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

protected:
    bool editable() const override;
    QString cutText(int count) const override;
    QString duplicateText(int count) const override;
    bool writeItem(QDataStream &stream, WidgetListItem *row) const override;
    bool ownerHolds(WidgetListItem *row) const override;
    QUndoCommand *removal(WidgetListItem *row) override;

private:
    MaskItem *rowFor(const Project::Masks::Mask *mask) const;
    MaskItem *newRow(Project::Masks::Mask *mask, QWidget *parent);
    void updateModeButtons();
    QString ownerAddress() const;

    Project::Maskable *m_owner = nullptr;
    QPointer<QObject> m_ownerObject;
    QAction *m_rename = nullptr;
    QAction *m_invert = nullptr;
};
