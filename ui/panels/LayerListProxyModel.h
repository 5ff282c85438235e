#pragma once

#include <QSortFilterProxyModel>

// The layer list as the view shows it: rows whose name holds the search text, in model order.
class LayerListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit LayerListProxyModel(QObject *parent = nullptr);

public slots:
    void setSearchString(const QString &filter);
};
