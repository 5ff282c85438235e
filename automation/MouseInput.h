#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <Qt>

class QWidget;

// Simulated mouse input of the automation commands. Both functions may run on a pool thread:
// they glide the system cursor to the point and sleep between events there, and touch the widget
// only on the GUI thread. A widget that is gone meanwhile receives nothing; while a widget has grabbed
// the mouse, the events go to that widget instead, at the same place on the screen.

// Blocks the calling thread for at least 100 ms.
void mouseClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button);
void mouseDoubleClick(const QPointer<QWidget> &widget, const QPoint &position, Qt::MouseButton button);

// "x,y" in widget coordinates; anything else is (0, 0), a part that is no number counting as 0.
QPoint parsePosition(const QString &text);
