#include "ui/widgets/SpinBox.h"

#include "ui/widgets/ScrollBlockedQSpinBox.h"

SpinBox::SpinBox(QWidget *parent)
    : SpinBoxFrame(QStringLiteral("tlspinbox"), parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_spinBox = new ScrollBlockedQSpinBox(this);
    setField(m_spinBox);
    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &SpinBox::valueChanged);
}

void SpinBox::setValue(int value)
{
    m_spinBox->setValue(value);
}

int SpinBox::value() const
{
    return m_spinBox->value();
}

void SpinBox::setMinimum(int minimum)
{
    m_spinBox->setMinimum(minimum);
}

void SpinBox::setMaximum(int maximum)
{
    m_spinBox->setMaximum(maximum);
}

void SpinBox::setSingleStep(int step)
{
    m_spinBox->setSingleStep(step);
}

void SpinBox::setSmartStep(int step)
{
    m_smartStep = step;
    m_spinBox->setSmartStep(step);
}

void SpinBox::setAlignment(Qt::Alignment alignment)
{
    m_spinBox->setAlignment(alignment);
}

void SpinBox::setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols)
{
    m_spinBox->setButtonSymbols(symbols);
}

void SpinBox::setLightStyle(bool light)
{
    setStyleType(light ? QStringLiteral("tlspinbox-light") : QStringLiteral("tlspinbox"));
}

void SpinBox::stepBy(int amount)
{
    m_spinBox->setValue(m_spinBox->value() + amount);
}

void SpinBox::stepPage(int pages)
{
    stepBy(pages * m_spinBox->singleStep() * 10);
}

void SpinBox::stepForKey(int direction, Qt::KeyboardModifiers modifiers)
{
    const int single = m_spinBox->singleStep();
    if (modifiers & Qt::ControlModifier)
        stepBy(direction * single * 10);
    else if (modifiers & Qt::AltModifier)
        stepBy(direction * m_smartStep);
    else
        stepBy(direction * single);
}

void SpinBox::stepForWheel(int notches, Qt::KeyboardModifiers modifiers)
{
    int amount = m_spinBox->singleStep() * notches;
    if (modifiers & Qt::ControlModifier)
        amount *= 10;
    else if (modifiers & Qt::AltModifier)
        amount *= m_smartStep;
    stepBy(amount);
}
