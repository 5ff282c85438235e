#pragma once

#include <QLineEdit>

// The line edit of the fields that edit a document: the Undo and Redo keys step the document's history,
// not the typed text's. The field is left first, so what it shows follows the document.
class UndoLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit UndoLineEdit(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
