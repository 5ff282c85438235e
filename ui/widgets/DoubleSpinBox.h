#pragma once

#include "ui/widgets/SpinBoxFrame.h"

class ScrollBlockedDoubleSpinBox;

// The floating-point number field: optional prefix (text or icon), a scrubbable number and an
// optional suffix in one row.
class DoubleSpinBox : public SpinBoxFrame
{
    Q_OBJECT

public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);

    void setValue(double value);
    double value() const;
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setSingleStep(double step);
    void setDecimals(int decimals);
    void setSmallStep(double step);
    void setBigStep(double step);
    void setSmartStep(double step);

    ScrollBlockedDoubleSpinBox *spinBox() const { return m_spinBox; }

signals:
    void valueChanged(double value);

protected:
    void stepPage(int pages) override;
    void stepForKey(int direction, Qt::KeyboardModifiers modifiers) override;
    void stepForWheel(int notches, Qt::KeyboardModifiers modifiers) override;

private:
    void stepBy(double amount);

    ScrollBlockedDoubleSpinBox *m_spinBox;
    double m_smartStep = 1.0;
};
