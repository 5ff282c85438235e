#include "ui/panels/LayerListModel.h"

#include "project/Project.h"
#include "project/commands/LayerSwap.h"
#include "ui/panels/LayerListRoles.h"

#include <QTimer>
#include <QUndoStack>

// The view removes the dragged rows from their old places only after the drop returns.
static constexpr int rowOrderCommitDelayMs = 50;

LayerListModel::LayerListModel(QObject *parent) : QStandardItemModel(parent) {}

void LayerListModel::setProject(Project::Project *project)
{
    m_project = project;
}

bool LayerListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                  const QModelIndex &parent)
{
    if (!QStandardItemModel::dropMimeData(data, action, row, column, parent))
        return false;
    QTimer::singleShot(rowOrderCommitDelayMs, Qt::PreciseTimer, this, &LayerListModel::commitRowOrder);
    return true;
}

Qt::DropActions LayerListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

void LayerListModel::commitRowOrder()
{
    if (!m_project)
        return;
    QList<LayerPtr> order;
    for (int row = 0; row < rowCount(); ++row) {
        LayerPtr layer = m_project->layerById(item(row)->data(LayerIdRole).toUuid());
        if (layer)
            order.append(layer);
    }
    m_project->undoStack()->push(new Project::Commands::LayerSwap(m_project, order));
}
