#pragma once

#include "ui/widgets/SidePanel.h"

#include <QModelIndex>
#include <QPointer>

class PanelHeader;
class EffectAddMenu;
class EffectItem;
class EffectList;
class MenuButton;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QVBoxLayout;
class ToggleButton;

namespace Project {
class Layer;
class Project;
namespace Effects {
class Effect;
}
}

// The effects side panel of the edit page: the selected layer's effects in an effect list under a
// header with a collapse toggle, the layer's effects display mode and the effect picker. Every
// change is an undo command on the project's stack; the panel follows the layer's signals.
class EffectControls : public SidePanel
{
    Q_OBJECT

public:
    explicit EffectControls(QWidget *parent = nullptr);
    ~EffectControls() override;

    bool hasSelectedItems() const;
    QList<EffectItem *> selectedItems() const;
    EffectList *effectList() const { return m_list; }
    EffectAddMenu *addMenu() const { return m_addMenu; }

public slots:
    void setProject(Project::Project *newProject);
    void updateSelectedLayer(Project::Layer *newLayer);
    void updateDisplayMode();
    void deleteItems();
    void cutItems();
    void copyItems();
    void pasteItems();
    void duplicateItems();
    void showContextMenu(const QPoint &pos);
    void addEffect(const QModelIndex &effectTypeIndex);
    void addEffectAndSetVisible(Project::Effects::Effect *effect, int index);
    void showAddMenu();
    void displayModeChanged(QAction *action);
    void updateLayout();

protected:
    void activationEnded() override;

private:
    void buildForm();

    QPointer<Project::Layer> m_layer;
    QPointer<Project::Project> m_project;
    EffectAddMenu *m_addMenu = nullptr;
    QStandardItemModel *m_effectsModel = nullptr;
    QAction *m_addEffectAction = nullptr;
    QMenu *m_displayMenu = nullptr;
    QActionGroup *m_displayGroup = nullptr;

    PanelHeader *m_header = nullptr;
    ToggleButton *m_toggle = nullptr;
    QLabel *m_label = nullptr;
    MenuButton *m_displayButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QWidget *m_contents = nullptr;
    QVBoxLayout *m_contentsLayout = nullptr;
    EffectList *m_list = nullptr;
};
