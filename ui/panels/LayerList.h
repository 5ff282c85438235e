#pragma once

#include <QItemSelection>
#include <QListView>
#include <QPointer>
#include <QUrl>

#include <memory>

class ActionController;
class LayerItemDelegate;
class LayerListModel;
class LayerListProxyModel;
class QAction;
class QMenu;
class QStandardItem;

namespace Project {
class Layer;
class Project;
}

// The current project's layers, one row each in layer order, with search, a selection kept equal to
// the project's in both directions, drag reordering, the layer commands of the context menu and
// the window's edit actions, and drops of files, images, masks and effects. Every change of the
// document is an undo command on the project's stack.
class LayerList : public QListView
{
    Q_OBJECT

public:
    explicit LayerList(QWidget *parent = nullptr);
    ~LayerList() override;

    void setProject(Project::Project *project);

    Project::Layer *layerAt(const QModelIndex &index) const;
    // The model (unfiltered) index of the layer's row; invalid when it has none.
    QModelIndex indexForLayer(Project::Layer *layer) const;
    // The model row a paste goes to: that of the first selected row, else 0.
    int pasteRow() const;
    // Whether the clipboard holds a mask or an effect and a selected layer is unlocked.
    bool canPasteIntoSelection() const;

    LayerListModel *layerModel() const { return m_model; }
    LayerListProxyModel *proxyModel() const { return m_proxy; }
    QMenu *contextMenu() const { return m_menu; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void listActivated();
    void error(QString message);
    void imageNotImported(QString error);
    void imageDropped(QString filename);
    void urlsDropped(QList<QUrl> data);
    void pasteRequested();

public slots:
    void addLayer(Project::Layer *layerToAdd);
    void removeLayer(Project::Layer *layerToRemove);
    void removeAllLayers();
    void reloadFromProject();
    void updateLayerState();
    void updateModel(QStandardItem *item, Project::Layer *layer);
    void updateLayerOrderFromProject();
    void updateSelectionFromProject();
    void updateSelectionInProject(const QItemSelection &selected, const QItemSelection &deselected);
    void selectAll() override;
    void setSearch(const QString &text);

    void copySelectedItems();
    void cutSelectedItems();
    void pasteItems();
    void duplicateSelectedItems();
    void deleteSelectedItems();
    void lockSelectedItems();
    void unlockSelectedItems();
    void showSelectedItems();
    void hideSelectedItems();
    void renameSelectedItem();
    void trimCanvasToSelectedItem();
    void showContextMenu(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildContextMenu();
    QList<Project::Layer *> selectedLayers() const;
    void setPropertyOfSelected(const QString &macroText, const char *property, bool value);
    // The layer under the drop; null without a project or a layer there.
    Project::Layer *dropTargetLayer(QDropEvent *event) const;
    // Accepts the drop when it copies or moves; false for any other action.
    static bool acceptCopyOrMove(QDropEvent *event);
    void dropMask(QDropEvent *event);
    void dropEffect(QDropEvent *event);
    void dropImage(const QVariant &imageData);

    QPointer<Project::Project> m_project;
    std::shared_ptr<ActionController> m_actionController;
    LayerItemDelegate *m_delegate = nullptr;
    LayerListModel *m_model = nullptr;
    LayerListProxyModel *m_proxy = nullptr;
    bool m_selectionSyncEnabled = true;

    QMenu *m_menu = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_hideAction = nullptr;
    QAction *m_showAction = nullptr;
    QAction *m_lockAction = nullptr;
    QAction *m_unlockAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_duplicateAction = nullptr;
    QAction *m_renameAction = nullptr;
    QAction *m_trimAction = nullptr;
};
