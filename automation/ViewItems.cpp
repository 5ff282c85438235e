/*
 * Describes the items of models and graphics views as nested variant maps, and finds a model item
 * again from such a description. collectModelItems walks a model and has describeModelItem fill
 * each map; the itempath, row and column written there are the values findModelIndex takes to
 * reach the same item. collectGraphicsItems does the like for graphics items, identified by
 * address instead of by place. Both collectors recurse into children, and no state is kept between
 * calls.
 */
#include "automation/ViewItems.h"

#include "automation/ObjectDescription.h"

#include <QAbstractItemModel>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QStringList>

void collectModelItems(QAbstractItemModel *model, QtJson::JsonObject &map, const QModelIndex &parent,
                       const QString &viewId, bool descend)
{
    QVariantList items;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            QtJson::JsonObject item;
            describeModelItem(model, item, index, viewId);
            // By Qt's convention children hang from column 0 of a row. They go into this item's
            // own map, so the nesting of the reply follows the tree. Nothing here calls fetchMore,
            // so a model that loads on demand lists just the rows it has loaded.
            if (column == 0 && descend && model->hasChildren(index))
                collectModelItems(model, item, index, viewId, descend);
            items.append(item);
        }
    }
    map.insert(QStringLiteral("items"), items);
}

void describeModelItem(QAbstractItemModel *model, QtJson::JsonObject &map, const QModelIndex &index,
                       const QString &viewId)
{
    map.insert(QStringLiteral("viewid"), viewId);
    const QString path = modelItemPath(index);
    // A top-level item has no ancestors and gets no itempath; findModelIndex takes an empty path
    // as the root.
    if (!path.isEmpty())
        map.insert(QStringLiteral("itempath"), path);
    map.insert(QStringLiteral("row"), index.row());
    map.insert(QStringLiteral("column"), index.column());
    map.insert(QStringLiteral("value"), model->data(index, Qt::DisplayRole).toString());
    const QVariant checkState = model->data(index, Qt::CheckStateRole);
    // An item without a check state gets no check_state entry, which tells it apart from an
    // unchecked one.
    if (checkState.isValid()) {
        QString state;
        switch (checkState.toInt()) {
        case Qt::Unchecked: state = QStringLiteral("unchecked"); break;
        case Qt::PartiallyChecked: state = QStringLiteral("partiallyChecked"); break;
        case Qt::Checked: state = QStringLiteral("checked"); break;
        default: break;
        }
        map.insert(QStringLiteral("check_state"), state);
    }
}

QString modelItemPath(const QModelIndex &index)
{
    QStringList segments;
    // The walk goes upward, so each ancestor is put in front. An item under row 0 of top-level row
    // 2, all in column 0, gets "2-0/0-0"; its own row and column are not part of the path.
    for (QModelIndex level = index.parent(); level.isValid(); level = level.parent())
        segments.prepend(QStringLiteral("%1-%2").arg(level.row()).arg(level.column()));
    return segments.join(QLatin1Char('/'));
}

QModelIndex findModelIndex(QAbstractItemModel *model, const QString &itemPath, int row, int column)
{
    QModelIndex parent;
    if (!itemPath.isEmpty()) {
        // For "2-0/0-0" parent becomes the top-level item (2, 0), then its child (0, 0); row and
        // column are looked up below that.
        for (const QString &part : itemPath.split(QLatin1Char('/'))) {
            const QStringList pieces = part.split(QLatin1Char('-'));
            // A part must hold exactly one dash; "-1-0" splits into three pieces and ends the
            // search.
            if (pieces.size() != 2)
                return QModelIndex();
            const int parentRow = pieces.at(0).toInt();
            const int parentColumn = pieces.at(1).toInt();
            if (!model->hasIndex(parentRow, parentColumn, parent))
                return QModelIndex();
            parent = model->index(parentRow, parentColumn, parent);
        }
    }
    return model->hasIndex(row, column, parent) ? model->index(row, column, parent) : QModelIndex();
}

void collectGraphicsItems(const QList<QGraphicsItem *> &items, const QGraphicsView *view, const QString &viewId,
                          QtJson::JsonObject &map)
{
    QVariantList list;
    for (QGraphicsItem *item : items) {
        QtJson::JsonObject description;
        // The address serves as the id, so it names the item only while the item exists.
        description.insert(QStringLiteral("gid"), quint64(reinterpret_cast<quintptr>(item)));
        description.insert(QStringLiteral("viewid"), viewId);
        // The mapping follows the view's scrolling and zoom, so an item scrolled out of sight can
        // have a point outside the viewport, negative values included.
        const QPoint centre = view->mapFromScene(item->sceneBoundingRect().center());
        description.insert(QStringLiteral("viewpos"), QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
        description.insert(QStringLiteral("visible"), item->isVisible());
        // A plain QGraphicsItem has no meta-object, so it carries neither classes nor objectname.
        if (QGraphicsObject *object = item->toGraphicsObject()) {
            description.insert(QStringLiteral("classes"), classNamesOf(object->metaObject()));
            description.insert(QStringLiteral("objectname"), object->objectName());
        }
        // Children are reached here, so a list that already holds them beside their parents
        // describes them twice.
        collectGraphicsItems(item->childItems(), view, viewId, description);
        list.append(description);
    }
    map.insert(QStringLiteral("items"), list);
}
