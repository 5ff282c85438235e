#pragma once

#include <QAction>

#include <memory>

class QUndoStack;
class QWidget;

namespace PanelTest {

// The window's Undo and Redo of the project's history, bound and with their keys, as the shell hosts
// them, for as long as this lives.
class WindowHistoryKeys
{
public:
    WindowHistoryKeys(QUndoStack *stack, QWidget *window);
    ~WindowHistoryKeys();

    QAction *undo() const { return m_undo.get(); }
    QAction *redo() const { return m_redo.get(); }

private:
    std::unique_ptr<QAction> m_undo;
    std::unique_ptr<QAction> m_redo;
};

} // namespace PanelTest
