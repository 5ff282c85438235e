#pragma once

#include <QPointer>
#include <QStandardItemModel>

namespace Project {
class Project;
}

// One row per layer of the project, in the project's layer order. Rows dragged inside the list are
// committed to the project as one reorder command once the view has removed them from their old
// places.
class LayerListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit LayerListModel(QObject *parent = nullptr);

    void setProject(Project::Project *project);

    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;

    // Pushes the layer order of the rows as one reorder command when the rows hold every layer of
    // the project exactly once; otherwise nothing is pushed and rowOrderRefused is emitted.
    void commitRowOrder();

signals:
    // The rows no longer match the project's layers; the list rebuilds them from the project.
    void rowOrderRefused();

private:
    QPointer<Project::Project> m_project;
};
