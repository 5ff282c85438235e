#pragma once

#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>

// The effect browser filtered for the effect picker: only effects that support the layer type,
// narrowed by the search text (an effect's name from its start or inside a word, its keywords from
// their start; a category whose name matches keeps all its supported effects), sorted by name.
class EffectAddMenuProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit EffectAddMenuProxyModel(QObject *parent = nullptr);

    void setLayerType(const QString &layerType);
    void setSearchText(const QString &searchText);
    void clearMatchedCategory() { m_matchedCategory = QPersistentModelIndex(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool accepts(const QModelIndex &row) const;

    // Changed by the filter itself, which Qt declares const.
    mutable QPersistentModelIndex m_matchedCategory;
    QString m_layerType;
    QString m_searchText;
};
