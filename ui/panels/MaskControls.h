#pragma once

#include "ui/widgets/SidePanel.h"

#include <QPointer>

class PanelHeader;
class MaskList;
class MenuButton;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMimeData;
class QVBoxLayout;
class ToggleButton;

namespace Project {
class Layer;
class Project;
}

// The masks side panel of the edit page: the selected layer's masks in a mask list under a header
// with a collapse toggle, the layer's mask display mode and the add-mask menu. Every change is an
// undo command on the project's stack; the panel follows the layer's signals.
class MaskControls : public SidePanel
{
    Q_OBJECT

public:
    explicit MaskControls(QWidget *parent = nullptr);
    ~MaskControls() override;

    MaskList *maskList() const { return m_list; }

public slots:
    void setProject(Project::Project *newProject);
    void updateSelectedLayer(Project::Layer *newLayer);
    void updateDisplayMode();
    void deleteItems();
    void cutItems();
    void copyItems();
    void pasteItems();
    void duplicateItems();
    void showAddMenu();
    void showContextMenu(const QPoint &pos);
    void addMask(int type);
    void displayModeChanged(QAction *action);
    void updateLayout();

protected:
    void activationEnded() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildWidgetTree();
    bool acceptsDrop(const QMimeData *data) const;
    void layerDestroyed();

    QPointer<Project::Project> m_project;
    QPointer<Project::Layer> m_layer;

    PanelHeader *m_header = nullptr;
    ToggleButton *m_toggle = nullptr;
    QLabel *m_label = nullptr;
    MenuButton *m_displayButton = nullptr;
    MenuButton *m_addButton = nullptr;
    QWidget *m_contents = nullptr;
    QVBoxLayout *m_contentsLayout = nullptr;
    QWidget *m_dropIndicator = nullptr;
    MaskList *m_list = nullptr;
    QMenu *m_addMenu = nullptr;
    QMenu *m_displayMenu = nullptr;
    QActionGroup *m_displayGroup = nullptr;
};
