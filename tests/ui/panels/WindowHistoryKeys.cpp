/*
 * Ties the undo and redo actions of a history to the shared action controller and a window, and
 * unbinds them on destruction.
 */
#include "tests/ui/panels/WindowHistoryKeys.h"

#include "ui/shell/ActionController.h"

#include <QUndoStack>
#include <QWidget>

namespace PanelTest {

WindowHistoryKeys::WindowHistoryKeys(QUndoStack *stack, QWidget *window)
    : m_undo(stack->createUndoAction(nullptr)), m_redo(stack->createRedoAction(nullptr))
{
    ActionController::shared()->bindAction(ActionController::Undo, m_undo.get(), ActionController::Global, true);
    ActionController::shared()->bindAction(ActionController::Redo, m_redo.get(), ActionController::Global, true);
    window->addActions({m_undo.get(), m_redo.get()});
}

WindowHistoryKeys::~WindowHistoryKeys()
{
    // Unbound while both actions still exist; the unique pointers delete them after this body.
    ActionController::shared()->unbindAction(ActionController::Undo, ActionController::Global);
    ActionController::shared()->unbindAction(ActionController::Redo, ActionController::Global);
}

} // namespace PanelTest
