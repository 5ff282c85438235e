#pragma once

#include "automation/QtJson.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <Qt>

class QWidget;

// Simulated mouse input of the automation commands. Both functions may run on a pool thread:
// they glide the system cursor to the point and sleep between events there, and touch the widget
// only on the GUI thread. A widget that is gone meanwhile receives nothing; while a widget has grabbed
// the mouse, the events go to that widget instead, at the same place on the screen.

// Both return the error reply, and give nothing, when a modal dialog blocks the window that would
// receive the press (see InputBlocking.h); a later event of the gesture for a window that the
// gesture itself put under a dialog is dropped without one. Empty otherwise, also when the widget is
// gone. Blocks the calling thread for at least 100 ms.
QtJson::JsonObject mouseClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button);
QtJson::JsonObject mouseDoubleClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button);

// "x,y" in widget coordinates; anything else is (0, 0), a part that is no number counting as 0.
QPoint parsePosition(const QString &text);
