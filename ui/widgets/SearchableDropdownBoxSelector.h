#pragma once

#include <QFrame>
#include <QModelIndex>

class QLineEdit;
class QListView;

// The popup of SearchableDropdownBox: a search field above a list that filters as the user types.
class SearchableDropdownBoxSelector : public QFrame
{
    Q_OBJECT

public:
    SearchableDropdownBoxSelector(QListView *list, QWidget *parent);

    QListView *listView() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void itemSelected(const QModelIndex &index);
    void closed();

public slots:
    void hide();
    void setSelectedItem(const QModelIndex &index);

private slots:
    void searchChanged(const QString &text);
    void itemWasSelected(const QModelIndex &index);

private:
    QWidget *m_owner;
    QLineEdit *m_search;
    QListView *m_list;
};
