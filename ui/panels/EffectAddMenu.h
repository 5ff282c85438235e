#pragma once

#include <QFrame>
#include <QModelIndex>

class EffectAddMenuProxyModel;
class EffectAddMenuView;
class QAbstractItemModel;
class QLabel;
class QLineEdit;

// The popup from which an effect is picked for the selected layer: a search field over the
// categories and effects of the plug-in registry's browser model that support the layer's type.
// Reports the chosen effect as an index of the browser model.
class EffectAddMenu : public QFrame
{
    Q_OBJECT

public:
    EffectAddMenu(QAbstractItemModel *sourceModel, QWidget *parent = nullptr);

    void clearSearch();
    // Unfolds every category and takes the height of the whole list, up to the maximum height.
    void fitToContents();
    void setLayerType(const QString &layerType);
    bool hasEffects() const;

    QLineEdit *searchField() const { return m_search; }
    EffectAddMenuView *view() const { return m_view; }

signals:
    void itemSelected(const QModelIndex &index);

public slots:
    void show();
    void searchChanged(const QString &value);
    void itemWasSelected(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showViewOrEmpty();
    // The proxy's index of the first effect the list shows, under its category; invalid when none.
    QModelIndex firstEffectShown() const;

    QAbstractItemModel *m_sourceModel;
    EffectAddMenuProxyModel *m_proxy;
    QLineEdit *m_search;
    EffectAddMenuView *m_view;
    QLabel *m_emptyLabel;
};
