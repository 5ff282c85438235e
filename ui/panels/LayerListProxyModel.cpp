/*
 * Filters the layer rows by a plain substring of column 0's display text, ignoring case; an empty
 * search keeps every row.
 */
#include "ui/panels/LayerListProxyModel.h"

LayerListProxyModel::LayerListProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterRole(Qt::DisplayRole);
    setFilterKeyColumn(0);
}

void LayerListProxyModel::setSearchString(const QString &filter)
{
    setFilterFixedString(filter);
}
