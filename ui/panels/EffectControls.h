#pragma once

#include "ui/panels/EditableListPanel.h"

#include <QModelIndex>

class EffectAddMenu;
class EffectItem;
class EffectList;
class QStandardItemModel;

namespace Project {
namespace Effects {
class Effect;
}
}

// The effects side panel of the edit page: the selected layer's effects in an effect list under a
// header with a collapse toggle, the layer's effects display mode and the effect picker. Every
// change is an undo command on the project's stack; the panel follows the layer's signals.
class EffectControls : public EditableListPanel
{
    Q_OBJECT

public:
    explicit EffectControls(QWidget *parent = nullptr);
    ~EffectControls() override;

    bool hasSelectedItems() const;
    QList<EffectItem *> selectedItems() const;
    EffectList *effectList() const;
    EffectAddMenu *addMenu() const { return m_addMenu; }

public slots:
    void addEffect(const QModelIndex &effectTypeIndex);
    void addEffectAndSetVisible(Project::Effects::Effect *effect, int index);
    void showAddMenu();

protected:
    QPushButton *createAddButton(QWidget *header) override;
    EditableItemList *createList(QWidget *contents, QVBoxLayout *contentsLayout) override;
    void followLayer(Project::Layer *layer) override;
    void clearList() override;
    int displayMode(const Project::Layer &layer) const override;
    QString displayModeText(int mode) const override;
    QVariant displayModeValue(int mode) const override;

private:
    EffectAddMenu *m_addMenu = nullptr;
    QStandardItemModel *m_effectsModel = nullptr;
    QAction *m_addEffectAction = nullptr;
};
