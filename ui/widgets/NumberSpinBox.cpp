/*
 * Wraps an inner number field in the common frame and passes value, range and steps straight to
 * it. The inner field holds the value and the frame keeps no copy, so reads and steps start from
 * what the field holds now.
 */
#include "ui/widgets/NumberSpinBox.h"

#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"

template <class Field, class Value>
NumberSpinBox<Field, Value>::NumberSpinBox(const QString &styleType, QWidget *parent)
    : SpinBoxFrame(styleType, parent)
    , m_spinBox(new Field(this))
{
    setField(m_spinBox, m_spinBox->lineEdit());
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::setValue(Value value)
{
    m_spinBox->setValue(value);
}

template <class Field, class Value>
Value NumberSpinBox<Field, Value>::value() const
{
    return m_spinBox->value();
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::setMinimum(Value minimum)
{
    m_spinBox->setMinimum(minimum);
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::setMaximum(Value maximum)
{
    m_spinBox->setMaximum(maximum);
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::setSingleStep(Value step)
{
    m_spinBox->setSingleStep(step);
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::setSmartStep(Value step)
{
    // The smart step is the one setting also kept here, next to the inner field's own.
    m_smartStep = step;
    m_spinBox->setSmartStep(step);
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::stepBy(Value amount)
{
    m_spinBox->setValue(m_spinBox->value() + amount);
}

template <class Field, class Value>
void NumberSpinBox<Field, Value>::stepPage(int pages)
{
    // With a single step of 0.5, two pages down give -2 * 0.5 * 10 = -10.
    stepBy(pages * m_spinBox->singleStep() * Value(10));
}

// The member bodies are visible only in this source, so another field type needs its own line here
// or it will not link.
template class NumberSpinBox<ScrollBlockedDoubleSpinBox, double>;
template class NumberSpinBox<ScrollBlockedQSpinBox, int>;
