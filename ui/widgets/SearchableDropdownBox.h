#pragma once

#include "ui/widgets/DropdownBoxFrame.h"

#include <QPersistentModelIndex>
#include <QVariant>

class QAbstractItemDelegate;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class SearchableDropdownBoxSelector;

// A dropdown for long lists: a button showing the current item, an arrow button and a popup with a
// search field above a filtered list. Items live in an item model (display text, value under
// Qt::UserRole), so a custom delegate can draw them. Setting a value or text that is not among the
// items throws std::runtime_error; callers that feed stored values catch it and fall back.
class SearchableDropdownBox : public DropdownBoxFrame
{
    Q_OBJECT

public:
    explicit SearchableDropdownBox(QWidget *parent = nullptr);

    void addOption(const QVariant &value, const QString &text);
    // Inserts before the first option whose text sorts after it, ignoring case.
    void insertOptionInOrder(const QVariant &value, const QString &text);
    void clear();
    QString currentText() const;
    QVariant currentValue() const;
    void setPlaceholderText(const QString &text);
    void setItemDelegate(QAbstractItemDelegate *delegate);
    QModelIndex findItem(const QVariant &value, int role) const;
    QString errorMessage() const { return m_errorMessage; }

    QPushButton *selectedItemButton() const { return m_selectedItemButton; }
    SearchableDropdownBoxSelector *selector() const { return m_selector; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valueChanged(const QVariant &);
    void textChanged(const QString &);

public slots:
    void reset();
    void setCurrentIndex(const QModelIndex &index);
    void setCurrentValue(const QVariant &value);
    void setCurrentText(const QString &text);
    void selectFirstValue();
    void selectNextValue();
    void selectPreviousValue();
    void showSelector();
    void hideSelector();
    void setError(const QString &message);
    void clearError();

protected slots:
    void selectorWasHidden();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void insertOption(int row, const QVariant &value, const QString &text);

    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_filter;
    QPersistentModelIndex m_initialIndex;
    QPersistentModelIndex m_currentIndex;
    QPushButton *m_selectedItemButton;
    SearchableDropdownBoxSelector *m_selector;
    QString m_errorMessage;
    QString m_savedToolTip;
};
