/*
 * Emits doubleClicked for a double click of any mouse button, without calling QLabel's handler.
 */
#include "ui/widgets/DoubleClickLabel.h"

DoubleClickLabel::DoubleClickLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

void DoubleClickLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}
