/*
 * Keeps a dial and a number field on the same value and separates passing changes from finished
 * ones. The dial hands its changes to the field, and the field hands its own back unless the dial
 * is being dragged. valueChanging follows the dial's changes, while valueChanged waits in
 * emitIfFinal for the dial's release or the end of editing. The setters write both children with
 * their signals blocked, so setting a value from code emits nothing by itself.
 */
#include "ui/widgets/RotationDialSpinBox.h"

#include "ui/widgets/RotationDial.h"
#include "ui/widgets/SpinBox.h"

#include <QHBoxLayout>
#include <QSpacerItem>

RotationDialSpinBox::RotationDialSpinBox(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setMargin(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Fixed));

    m_dial = new RotationDial(this);
    m_dial->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_layout->addWidget(m_dial);
    m_spinBox = new SpinBox(this);
    m_spinBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spinBox->setSuffix(QStringLiteral("°"));
    m_layout->addWidget(m_spinBox);
    // The starting value counts as already reported, so finishing an edit that changed nothing
    // emits no valueChanged.
    m_lastFinalValue = m_dial->value();

    connect(m_dial, &QDial::valueChanged, m_spinBox, &SpinBox::setValue);
    connect(m_spinBox, &SpinBox::valueChanged, this, [this](int value) {
        if (!m_dial->isSliderDown())
            m_dial->setValue(value);
    });
    connect(m_dial, &QDial::sliderPressed, this, [this]() {
        if (!m_spinBox->hasFocus())
            m_spinBox->setFocus(Qt::OtherFocusReason);
    });
    // Qt calls slots in connection order, so this must stay after the link to the field: the field
    // has then been handed the new number before any receiver of valueChanging asks value(), which
    // reads the field.
    connect(m_dial, &QDial::valueChanged, this, &RotationDialSpinBox::valueChanging);
    connect(m_dial, &QDial::sliderReleased, this, &RotationDialSpinBox::emitIfFinal);
    connect(m_spinBox, &SpinBox::editingFinished, this, &RotationDialSpinBox::emitIfFinal);
    // One control for Tab, its number field taking the keys, as the slider number fields.
    setFocusProxy(m_spinBox);
    setFocusPolicy(Qt::StrongFocus);
}

RotationDialSpinBox::~RotationDialSpinBox()
{
    // The children are destroyed later, by the QWidget destructor, when this class's part is
    // already gone. Cutting their connections here keeps a late signal such as editingFinished
    // from reaching emitIfFinal.
    disconnect(m_dial, nullptr, this, nullptr);
    disconnect(m_spinBox, nullptr, this, nullptr);
}

void RotationDialSpinBox::emitIfFinal()
{
    if (m_dial->value() != m_lastFinalValue) {
        m_lastFinalValue = m_dial->value();
        emit valueChanged(m_lastFinalValue);
    }
}

void RotationDialSpinBox::setMinimum(int minimum)
{
    const bool dialBlocked = m_dial->blockSignals(true);
    const bool spinBoxBlocked = m_spinBox->blockSignals(true);
    m_dial->setMinimum(minimum);
    m_spinBox->setMinimum(minimum);
    m_dial->blockSignals(dialBlocked);
    m_spinBox->blockSignals(spinBoxBlocked);
}

void RotationDialSpinBox::setMaximum(int maximum)
{
    const bool dialBlocked = m_dial->blockSignals(true);
    const bool spinBoxBlocked = m_spinBox->blockSignals(true);
    m_dial->setMaximum(maximum);
    m_spinBox->setMaximum(maximum);
    m_dial->blockSignals(dialBlocked);
    m_spinBox->blockSignals(spinBoxBlocked);
}

void RotationDialSpinBox::setValue(int value)
{
    const bool dialBlocked = m_dial->blockSignals(true);
    const bool spinBoxBlocked = m_spinBox->blockSignals(true);
    m_dial->setValue(value);
    m_spinBox->setValue(value);
    m_dial->blockSignals(dialBlocked);
    m_spinBox->blockSignals(spinBoxBlocked);
}

int RotationDialSpinBox::value() const
{
    return m_spinBox->value();
}

QSize RotationDialSpinBox::sizeHint() const
{
    // The height comes from the field alone, so the dial's own hint does not make the row taller.
    return QSize(QWidget::sizeHint().width(), m_spinBox->sizeHint().height());
}
