/*
 * Keeps a slider and a number field on one value. A slider move is converted to a double and set
 * in the field; a change in the field is rounded to a slider position and set with the slider's
 * signals blocked, which ends the loop. Both halves report valueChanging, so one drag step can
 * report its value twice. emitValueChanged() closes an edit from either half and compares the
 * result with m_lastFinalValue, which setValue() also updates.
 */
#include "ui/widgets/DoubleSliderSpinBox.h"

#include "ui/widgets/DoubleSlider.h"
#include "ui/widgets/DoubleSpinBox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVariant>

#include <cmath>

DoubleSliderSpinBox::DoubleSliderSpinBox(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setMargin(0);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_slider = new DoubleSlider(this);
    connect(m_slider, &QSlider::valueChanged, m_slider, &DoubleSlider::notifyValueChanged);
    m_layout->addWidget(m_slider);

    m_spinBox = new DoubleSpinBox(this);
    m_spinBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addWidget(m_spinBox);
    m_lastFinalValue = m_spinBox->value();

    connect(m_slider, &DoubleSlider::doubleValueChanged, m_spinBox, &DoubleSpinBox::setValue);
    connect(m_spinBox, &DoubleSpinBox::valueChanged, this, &DoubleSliderSpinBox::setSliderValue);
    // Connected before editingStarted, so the field already has the focus when that signal goes
    // out.
    connect(m_slider, &QSlider::sliderPressed, this, &DoubleSliderSpinBox::setSpinnerFocus);
    connect(m_slider, &DoubleSlider::doubleValueChanged, this, &DoubleSliderSpinBox::valueChanging);
    connect(m_slider, &QSlider::sliderPressed, this, &DoubleSliderSpinBox::editingStarted);
    connect(m_slider, &QSlider::sliderReleased, this, &DoubleSliderSpinBox::emitValueChanged);
    connect(m_spinBox, &DoubleSpinBox::valueChanged, this, &DoubleSliderSpinBox::valueChanging);
    connect(m_spinBox, &DoubleSpinBox::editingFinished, this, &DoubleSliderSpinBox::emitValueChanged);

    setFocusProxy(m_spinBox);
    setFocusPolicy(Qt::StrongFocus);
}

DoubleSliderSpinBox::~DoubleSliderSpinBox()
{
    // The children are deleted later, by the QWidget destructor, when this class's part is already
    // gone; signals they send while being torn down must not reach its slots.
    disconnect(m_slider, nullptr, this, nullptr);
    disconnect(m_spinBox, nullptr, this, nullptr);
}

int DoubleSliderSpinBox::scaled(double value) const
{
    // Rounds because products can fall just short: 0.29 * 100 is slightly below 29 and would
    // truncate to 28.
    return int(std::lround(value * m_slider->scale()));
}

void DoubleSliderSpinBox::setDecimals(int decimals)
{
    // Call this before setting the range, step or value: existing slider positions are not
    // rescaled. A maximum of 5 set at scale 10 is position 50, which at scale 100 would mean 0.5.
    m_slider->setScale(std::pow(10.0, decimals));
    m_spinBox->setDecimals(decimals);
}

void DoubleSliderSpinBox::setMinimum(double minimum)
{
    // Signals are not blocked here, so a current value pushed up by the new minimum can be
    // reported as valueChanging.
    m_slider->setMinimum(scaled(minimum));
    m_spinBox->setMinimum(minimum);
}

void DoubleSliderSpinBox::setMaximum(double maximum)
{
    m_slider->setMaximum(scaled(maximum));
    m_spinBox->setMaximum(maximum);
}

void DoubleSliderSpinBox::setSingleStep(double step)
{
    const QSignalBlocker sliderBlocker(m_slider);
    const QSignalBlocker spinBoxBlocker(m_spinBox);
    m_slider->setSingleStep(scaled(step));
    m_spinBox->setSingleStep(step);
}

void DoubleSliderSpinBox::setSmallStep(double step)
{
    m_spinBox->setSmallStep(step);
}

void DoubleSliderSpinBox::setBigStep(double step)
{
    m_spinBox->setBigStep(step);
}

void DoubleSliderSpinBox::setSmartStep(double step)
{
    m_spinBox->setSmartStep(step);
}

void DoubleSliderSpinBox::setPrefix(const QString &prefix)
{
    m_spinBox->setPrefix(prefix);
}

void DoubleSliderSpinBox::setSuffix(const QString &suffix)
{
    m_spinBox->setSuffix(suffix);
}

void DoubleSliderSpinBox::setUnit(const QString &unit)
{
    m_spinBox->setSuffix(unit);
}

void DoubleSliderSpinBox::setTrackBackground(const QString &name)
{
    m_trackBackground = name;
    m_slider->setProperty("type", QStringLiteral("tlslider-") + name);
}

void DoubleSliderSpinBox::setValue(double value)
{
    // Values set by code are silent. With the slider blocked it cannot forward the value, so the
    // field is set separately below.
    const QSignalBlocker spinBoxBlocker(m_spinBox);
    m_lastFinalValue = value;
    {
        const QSignalBlocker sliderBlocker(m_slider);
        m_slider->setValue(scaled(value));
    }
    m_spinBox->setValue(value);
}

double DoubleSliderSpinBox::value() const
{
    return m_spinBox->value();
}

void DoubleSliderSpinBox::setSliderValue(double value)
{
    // While the user holds the slider it leads; writing the field's value back would interfere
    // with the drag.
    if (m_slider->isSliderDown())
        return;
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(scaled(value));
}

void DoubleSliderSpinBox::setSpinnerFocus()
{
    if (!m_spinBox->hasFocus())
        m_spinBox->setFocus(Qt::OtherFocusReason);
}

void DoubleSliderSpinBox::emitValueChanged()
{
    // Sent even when the value is unchanged, and before valueChanged.
    emit editingFinished();
    // Read from the slider, so the result is rounded to the set decimals. After setValue(2.5) at
    // scale 10, position 25 gives 2.5 again and nothing is reported.
    const double v = m_slider->value() / m_slider->scale();
    if (v != m_lastFinalValue) {
        m_lastFinalValue = v;
        emit valueChanged(v);
    }
}

QSize DoubleSliderSpinBox::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_spinBox->sizeHint().height());
}
