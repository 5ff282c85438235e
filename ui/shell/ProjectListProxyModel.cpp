/*
 * Decides which project cards are shown and in what order, reading the data roles that the owner
 * of the source model sets on each row. Changing the hidden switch or the search text runs
 * filterAcceptsRow again; setSortOrder picks a role and a direction, and lessThan compares by that
 * role.
 */
#include "ui/shell/ProjectListProxyModel.h"

#include <QCoreApplication>
#include <QDateTime>

ProjectListProxyModel::ProjectListProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    qRegisterMetaType<ProjectListProxyModel::SortOption>("ProjectListProxyModel::SortOption");
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

QString ProjectListProxyModel::sortOptionText(int option)
{
    // Indexed by SortOption, so the texts must stay in the enum's order; the range check has to
    // come before the lookup.
    static const char *const texts[] = {"Opened recently", "Modified recently", "Created recently", "Project name A-Z",
                                        "Project name Z-A"};
    if (option < LastOpened || option > ReverseAlphabetical)
        return QString();
    return QCoreApplication::translate("ProjectList", texts[option]);
}

void ProjectListProxyModel::setShowHiddenProjects(bool show)
{
    m_showHidden = show;
    invalidateFilter();
}

void ProjectListProxyModel::setSortOrder(ProjectListProxyModel::SortOption option)
{
    struct Order
    {
        int role;
        Qt::SortOrder order;
    };
    // Also in the enum's order: LastCreated is 2 and gives CreatedRole, newest first.
    static const Order orders[] = {{OpenedRole, Qt::DescendingOrder}, {ModifiedRole, Qt::DescendingOrder},
                                   {CreatedRole, Qt::DescendingOrder}, {Qt::DisplayRole, Qt::AscendingOrder},
                                   {Qt::DisplayRole, Qt::DescendingOrder}};
    if (option < LastOpened || option > ReverseAlphabetical) {
        sort(0, Qt::AscendingOrder);
        return;
    }
    setSortRole(orders[option].role);
    sort(0, orders[option].order);
}

bool ProjectListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    bool accepted = true;
    if (!m_showHidden)
        accepted = !index.data(HiddenRole).toBool();
    // Read back as plain text and searched for anywhere in the name, so "plan" finds "Floorplan".
    const QString pattern = filterRegExp().pattern();
    if (pattern.isEmpty())
        return accepted;
    return accepted && index.data(Qt::DisplayRole).toString().contains(pattern, Qt::CaseInsensitive);
}

bool ProjectListProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int role = sortRole();
    if (role != OpenedRole && role != ModifiedRole && role != CreatedRole)
        return QSortFilterProxyModel::lessThan(left, right);
    const QDateTime leftDate = left.data(role).toDateTime();
    const QDateTime rightDate = right.data(role).toDateTime();
    if (leftDate != rightDate)
        return leftDate < rightDate;
    // With equal dates in rows 3 and 7, row 7 counts as later and comes first in the descending
    // orders.
    return left.row() < right.row();
}
