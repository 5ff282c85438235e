/*
 * Decides which rows of the browser model the picker shows. A change of layer type or search text
 * invalidates the filter, so Qt asks filterAcceptsRow again, and that hands the row to accepts. A
 * row with children is treated as a category and any other as an effect; m_matchedCategory carries
 * a category's own match over to the check of its effects.
 */
#include "ui/panels/EffectAddMenuProxyModel.h"

#include <QRegularExpression>

namespace {

bool effectAddMenuMatches(const QString &text, const QRegularExpression &pattern)
{
    return pattern.match(text).hasMatch();
}

} // namespace

EffectAddMenuProxyModel::EffectAddMenuProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setFilterKeyColumn(0);
}

void EffectAddMenuProxyModel::setLayerType(const QString &layerType)
{
    m_layerType = layerType;
    m_matchedCategory = QPersistentModelIndex();
    invalidate();
}

void EffectAddMenuProxyModel::setSearchText(const QString &searchText)
{
    m_searchText = searchText;
    invalidate();
}

bool EffectAddMenuProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return accepts(sourceModel()->index(sourceRow, 0, sourceParent));
}

bool EffectAddMenuProxyModel::accepts(const QModelIndex &row) const
{
    const QString name = row.data(Qt::DisplayRole).toString();
    const QStringList words = name.split(QLatin1Char(' '));
    // The search text is taken literally.
    const QString escaped = QRegularExpression::escape(m_searchText);
    // For "blur" this finds "Blur", and also "Gaussian Blur" once that is split into words, but
    // not "Unblur", which only the pattern below finds.
    const QRegularExpression prefix(QLatin1Char('^') + escaped, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression contains(escaped, QRegularExpression::CaseInsensitiveOption);
    const bool searching = !m_searchText.isEmpty();

    if (sourceModel()->hasChildren(row)) {
        if (searching && (effectAddMenuMatches(name, prefix) ||
                          std::any_of(words.cbegin(), words.cend(), [&prefix](const QString &w) { return effectAddMenuMatches(w, prefix); }))) {
            m_matchedCategory = row;
            return true;
        }
        if (m_matchedCategory == row)
            m_matchedCategory = QPersistentModelIndex();
        // A category whose own name doesn't match stays as long as one of its effects passes,
        // which this recursion finds out.
        for (int i = 0; i < sourceModel()->rowCount(row); ++i)
            if (accepts(sourceModel()->index(i, 0, row)))
                return true;
        return false;
    }

    const QStringList layerTypes = row.data(Qt::UserRole + 2).toStringList();
    // Comes before the other tests of an effect, so even a matching name can't bring in one the
    // layer doesn't support.
    if (!layerTypes.contains(m_layerType, Qt::CaseInsensitive))
        return false;
    if (m_matchedCategory.isValid() && row.parent() == m_matchedCategory)
        return true;
    if (!searching)
        return true;
    if (effectAddMenuMatches(name, prefix))
        return true;
    for (const QString &word : words)
        if (effectAddMenuMatches(word, contains))
            return true;
    const QStringList keywords = row.data(Qt::UserRole + 3).toStringList();
    for (const QString &keyword : keywords)
        if (effectAddMenuMatches(keyword, prefix))
            return true;
    return false;
}
