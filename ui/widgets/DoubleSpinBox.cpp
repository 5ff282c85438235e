/*
 * Adds decimals and modifier-dependent steps to the number field that NumberSpinBox holds. Both
 * step methods work out a signed amount and hand it to stepBy().
 */
#include "ui/widgets/DoubleSpinBox.h"

#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

DoubleSpinBox::DoubleSpinBox(QWidget *parent)
    : NumberSpinBox(QStringLiteral("tldoublespinbox"), parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // The cast selects the overload that carries the number, as valueChanged can also carry text.
    connect(m_spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &DoubleSpinBox::valueChanged);
}

void DoubleSpinBox::setDecimals(int decimals)
{
    m_spinBox->setDecimals(decimals);
}

void DoubleSpinBox::setSmallStep(double step)
{
    m_spinBox->setSmallStep(step);
}

void DoubleSpinBox::setBigStep(double step)
{
    m_spinBox->setBigStep(step);
}

void DoubleSpinBox::stepForKey(int direction, Qt::KeyboardModifiers modifiers)
{
    // Shift wins over Ctrl, and Ctrl over Alt. With a single step of 0.5, Shift and direction -1
    // step by -5.
    const double single = m_spinBox->singleStep();
    if (modifiers & Qt::ShiftModifier)
        stepBy(direction * single * 10.0);
    else if (modifiers & Qt::ControlModifier)
        stepBy(direction * single * 0.1);
    else if (modifiers & Qt::AltModifier)
        stepBy(direction * m_smartStep);
    else
        stepBy(direction * single);
}

void DoubleSpinBox::stepForWheel(int notches, Qt::KeyboardModifiers modifiers)
{
    // The factors for Shift and Ctrl are the reverse of the keys', and Alt multiplies by the smart
    // step instead of replacing the single step: two notches of 0.5 with a smart step of 5 give 5.
    double amount = m_spinBox->singleStep() * notches;
    if (modifiers & Qt::ShiftModifier)
        amount *= 0.1;
    else if (modifiers & Qt::ControlModifier)
        amount *= 10.0;
    else if (modifiers & Qt::AltModifier)
        amount *= m_smartStep;
    stepBy(amount);
}
