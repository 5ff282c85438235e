#include "ui/widgets/DoubleSpinBox.h"

#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

DoubleSpinBox::DoubleSpinBox(QWidget *parent)
    : SpinBoxFrame(QStringLiteral("tldoublespinbox"), parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    m_spinBox = new ScrollBlockedDoubleSpinBox(this);
    setField(m_spinBox);
    connect(m_spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &DoubleSpinBox::valueChanged);
}

void DoubleSpinBox::setValue(double value)
{
    m_spinBox->setValue(value);
}

double DoubleSpinBox::value() const
{
    return m_spinBox->value();
}

void DoubleSpinBox::setMinimum(double minimum)
{
    m_spinBox->setMinimum(minimum);
}

void DoubleSpinBox::setMaximum(double maximum)
{
    m_spinBox->setMaximum(maximum);
}

void DoubleSpinBox::setSingleStep(double step)
{
    m_spinBox->setSingleStep(step);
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

void DoubleSpinBox::setSmartStep(double step)
{
    m_smartStep = step;
    m_spinBox->setSmartStep(step);
}

void DoubleSpinBox::stepBy(double amount)
{
    m_spinBox->setValue(m_spinBox->value() + amount);
}

void DoubleSpinBox::stepPage(int pages)
{
    stepBy(pages * m_spinBox->singleStep() * 10.0);
}

void DoubleSpinBox::stepForKey(int direction, Qt::KeyboardModifiers modifiers)
{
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
    double amount = m_spinBox->singleStep() * notches;
    if (modifiers & Qt::ShiftModifier)
        amount *= 0.1;
    else if (modifiers & Qt::ControlModifier)
        amount *= 10.0;
    else if (modifiers & Qt::AltModifier)
        amount *= m_smartStep;
    stepBy(amount);
}
