#pragma once

#include <functional>

class QEvent;
class QLineEdit;

// The in-place rename of a list row's name field: a double click starts editing, Return or Enter keeps
// the new name, Escape restores the old one, and the focus leaving a field being edited keeps it.
// Returns true where the event is consumed; the caller passes the others on.
bool filterInlineNameEdit(QLineEdit *name, QEvent *event, const std::function<void()> &startEditing,
                          const std::function<void(bool accept)> &stopEditing);
