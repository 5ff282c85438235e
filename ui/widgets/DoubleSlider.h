#pragma once

#include "ui/widgets/Slider.h"

// A slider carrying a floating-point value as an integer position scaled by 10^decimals.
class DoubleSlider : public Slider
{
    Q_OBJECT

public:
    explicit DoubleSlider(QWidget *parent = nullptr);

    void setScale(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }

signals:
    void doubleValueChanged(double value);

public slots:
    void notifyValueChanged(int value);

private:
    double m_scale = 10.0;
};
