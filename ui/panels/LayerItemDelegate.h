#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class TextValidator;

namespace Project {
class ImageLayerItem;
class Layer;
class Project;
}

// Paints a layer list row (eye, name, lock, thumbnail) and edits the layer's name and visibility in
// place, through undo commands on the project's stack.
class LayerItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit LayerItemDelegate(QObject *parent = nullptr);

    // The project whose layers the rows show; without one the application's current project.
    void setProject(Project::Project *project);
    Project::Project *project() const;
    Project::Layer *layerForIndex(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Shows or hides the row's layer; solo shows it and hides every other layer in one undo step.
    void toggleVisibility(const QModelIndex &index, bool solo);

    static QRect visibilityIconRect(const QRect &row);
    static QRect thumbnailRect(const QRect &row);

private:
    // The name as the validator takes it, fixed up where it refuses characters; false when even the
    // fixed-up name is not acceptable.
    bool acceptableName(QString &name) const;
    // The current item of the row's image layer; null for any other row.
    Project::ImageLayerItem *currentImageItem(const QModelIndex &index) const;

    mutable QPointer<Project::Project> m_project;
    TextValidator *m_validator;
};
