/*
 * Hides the line edit and the icon button behind a few slots and re-emitted signals, so that
 * callers need neither child widget.
 */
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// A one-line search field with a search icon in front of it.
class SearchInput : public QWidget
{
    Q_OBJECT

public:
    explicit SearchInput(QWidget *parent = nullptr);

    QString text() const;

signals:
    void editingFinished();
    void returnPressed();
    void selectionChanged();
    void textChanged(const QString &text);
    // Follows typing by the user only; setText() and clear() do not cause it.
    void textEdited(const QString &text);

public slots:
    void setPlaceholderText(const QString &text);
    void setText(const QString &text);
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_lineEdit;
    QPushButton *m_prefixButton;
};
