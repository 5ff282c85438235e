#pragma once

#include "automation/QtJson.h"

class QWidget;

// The window system gives no mouse or key input to a window that a modal dialog blocks; the
// automation commands give their simulated input under the same rule, so a client cannot reach
// what a user cannot. GUI thread only.

// Empty when the widget's window takes input; otherwise the error reply naming the modal dialog
// that blocks it by its object path.
QtJson::JsonObject inputBlockedError(QWidget *widget);
