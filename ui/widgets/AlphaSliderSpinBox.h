#pragma once

#include "ui/widgets/IntSliderSpinBox.h"

#include <QColor>

// The opacity control: a slider over the colour fading to transparent, beside a percent field.
class AlphaSliderSpinBox : public IntSliderSpinBox
{
    Q_OBJECT

public:
    explicit AlphaSliderSpinBox(QWidget *parent = nullptr);

    void setColor(const QColor &color);
};
