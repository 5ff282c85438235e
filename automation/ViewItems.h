#pragma once

#include "automation/QtJson.h"

#include <QList>
#include <QModelIndex>
#include <QString>

class QAbstractItemModel;
class QGraphicsItem;
class QGraphicsView;

// The descriptions of model items and graphics items that automation replies carry, and the
// lookup of a model item by its place. Call these on the GUI thread.

// Sets map["items"] to the items under parent, row by row; column-0 items carry their children
// when descend is set.
void collectModelItems(QAbstractItemModel *model, QtJson::JsonObject &map, const QModelIndex &parent,
                       const QString &viewId, bool descend);
void describeModelItem(QAbstractItemModel *model, QtJson::JsonObject &map, const QModelIndex &index,
                       const QString &viewId);
// The "row-column" segments of the index's ancestors, top level first, joined by "/".
QString modelItemPath(const QModelIndex &index);
// The item at (row, column) under the parent that itemPath names; invalid when there is none.
QModelIndex findModelIndex(QAbstractItemModel *model, const QString &itemPath, int row, int column);
// Sets map["items"] to the descriptions of the items of the view, each with its children under "items".
// An item's "viewpos" is the centre of its bounding rectangle in the view's viewport as "x,y", the
// form the drag and click commands take, and "visible" says whether it is shown.
void collectGraphicsItems(const QList<QGraphicsItem *> &items, const QGraphicsView *view, const QString &viewId,
                          QtJson::JsonObject &map);
