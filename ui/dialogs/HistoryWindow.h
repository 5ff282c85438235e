#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class QUndoStack;
class QUndoView;

// The undo history of the current project: one entry per command, the current position marked;
// choosing an entry undoes or redoes the stack to it. The main window keeps one for its whole life
// and hands it each project's stack; it owns none. It first shows over the middle of the main window, and
// after that where the user left it, for the rest of the session.
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget *parent = nullptr);
    ~HistoryWindow() override;

    void setStack(QUndoStack *stack);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QUndoView *m_undoView;
    // Where its frame was as it last hid.
    std::optional<QPoint> m_place;
};
