#pragma once

#include <QLineEdit>

// The line edit of the number fields: the Undo key undoes the last document edit, not the typed text.
class UndoLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit UndoLineEdit(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
