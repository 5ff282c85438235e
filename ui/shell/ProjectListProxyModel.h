#pragma once

#include <QSortFilterProxyModel>

// Filters the home page's project cards by name and hidden flag and sorts them by one of five
// orders.
class ProjectListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum SortOption { LastOpened, LastModified, LastCreated, Alphabetical, ReverseAlphabetical };
    Q_ENUM(SortOption)

    // Data roles of the browser's item model.
    enum Role { KeyRole = 257, PathRole, ThumbnailKeyRole, HiddenRole, CreatedRole, OpenedRole, ModifiedRole };

    explicit ProjectListProxyModel(QObject *parent = nullptr);

    bool showHiddenProjects() const { return m_showHidden; }
    // The menu entry of an option; empty for a value outside the table.
    static QString sortOptionText(int option);

public slots:
    void setShowHiddenProjects(bool show = true);
    void setSortOrder(ProjectListProxyModel::SortOption option);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    // Dates are kept to the second: of two cards on one second, the one later in the index (the index
    // moves a project to its end when it is opened or saved) counts as the later.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool m_showHidden = true;
};

Q_DECLARE_METATYPE(ProjectListProxyModel::SortOption)
