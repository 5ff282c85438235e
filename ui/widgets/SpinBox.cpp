/*
 * Turns the key directions and wheel notches that the frame's event filter reports into integer
 * amounts, hands them to stepBy(), and passes the inner field's value changes on as its own
 * signal.
 */
#include "ui/widgets/SpinBox.h"

#include "ui/widgets/ScrollBlockedQSpinBox.h"

SpinBox::SpinBox(QWidget *parent)
    : NumberSpinBox(QStringLiteral("tlspinbox"), parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &SpinBox::valueChanged);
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
    // Ctrl is tested first and wins over Alt. With a single step of 2, three notches down under
    // Ctrl give 2 * -3 * 10 = -60; a partial notch arrives as 0 and stays 0.
    int amount = m_spinBox->singleStep() * notches;
    if (modifiers & Qt::ControlModifier)
        amount *= 10;
    else if (modifiers & Qt::AltModifier)
        amount *= m_smartStep;
    stepBy(amount);
}
