#pragma once

#include <QDialog>

class QUndoStack;
class QUndoView;

// The undo history of the current project: one entry per command, the current position marked;
// choosing an entry undoes or redoes the stack to it. The main window keeps one for its whole life
// and hands it each project's stack; it owns none.
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget *parent = nullptr);
    ~HistoryWindow() override;

    void setStack(QUndoStack *stack);

private:
    QUndoView *m_undoView;
};
