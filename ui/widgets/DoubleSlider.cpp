/*
 * Divides the slider's position by the scale: at scale 10, position 25 reports 2.5.
 */
#include "ui/widgets/DoubleSlider.h"

DoubleSlider::DoubleSlider(QWidget *parent)
    : Slider(Qt::Horizontal, parent)
{
}

void DoubleSlider::notifyValueChanged(int value)
{
    emit doubleValueChanged(value / m_scale);
}
