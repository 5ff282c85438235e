#pragma once

#include "ui/widgets/WidgetList.h"

#include <QPointer>

#include <memory>

class ActionController;
class EffectItem;
class QAction;
class QMenu;

namespace Project {
class Layer;
class Project;
namespace Effects {
class Effect;
}
}

// The effects of the project's selected layer as EffectItem rows in the layer's order, with the
// row selection written into the effects, the effect clipboard and drag payloads, and the list
// operations (cut, copy, paste, duplicate, delete, reset, show, hide, reorder and move by drag and
// drop) as undo commands. Where selected rows carry selected masks, clipboard and delete act on those.
class EffectList : public WidgetList
{
    Q_OBJECT

public:
    explicit EffectList(QWidget *parent = nullptr);
    ~EffectList() override;

    QString mimeType() const override;
    QByteArray mimeData(int index) const override;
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
    void setProject(Project::Project *newProject);
    void updateEffects();
    void addEffect(Project::Effects::Effect *effect, int index);
    void removeEffect(Project::Effects::Effect *effect);
    void deleteSelectedItems();
    void copySelectedItems();
    void cutSelectedItems();
    void pasteItems();
    void duplicateSelectedItems();
    void resetSelectedItems();
    void showSelectedItems();
    void hideSelectedItems();
    void showContextMenu(const QPoint &pos);
    void clear();
    void addWidget(WidgetListItem *widget, bool setSelected = false);
    void addWidgetAt(WidgetListItem *widget, int index, bool setSelected);
    void moveWidget(WidgetListItem *widget, int fromIndex, int toIndex, bool isCopy) override;
    void deleteWidget(WidgetListItem *widget) override;
    void updateSelectionFromMask();
    void updateSelectionInLayer(const QList<WidgetListItem *> &selected, const QList<WidgetListItem *> &deselected);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Project::Layer *selectedLayer() const;
    EffectItem *newRow(Project::Effects::Effect *effect, QWidget *parent);
    void toggleSelected(bool show);

    QPointer<Project::Project> m_project;
    std::shared_ptr<ActionController> m_actionController;
    QMenu *m_menu = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_hide = nullptr;
    QAction *m_show = nullptr;
    QAction *m_reset = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_duplicate = nullptr;
    QPointer<QObject> m_dropSource;
};
