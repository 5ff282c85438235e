#include "ui/panels/LayerListModel.h"

#include "app/Log.h"
#include "project/Project.h"
#include "project/commands/LayerSwap.h"
#include "ui/panels/LayerListRoles.h"

#include <QSet>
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
    QSet<LayerPtr> listed;
    for (int row = 0; row < rowCount(); ++row) {
        const QStandardItem *entry = item(row);
        LayerPtr layer = entry ? m_project->layerById(entry->data(LayerIdRole).toUuid()) : nullptr;
        if (!layer || listed.contains(layer))
            break;
        listed.insert(layer);
        order.append(layer);
    }
    // The project takes any list as its new stack: one that dropped, doubled or invented a layer
    // would lose layers the project still holds on to.
    if (order.size() != rowCount() || order.size() != m_project->layerCount()) {
        LOG_WARNING("ui_layer-list")
            << QStringLiteral("LayerListModel::commitRowOrder() The %1 rows do not name each of the %2 layers "
                              "once; the order is refused and the rows rebuilt.")
                   .arg(rowCount())
                   .arg(m_project->layerCount());
        emit rowOrderRefused();
        return;
    }
    m_project->undoStack()->push(new Project::Commands::LayerSwap(m_project, order));
}
