#include "ui/widgets/AlphaSliderSpinBox.h"

#include "ui/widgets/AlphaSlider.h"
#include "ui/widgets/SpinBox.h"

#include <QHBoxLayout>

AlphaSliderSpinBox::AlphaSliderSpinBox(QWidget *parent)
    : IntSliderSpinBox(parent)
{
    // The plain slider leaves the row; its connections go with it.
    m_layout->removeWidget(m_slider);
    delete m_slider;
    auto *slider = new AlphaSlider(Qt::Horizontal, this);
    m_layout->insertWidget(0, slider, 0);
    m_slider = slider;
    m_spinBox->setSuffix(QStringLiteral("%"));
    // The field follows the slider as it does beside the plain slider, so it never shows a stale value.
    connect(slider, &QSlider::valueChanged, m_spinBox, &SpinBox::setValue);
    connect(slider, &QSlider::valueChanged, this, &IntSliderSpinBox::valueChanging);
    connect(slider, &QSlider::sliderReleased, this, &IntSliderSpinBox::emitValueChanged);
}

void AlphaSliderSpinBox::setColor(const QColor &color)
{
    static_cast<AlphaSlider *>(m_slider)->setColor(color);
}
