#pragma once

#include <QPointer>
#include <QWidget>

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
class MaskControls : public QWidget
{
    Q_OBJECT

public:
    explicit MaskControls(QWidget *parent = nullptr);
    ~MaskControls() override;

    MaskList *maskList() const { return m_list; }

signals:
    void activated();

public slots:
    void setProject(Project::Project *newProject);
    void updateSelectedLayer(Project::Layer *newLayer);
    void updateDisplayMode();
    void deleteItems();
    void cutItems();
    void copyItems();
    void pasteItems();
    void duplicateItems();
    bool isActive();
    void activate();
    void deactivate();
    void showAddMenu();
    void showContextMenu(const QPoint &pos);
    void toggleContents(bool newState);
    void addMask(int type);
    void displayModeChanged(QAction *action);
    void updateLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildWidgetTree();
    bool acceptsDrop(const QMimeData *data) const;
    void layerDestroyed();

    QPointer<Project::Project> m_project;
    QPointer<Project::Layer> m_layer;
    bool m_active = false;

    QWidget *m_header = nullptr;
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
