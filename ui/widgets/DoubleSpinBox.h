#pragma once

#include "ui/widgets/NumberSpinBox.h"

class ScrollBlockedDoubleSpinBox;

// The floating-point number field: optional prefix (text or icon), a scrubbable number and an
// optional suffix in one row.
class DoubleSpinBox : public NumberSpinBox<ScrollBlockedDoubleSpinBox, double>
{
    Q_OBJECT

public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);

    void setDecimals(int decimals);
    void setSmallStep(double step);
    void setBigStep(double step);

signals:
    void valueChanged(double value);

protected:
    void stepForKey(int direction, Qt::KeyboardModifiers modifiers) override;
    void stepForWheel(int notches, Qt::KeyboardModifiers modifiers) override;
};
