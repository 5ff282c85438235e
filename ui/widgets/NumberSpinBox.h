#pragma once

#include "ui/widgets/SpinBoxFrame.h"

// What the integer and the floating-point number fields share: their typed inner Field holding a
// Value, its range and steps, and Page Up / Page Down stepping by ten single steps. The members are
// instantiated once, in NumberSpinBox.cpp, for the two fields.
template <class Field, class Value>
class NumberSpinBox : public SpinBoxFrame
{
public:
    void setValue(Value value);
    Value value() const;
    void setMinimum(Value minimum);
    void setMaximum(Value maximum);
    void setSingleStep(Value step);
    void setSmartStep(Value step);

    Field *spinBox() const { return m_spinBox; }

protected:
    NumberSpinBox(const QString &styleType, QWidget *parent);

    void stepBy(Value amount);
    void stepPage(int pages) override;

    Field *m_spinBox;
    Value m_smartStep = 1;
};
