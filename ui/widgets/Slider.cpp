/*
 * Marks wheel events ignored before QSlider sees them, so Qt offers them to the parent widget.
 */
#include "ui/widgets/Slider.h"

#include <QEvent>

Slider::Slider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

bool Slider::event(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return QSlider::event(event);
}
