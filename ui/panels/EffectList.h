#pragma once

#include "ui/panels/EditableItemList.h"

class EffectItem;

namespace Project {
class Layer;
namespace Effects {
class Effect;
}
}

// The effects of the project's selected layer as EffectItem rows in the layer's order, with the
// row selection written into the effects, the effect clipboard and drag payloads, and the list
// operations (cut, copy, paste, duplicate, delete, reset, show, hide, reorder and move by drag and
// drop) as undo commands. Where selected rows carry selected masks, clipboard and delete act on those.
class EffectList : public EditableItemList
{
    Q_OBJECT

public:
    explicit EffectList(QWidget *parent = nullptr);

    QString mimeType() const override;
    WidgetListItem *widgetFromMimeData(const QByteArray &data) override;
    bool canPaste() const;

    static QString effectMimeType();
    // Reads a whole clipboard payload into new effects without a parent; empty, with a logged
    // warning, when any record is damaged or names an effect whose plug-in is missing.
    static QList<Project::Effects::Effect *> effectsFromClipboardPayload(const QByteArray &data);
    // Reads a drag payload (id, type id, body) into a new effect without a parent, or null (and a logged
    // warning) when the payload is not a whole, well-formed effect of an available plug-in.
    static Project::Effects::Effect *effectFromDragPayload(const QByteArray &data, QUuid *id = nullptr);

signals:
    void effectsSelected();

public slots:
    void updateEffects();
    void addEffect(Project::Effects::Effect *effect, int index);
    void removeEffect(Project::Effects::Effect *effect);
    void deleteSelectedItems() override;
    void copySelectedItems() override;
    void pasteItems() override;
    void resetSelectedItems() override;
    void showSelectedItems();
    void hideSelectedItems();
    void showContextMenu(const QPoint &pos) override;
    void addWidgetAt(WidgetListItem *widget, int index, bool setSelected) override;
    void moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy) override;
    void updateSelectionFromMask();
    void updateSelectionInLayer(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

protected:
    QString cutText(int count) const override;
    QString duplicateText(int count) const override;
    bool writeItem(QDataStream &stream, WidgetListItem *row) const override;
    bool ownerHolds(WidgetListItem *row) const override;
    QUndoCommand *removal(WidgetListItem *row) override;

private:
    Project::Layer *selectedLayer() const;
    EffectItem *newRow(Project::Effects::Effect *effect, QWidget *parent);
    void toggleSelected(bool show);

    QAction *m_hide = nullptr;
    QAction *m_show = nullptr;
};
