/*
 * Keeps a slider and a number field at the same value and tells running changes from finished
 * ones. Each part's valueChanged sets the other, and the echo ends because a slider given the
 * value it already has emits nothing. Both also lead to valueChanging, so one step may be reported
 * twice. Releasing the slider or finishing in the field calls emitValueChanged, which compares
 * with m_lastFinalValue.
 */
#include "ui/widgets/IntSliderSpinBox.h"

#include "ui/widgets/Slider.h"
#include "ui/widgets/SpinBox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

IntSliderSpinBox::IntSliderSpinBox(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setMargin(0);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_slider = new Slider(Qt::Horizontal, this);
    m_layout->addWidget(m_slider);

    m_spinBox = new SpinBox(this);
    m_spinBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addWidget(m_spinBox);
    m_lastFinalValue = m_spinBox->value();

    connect(m_slider, &QSlider::valueChanged, m_spinBox, &SpinBox::setValue);
    connect(m_spinBox, &SpinBox::valueChanged, this, &IntSliderSpinBox::setSliderValue);
    connect(m_slider, &QSlider::sliderPressed, this, &IntSliderSpinBox::setSpinnerFocus);
    connect(m_slider, &QSlider::valueChanged, this, &IntSliderSpinBox::valueChanging);
    connect(m_slider, &QSlider::sliderPressed, this, &IntSliderSpinBox::editingStarted);
    connect(m_slider, &QSlider::sliderReleased, this, &IntSliderSpinBox::emitValueChanged);
    connect(m_spinBox, &SpinBox::valueChanged, this, &IntSliderSpinBox::valueChanging);
    connect(m_spinBox, &SpinBox::editingFinished, this, &IntSliderSpinBox::emitValueChanged);

    // One control for Tab, its number field taking the keys, as the floating-point one.
    setFocusProxy(m_spinBox);
    setFocusPolicy(Qt::StrongFocus);
}

IntSliderSpinBox::~IntSliderSpinBox()
{
    // QWidget's destructor deletes the children after this body has run; a signal from one of them
    // on the way would reach slots of an object already partly destroyed.
    if (m_slider)
        disconnect(m_slider, nullptr, this, nullptr);
    disconnect(m_spinBox, nullptr, this, nullptr);
}

void IntSliderSpinBox::setMinimum(int minimum)
{
    m_slider->setMinimum(minimum);
    m_spinBox->setMinimum(minimum);
}

void IntSliderSpinBox::setMaximum(int maximum)
{
    m_slider->setMaximum(maximum);
    m_spinBox->setMaximum(maximum);
}

void IntSliderSpinBox::setSuffix(const QString &suffix)
{
    m_spinBox->setSuffix(suffix);
}

void IntSliderSpinBox::setValue(int value)
{
    // Only the field is silenced: the slider still leads to valueChanging when its value changes.
    // Storing m_lastFinalValue keeps the next end of editing from reporting this value as a user's
    // change.
    const QSignalBlocker blocker(m_spinBox);
    m_lastFinalValue = value;
    m_slider->setValue(value);
    m_spinBox->setValue(value);
}

int IntSliderSpinBox::value() const
{
    return m_spinBox->value();
}

void IntSliderSpinBox::setSliderValue(int value)
{
    // During a drag the slider leads, and the field's echo does not set it back.
    if (!m_slider->isSliderDown())
        m_slider->setValue(value);
}

void IntSliderSpinBox::setSpinnerFocus()
{
    if (!m_spinBox->hasFocus())
        m_spinBox->setFocus(Qt::OtherFocusReason);
}

void IntSliderSpinBox::emitValueChanged()
{
    emit editingFinished();
    const int v = m_slider->value();
    // After a drag from 10 to 40, valueChanged(40) goes out once; finishing again at 40 emits just
    // editingFinished.
    if (v != m_lastFinalValue) {
        m_lastFinalValue = v;
        emit valueChanged(v);
    }
}

QSize IntSliderSpinBox::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_spinBox->sizeHint().height());
}
